// The model viewer: loads a model with the software or the Direct3D render device, animates it
// in a loop and draws it in the application's window every frame. With a frame count it runs
// that many frames on a fixed clock and keeps the last presented frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/viewer/softapplication.h"

class Animation;
class RenderDevice;
class Scene;
class SceneD3D;

struct ViewerOptions
{
    std::string model;      // .mm file
    std::string animation;  // .ma file, optional
    bool bSoft = true;      // software device, else Direct3D
    DWORD dwWidth = 640;
    DWORD dwHeight = 480;
    DWORD dwFrames = 0;     // 0: run until closed
};

class ViewerApp : public SoftApplication
{
public:
    explicit ViewerApp(const ViewerOptions& options);
    ~ViewerApp();

    void Init() override;
    void Update() override;
    void Render() override;
    void Shutdown() override;

    // False when the model, its animation or the device could not be had.
    bool Succeeded() const { return m_bLoaded; }
    // The last presented frame, top row first, 0xAARRGGBB; empty before the first Present.
    const std::vector<uint32_t>& GetLastFrame() const { return m_LastFrame; }

private:
    static void OnPresent(IDirect3DDevice9* pDevice, void* pUser);
    std::string ModelToLoad();
    bool Load();
    void PlaceCameraSoft();
    void DrawSoft();
    void DrawD3D();

    ViewerOptions m_Options;
    RenderDevice* m_pRenderDevice;
    // The scene's objects point into the animation's tracks: the scene goes first. Scene has
    // no virtual destructor, so each kind is owned by its own type; m_pScene is the one in use.
    std::unique_ptr<Animation> m_pAnimation;
    std::unique_ptr<Scene> m_pSoftScene;
    std::unique_ptr<SceneD3D> m_pSceneD3D;
    Scene* m_pScene;
    bool m_bLoaded;
    DWORD m_dwFrame;
    float m_fTimeMs;
    int64_t m_llLastTick;
    std::vector<uint32_t> m_LastFrame;
    // The software device draws a copy of the model with TGA textures, made in this folder and
    // removed at Shutdown.
    std::filesystem::path m_SoftCopyFolder;
};
