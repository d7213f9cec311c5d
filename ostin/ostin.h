// The show: the demo application over ApplicationD3D. Init loads everything behind a loading
// picture, Update runs the timeline of seven scenes, Render draws at most 30 frames a second and
// Shutdown releases everything, so a device reset or a mode switch starts the show over.
#pragma once

#include <fmod.h>

#include "game/utils/misc/list.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "wintypes.h"

class BaseScene;
class Image;
class RenderDevice;
class Timer;

// A frame is drawn only after more than this many seconds since the last one.
const double FRAME_SECONDS = 0.033333333;
// The loading screen stays up at least this long.
const double MIN_LOADING_SECONDS = 10.0;
const DWORD NUM_SCENES = 7;

class Ostin : public ApplicationD3D
{
public:
    Ostin();
    ~Ostin() {}

    void Init() override;
    void Shutdown() override;
    void Update() override;
    void Render() override;

    // One row per scene of the timeline, in order; each scene starts where the previous ended.
    struct SceneEntry
    {
        const char* szName;
        float fDuration; // seconds of its slot
        BaseScene* (*pfnCreate)(RenderDevice* pDevice, float fStart, float fDuration);
    };
    static const SceneEntry SCENES[NUM_SCENES];
    // The length of the whole timeline in seconds.
    static float GetShowSeconds();
    static bool IsFrameDue(double dSecondsSinceFrame) { return dSecondsSinceFrame > FRAME_SECONDS; }

protected:
    // The seven scenes of the timeline, appended to the scene list in order.
    void CreateScenes();
    bool LoadScenes();
    void ShowLoadingScreen();
    void StartShow();

    RenderDevice* m_pRenderDevice;
    List<BaseScene*>* m_pScenes;
    Timer* m_pShowTimer;
    Timer* m_pFrameTimer;
    Image* m_pLoadingImage;
    FMUSIC_MODULE* m_pMusic;
};
