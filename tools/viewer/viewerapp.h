// The model viewer: loads a model with the software or the Direct3D render device and draws it
// in the application's window every frame. Interactively, a Dear ImGui interface (drawn through
// the toolkit's own Direct3D 9 renderer) controls the camera, the animation clock, the effects
// and the lights, switches devices and shows the frame's figures and the materials. With a
// frame count it runs that many frames on a fixed clock without the interface and keeps the
// last presented frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "tools/common/foreignmodel.h"
#include "tools/common/morphs.h"
#include "tools/viewer/orbit.h"
#include "tools/viewer/softapplication.h"

class Animation;
class Light;
class RenderDevice;
class Scene;
class SceneD3D;
struct ImGuiContext;

struct ViewerOptions
{
    std::string model;     // .mm file, or a model of another program (converted)
    std::string animation; // .ma file, optional
    bool bSoft = true;     // software device, else Direct3D
    DWORD dwWidth = 640;
    DWORD dwHeight = 480;
    DWORD dwFrames = 0; // 0: run until closed
};

// What the interface changes; kept across device switches and reloads.
struct ViewerSettings
{
    bool bPaused = false;
    float fSpeed = 1.0f;
    bool bModelCamera = true; // the model's Camera01 when it has one, else the orbit
    bool bGlow = false;
    float fGlowIntensity = 1.0f;
    int iGlowPasses = 1;
    bool bFocusBlur = false;
    float fFocusDistance = 400.0f;
    float fFocusRange = 300.0f;
    float fFocusIntensity = 1.0f;
    float fBrightness = 0.0f;
    int iLights = 0; // 0: the model's own (a viewer light when it has none), 1 or 2 viewer lights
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
    // The scene in view; null while none is loaded.
    Scene* GetScene() const { return m_pScene; }
    // The user's model file in view.
    const std::string& GetModel() const { return m_Options.model; }
    // Whether the software renderer draws.
    bool IsSoft() const { return m_Options.bSoft; }
    // The line the interface shows about the last thing done (a file opened, a screenshot).
    const std::string& GetStatus() const { return m_Status; }

private:
    static void OnPresent(IDirect3DDevice9* pDevice, void* pUser);
    static void OnSdlEvent(const SDL_Event* pEvent, void* pUser);
    void HandleEvent(const SDL_Event& event);
    void HandleKey(SDL_Scancode scancode);
    // Over the panel as last drawn, or while one of its controls is held.
    bool IsOverInterface(int iX, int iY) const;

    bool Convert();
    std::string ModelToLoad();
    bool Load();
    void AnnounceDevice() const;
    void Unload();
    void OpenFile(const std::string& path);
    void SwitchDevice();
    // Where the orbit's target is shown: the part of the window beside the interface panel.
    FreePart ViewPart() const;
    bool UsesModelCamera();
    void FrameModel();
    void AdvanceClock();
    // The scene's objects and the morphs its animation drives, at fTimeMs.
    void AnimateScene(float fTimeMs);

    bool HasModelCamera();
    void ViewFromCamera(Vector3& vEye, Vector3& vTarget);
    void PlaceLights(const Vector3& vEye, const Vector3& vTarget);
    void RemoveLights();
    void DrawSoft();
    void DrawD3D();
    void WriteScreenshot();

    // The interface (viewerpanel.cpp).
    void AttachInterface();
    void DetachInterface();
    void BuildInterface();
    void DrawInterface();
    void BuildViewSection();
    void BuildTimeSection();
    void BuildEffectsSection();
    void BuildFiguresSection();
    void BuildMaterialsSection();

    ViewerOptions m_Options;
    // What is loaded for the user's files: the files themselves, or the conversion of a model of
    // another program (with its animation when the user gave none).
    ForeignModel m_Foreign;
    std::string m_ModelFile;
    std::string m_AnimationFile;
    ViewerSettings m_Settings;
    Orbit m_Orbit;
    RenderDevice* m_pRenderDevice;
    // The scene's objects point into the animation's tracks: the scene goes first. Scene has
    // no virtual destructor, so each kind is owned by its own type; m_pScene is the one in use.
    std::unique_ptr<Animation> m_pAnimation;
    std::unique_ptr<Scene> m_pSoftScene;
    std::unique_ptr<SceneD3D> m_pSceneD3D;
    Scene* m_pScene;
    std::unique_ptr<Morphs::Player> m_pMorphs; // the shapes of m_pScene's morphs
    bool m_bLoaded;
    bool m_bFramed;
    DWORD m_dwFrame;
    // A counted frame is an Update and then a Render; a repaint of an inactive window between
    // two Updates draws nothing new (it would count a frame at the previous frame's time).
    bool m_bFramePending;
    float m_fTimeMs;
    int64_t m_llLastTick;
    float m_fFrameMs;
    std::vector<uint32_t> m_LastFrame;
    // The software device draws a copy of the model with TGA textures, made in this folder and
    // removed when the model is unloaded.
    std::unique_ptr<ScratchFolder> m_pSoftCopy;

    // Lights the viewer puts in front of the scene's for one draw (owned here).
    Light* m_apLights[2];

    // Input gathered from the event pump between frames.
    std::vector<SDL_Scancode> m_Keys;
    int m_iDragButton;
    std::string m_DroppedFile;
    bool m_bSwitchDevice;
    bool m_bScreenshot;
    std::string m_Status;

    ImGuiContext* m_pUi;
    bool m_bUiAttached;
    float m_afPanel[4]; // left, top, right, bottom of the panel window, in pixels
    bool m_bPanelOpen;  // the panel is shown, not only its title bar
};
