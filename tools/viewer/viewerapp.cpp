#include "tools/viewer/viewerapp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "d3d9substitute.h"
#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/renderdevice.h"
#include "game/motion/core/scene.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "game/utils/system/mem.h"
#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "tools/render/renderer.h"
#include "tools/common/enginemessages.h"
#include "tools/common/framing.h"
#include "tools/common/morphs.h"
#include "tools/common/softcopy.h"
#include "win32sdl.h"

namespace
{

// The fixed clock of a counted run: 25 frames a second.
constexpr float kFrameStepMs = 40.0f;
// The background, also the software device's fog colour.
constexpr DWORD kBackground = 0x00202030;
// A counted run's view of a model without a camera circles it.
constexpr float kOrbitYaw = 35.0f;
constexpr float kOrbitPitch = 25.0f;
constexpr float kOrbitDegreesPerMs = 0.02f;
constexpr float kFov = 45.0f;

int64_t Ticks()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

float TicksToMs(int64_t llTicks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<float>(static_cast<double>(llTicks) * 1000.0 / static_cast<double>(frequency.QuadPart));
}

bool IsKeyDown(int vKey)
{
    return (GetAsyncKeyState(vKey) & 0x8000) != 0;
}

// The box around every mesh, as the software device draws them all (later morph shapes have no
// triangles left there); a unit box for an empty scene.
Bounds ModelBounds(Scene* pScene)
{
    Bounds bounds;
    Framing::SceneBounds(pScene, Framing::Meshes::All, bounds);
    return bounds;
}

bool EndsWith(const std::string& text, const char* szSuffix)
{
    const std::string suffix(szSuffix);
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

} // namespace

ViewerApp::ViewerApp(const ViewerOptions& options)
    : m_Options(options),
      m_pRenderDevice(nullptr),
      m_pScene(nullptr),
      m_bLoaded(false),
      m_bFramed(false),
      m_dwFrame(0),
      m_bFramePending(false),
      m_fTimeMs(0.0f),
      m_llLastTick(0),
      m_fFrameMs(0.0f),
      m_apLights{nullptr, nullptr},
      m_iDragButton(0),
      m_bSwitchDevice(false),
      m_bScreenshot(false),
      m_pUi(nullptr),
      m_bUiAttached(false),
      m_afPanel{0.0f, 0.0f, 0.0f, 0.0f},
      m_bPanelOpen(false)
{
    // The model goes on turning while the person works in another window.
    m_bRunsUnfocused = true;
    SetBackground(kBackground);
    // A counted run shows nothing: the device draws into a hidden window's back buffer.
    D3D9SetOffscreen(options.dwFrames > 0 ? TRUE : FALSE);
    SetDisplayMode(options.dwWidth, options.dwHeight, false, false);
    for (int i = 0; i < 2; i++)
    {
        m_apLights[i] = TRACKED_NEW Light(i == 0 ? "Viewer.Key" : "Viewer.Fill");
        m_apLights[i]->SetOmni(Vector3(0.0f), i == 0 ? Vector3(1.0f) : Vector3(0.45f, 0.5f, 0.6f));
    }
    if (options.dwFrames == 0)
    {
        m_pUi = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
    }
}

ViewerApp::~ViewerApp()
{
    Shutdown();
    if (m_pUi != nullptr)
        ImGui::DestroyContext(m_pUi);
    for (Light*& pLight : m_apLights)
    {
        delete pLight;
        pLight = nullptr;
    }
    D3D9SetOffscreen(FALSE);
}

void ViewerApp::Init()
{
    m_bLoaded = Convert() && Load();
    if (!m_bLoaded)
    {
        Close();
        return;
    }
    AnnounceDevice();
    D3D9SetPresentHook(&ViewerApp::OnPresent, this);
    AttachInterface();
    m_llLastTick = Ticks();
}

// The files to load for the user's model and animation; a model of another program is
// converted once here, not at every device switch.
bool ViewerApp::Convert()
{
    m_ModelFile = m_Options.model;
    m_AnimationFile = m_Options.animation;
    return m_Foreign.Open(m_ModelFile, m_AnimationFile, "viewer");
}

// The software device reads only TGA textures: it gets a soft copy of the model. A model that
// cannot be copied is loaded as it is, so that the loader reports what is wrong with it.
std::string ViewerApp::ModelToLoad()
{
    if (!m_Options.bSoft)
        return m_ModelFile;
    std::string error;
    m_pSoftCopy = ScratchFolder::Make("viewer", error);
    if (!m_pSoftCopy)
        return m_ModelFile;
    const std::string copy = SoftCopy::CopyModel(m_ModelFile.c_str(), m_pSoftCopy->Path(), "viewer");
    return copy.empty() ? m_ModelFile : copy;
}

// The window always presents through its Direct3D device; what draws the pictures is either
// renderer.
void ViewerApp::AnnounceDevice() const
{
    if (m_Options.bSoft)
        std::printf("viewer: drawing with the software renderer; its pictures are shown through the window's "
                    "Direct3D device.\n");
    else
        std::printf("viewer: drawing with the Direct3D renderer.\n");
    std::fflush(stdout);
}

bool ViewerApp::Load()
{
    SetTitle(m_Options.bSoft ? "viewer (software)" : "viewer (Direct3D)");
    // A failure is one line naming the user's file, with the engine's first error as the reason;
    // the device's own errors (its shaders) count among them.
    EngineMessages messages;
    m_pRenderDevice = Motion::CreateRenderDevice(m_Options.bSoft ? DEVICE_SOFTWARE : DEVICE_D3D, this);
    if (m_pRenderDevice == nullptr)
    {
        std::fprintf(stderr, "viewer: no render device: %s\n", messages.TakeReason("").c_str());
        return false;
    }
    if (m_Options.bSoft)
    {
        m_pSoftScene = std::make_unique<Scene>(m_pRenderDevice);
        m_pScene = m_pSoftScene.get();
    }
    else
    {
        m_pSceneD3D = std::make_unique<SceneD3D>(static_cast<RenderDeviceD3D*>(m_pRenderDevice));
        m_pScene = m_pSceneD3D.get();
    }
    // Either device shows the base of every morph and none of its later shapes; only the
    // Direct3D scene is prepared for drawing after loading.
    const std::string model = ModelToLoad();
    messages.Mark();
    const bool bLoaded = m_pScene->Load(model.c_str());
    if (bLoaded)
        m_pMorphs = std::make_unique<Morphs::Player>(m_pScene);
    if (bLoaded && m_pSceneD3D != nullptr)
        Morphs::HideLaterShapes(m_pScene);
    else if (bLoaded)
        Morphs::DropLaterShapes(m_pScene);
    if (!bLoaded || (m_pSceneD3D != nullptr && !m_pSceneD3D->PreProcess()))
    {
        std::fprintf(stderr, "viewer: cannot load %s: %s\n", m_Options.model.c_str(),
                     messages.TakeReason(model).c_str());
        return false;
    }
    if (!m_AnimationFile.empty())
    {
        m_pAnimation = std::make_unique<Animation>("viewer");
        messages.Mark();
        if (!m_pAnimation->Load(m_AnimationFile.c_str()))
        {
            const std::string reason = messages.TakeReason(m_AnimationFile);
            if (m_Options.animation.empty())
                std::fprintf(stderr, "viewer: cannot load the animation converted from %s: %s\n",
                             m_Options.model.c_str(), reason.c_str());
            else
                std::fprintf(stderr, "viewer: cannot load %s: %s\n", m_Options.animation.c_str(), reason.c_str());
            return false;
        }
        m_pScene->SetAnimation(m_pAnimation.get());
    }
    // The software renderer's best quality, as softrender draws.
    m_pRenderDevice->SetRenderState(RS_TEXTURE, 1);
    m_pRenderDevice->SetRenderState(RS_PERSPECTIVE, 1);
    m_pRenderDevice->SetRenderState(RS_MIPMAP, 1);
    m_pRenderDevice->SetRenderState(RS_FILTER, 1);
    m_pRenderDevice->SetRenderState(RS_FOGCOLOR, kBackground);
    return true;
}

void ViewerApp::Unload()
{
    RemoveLights();
    m_pScene = nullptr;
    m_pMorphs.reset();
    m_pSoftScene.reset();
    m_pSceneD3D.reset();
    m_pAnimation.reset();
    Motion::DestroyRenderDevice(m_pRenderDevice);
    m_pRenderDevice = nullptr;
    m_pSoftCopy.reset();
}

void ViewerApp::Shutdown()
{
    D3D9SetPresentHook(nullptr, nullptr);
    DetachInterface();
    Unload();
    SoftApplication::Shutdown();
}

// A dropped .ma animates the model in view; anything else is opened as a model. What cannot be
// opened leaves the viewer with what it showed, and says why.
void ViewerApp::OpenFile(const std::string& path)
{
    const bool bAnimation = EndsWith(path, ".ma");
    const ViewerOptions previous = m_Options;
    const std::string previousAnimation = m_AnimationFile;
    Unload();
    if (bAnimation)
    {
        m_Options.animation = path;
        m_AnimationFile = path;
        m_bLoaded = Load();
    }
    else
    {
        m_Options.model = path;
        m_Options.animation.clear();
        m_bFramed = false;
        m_bLoaded = Convert() && Load();
    }
    if (m_bLoaded)
    {
        m_Status = "opened " + path;
        return;
    }
    m_Status = "cannot open " + path;
    Unload();
    m_Options = previous;
    m_AnimationFile = previousAnimation;
    m_bLoaded = bAnimation ? Load() : Convert() && Load();
    if (!m_bLoaded)
        Close();
}

// A device that cannot be had leaves the other one drawing, and says why.
void ViewerApp::SwitchDevice()
{
    const bool bToSoft = !m_Options.bSoft;
    // The Direct3D device compiles its shaders from media/shaders/ under the working folder,
    // which a viewer started without a media folder does not have.
    if (!bToSoft && !std::filesystem::is_directory("media/shaders"))
    {
        m_Status = "no Direct3D renderer: it needs the shaders of a media folder, and none was found (start the "
                   "viewer with --media DIR)";
        std::fprintf(stderr, "viewer: %s\n", m_Status.c_str());
        return;
    }
    Unload();
    m_Options.bSoft = bToSoft;
    m_bLoaded = Load();
    if (m_bLoaded)
    {
        m_Status.clear();
        AnnounceDevice();
        return;
    }
    m_Status = std::string("cannot draw the model with the ") + (bToSoft ? "software" : "Direct3D") + " renderer";
    Unload();
    m_Options.bSoft = !bToSoft;
    m_bLoaded = Load();
    if (!m_bLoaded)
        Close();
}

FreePart ViewerApp::ViewPart() const
{
    const float fWidth = static_cast<float>(m_dwWidth);
    if (!m_bUiAttached || !m_bPanelOpen)
        return FreePartBeside(fWidth, 0.0f, 0.0f);
    return FreePartBeside(fWidth, m_afPanel[0], m_afPanel[2]);
}

// The model's own camera frames its own picture; only the orbit looks into the free part.
bool ViewerApp::UsesModelCamera()
{
    return (m_Settings.bModelCamera || m_Options.dwFrames > 0) && HasModelCamera();
}

void ViewerApp::FrameModel()
{
    const Bounds bounds = ModelBounds(m_pScene);
    m_Orbit.Frame(bounds.vMin, bounds.vMax, kFov, ViewPart().fWidth / static_cast<float>(m_dwHeight));
    m_bFramed = true;
}

// ---- Input ----

void ViewerApp::OnSdlEvent(const SDL_Event* pEvent, void* pUser)
{
    static_cast<ViewerApp*>(pUser)->HandleEvent(*pEvent);
}

// Mouse drags and the wheel move the camera unless they happen over the interface; keys act
// unless the interface is taking text. Keys come as events, so a short press is never missed.
void ViewerApp::HandleEvent(const SDL_Event& event)
{
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type)
    {
    case SDL_KEYDOWN:
        if (event.key.repeat == 0 && !io.WantCaptureKeyboard)
            m_Keys.push_back(event.key.keysym.scancode);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (m_iDragButton == 0 && !IsOverInterface(event.button.x, event.button.y))
            m_iDragButton = event.button.button;
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == m_iDragButton)
            m_iDragButton = 0;
        break;
    case SDL_MOUSEMOTION:
        if (m_iDragButton == SDL_BUTTON_LEFT)
        {
            m_Orbit.Rotate(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
            m_Settings.bModelCamera = false;
        }
        else if (m_iDragButton != 0)
        {
            m_Orbit.Pan(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel), kFov,
                        static_cast<float>(m_dwHeight));
            m_Settings.bModelCamera = false;
        }
        break;
    case SDL_MOUSEWHEEL:
        if (!IsOverInterface(event.wheel.mouseX, event.wheel.mouseY))
        {
            m_Orbit.Zoom(static_cast<float>(event.wheel.y));
            m_Settings.bModelCamera = false;
        }
        break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr)
            m_DroppedFile = event.drop.file;
        break;
    default: break;
    }
}

void ViewerApp::HandleKey(SDL_Scancode scancode)
{
    const float fLength = m_pAnimation ? m_pAnimation->GetLength() : 0.0f;
    switch (scancode)
    {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_Q: Close(); break;
    case SDL_SCANCODE_SPACE: m_Settings.bPaused = !m_Settings.bPaused; break;
    case SDL_SCANCODE_F:
        FrameModel();
        m_Settings.bModelCamera = false;
        break;
    case SDL_SCANCODE_HOME: m_fTimeMs = 0.0f; break;
    case SDL_SCANCODE_END: m_fTimeMs = fLength; break;
    case SDL_SCANCODE_F12: m_bScreenshot = true; break;
    case SDL_SCANCODE_D: m_bSwitchDevice = true; break;
    default: break;
    }
}

// ---- Frame ----

void ViewerApp::AdvanceClock()
{
    const int64_t llNow = Ticks();
    m_fFrameMs = TicksToMs(llNow - m_llLastTick);
    m_llLastTick = llNow;
    const float fLength = m_pAnimation ? m_pAnimation->GetLength() : 0.0f;
    if (!m_Settings.bPaused)
    {
        m_fTimeMs += m_fFrameMs * m_Settings.fSpeed;
        if (fLength > 0.0f && m_fTimeMs > fLength)
            m_fTimeMs = std::fmod(m_fTimeMs, fLength);
    }
}

void ViewerApp::Update()
{
    // Nothing to animate or draw after a failed load or after Shutdown.
    if (!m_bLoaded || m_pScene == nullptr)
        return;
    if (m_Options.dwFrames > 0)
    {
        if (IsKeyDown(VK_ESCAPE) || IsKeyDown('Q'))
        {
            Close();
            return;
        }
        m_fTimeMs = static_cast<float>(m_dwFrame) * kFrameStepMs;
        const float fLength = m_pAnimation ? m_pAnimation->GetLength() : 0.0f;
        AnimateScene(fLength > 0.0f ? std::fmod(m_fTimeMs, fLength) : m_fTimeMs);
        m_bFramePending = true;
        return;
    }

    std::vector<SDL_Scancode> keys;
    keys.swap(m_Keys);
    for (SDL_Scancode scancode : keys)
        HandleKey(scancode);
    if (m_bClosing)
        return;
    if (!m_DroppedFile.empty())
    {
        const std::string path = m_DroppedFile;
        m_DroppedFile.clear();
        OpenFile(path);
    }
    if (m_bSwitchDevice)
    {
        m_bSwitchDevice = false;
        SwitchDevice();
    }
    if (!m_bLoaded || m_bClosing)
        return;
    AdvanceClock();
    AnimateScene(m_fTimeMs);
    // The first framing fits the model beside the panel, which has its place once built.
    BuildInterface();
    if (!m_bFramed)
        FrameModel();
}

void ViewerApp::AnimateScene(float fTimeMs)
{
    m_pScene->Animate(fTimeMs);
    if (m_pMorphs == nullptr)
        return;
    for (const Mesh* pMesh : m_pMorphs->Play(m_pAnimation.get(), fTimeMs))
        if (m_pSceneD3D != nullptr)
            Render::UploadMesh(m_pSceneD3D.get(), pMesh);
}

void ViewerApp::Render()
{
    // Nothing to animate or draw after a failed load or after Shutdown.
    if (!m_bLoaded || m_pScene == nullptr)
        return;
    if (m_Options.dwFrames > 0)
    {
        if (!m_bFramePending)
            return;
        m_bFramePending = false;
    }
    if (m_Options.bSoft)
        DrawSoft();
    else
        DrawD3D();
    if (m_bScreenshot)
    {
        m_bScreenshot = false;
        WriteScreenshot();
    }
    DrawInterface();
    m_pRenderDevice->Present();
    m_dwFrame++;
    if (m_Options.dwFrames > 0 && m_dwFrame >= m_Options.dwFrames)
        Close();
}

bool ViewerApp::HasModelCamera()
{
    return m_pScene->FindObject("Camera01") != nullptr && m_pScene->FindObject("Camera01.Target") != nullptr;
}

// The model's camera when it has one and it is chosen, else the orbit; a counted run circles
// the model on its clock as it always has.
void ViewerApp::ViewFromCamera(Vector3& vEye, Vector3& vTarget)
{
    if (UsesModelCamera())
    {
        vEye = GetTranslation(m_pScene->FindObject("Camera01")->m_AnimWorldMatrix);
        vTarget = GetTranslation(m_pScene->FindObject("Camera01.Target")->m_AnimWorldMatrix);
        return;
    }
    if (m_Options.dwFrames > 0)
    {
        const Bounds bounds = ModelBounds(m_pScene);
        // Further only where the box would be cut, so that pictures that held the model stay.
        const float fAspect = static_cast<float>(m_dwWidth) / static_cast<float>(m_dwHeight);
        const float fYaw = kOrbitYaw + m_fTimeMs * kOrbitDegreesPerMs;
        const float fFit = Framing::BoxFitDistance(bounds, fYaw, kOrbitPitch, kFov, fAspect);
        const CameraView view =
            Framing::Orbit(bounds, fYaw, kOrbitPitch, std::max(std::max(bounds.Radius(), 1e-3f) * 2.8f, fFit));
        vEye = view.vEye;
        vTarget = view.vTarget;
        return;
    }
    vEye = m_Orbit.Eye();
    vTarget = m_Orbit.vTarget;
}

// Viewer lights go in front of the model's for one draw: a key light above and behind the eye,
// and a cooler fill from the other side. A model without lights gets the key light anyway, as
// the Direct3D renderer cannot draw without one.
void ViewerApp::PlaceLights(const Vector3& vEye, const Vector3& vTarget)
{
    List<Light*>& lights = m_pScene->GetLights();
    const int iCount = m_Settings.iLights > 0 ? m_Settings.iLights : (lights.IsEmpty() ? 1 : 0);
    const Vector3 vBack = vEye - vTarget;
    const float fDistance = std::max(Length(vBack), 1e-3f);
    const Vector3 vSide = Cross(vBack, Vector3(0.0f, 0.0f, 1.0f)) * (1.0f / fDistance);
    const Vector3 avPositions[2] = {vEye + vSide * (fDistance * 0.5f) + Vector3(0.0f, 0.0f, fDistance * 0.5f),
                                    vTarget + (vTarget - vEye) * 0.3f - vSide * fDistance};
    for (int i = iCount - 1; i >= 0; i--)
    {
        SetTranslation(m_apLights[i]->m_AnimWorldMatrix, avPositions[i]);
        if (lights.IsEmpty())
            lights.PushBack(m_apLights[i]);
        else
            lights.InsertBefore(lights.First(), m_apLights[i]);
    }
}

void ViewerApp::RemoveLights()
{
    if (m_pScene == nullptr)
        return;
    List<Light*>& lights = m_pScene->GetLights();
    // Erase leaves the iterator on the node before, so the loop steps on from there.
    for (List<Light*>::Iterator it = lights.Begin(); it != lights.End(); it++)
        if (*it == m_apLights[0] || *it == m_apLights[1])
            lights.Erase(it);
}

void ViewerApp::DrawSoft()
{
    Vector3 vEye, vAt;
    ViewFromCamera(vEye, vAt);
    const float fRadius = std::max(ModelBounds(m_pScene).Radius(), 1e-3f);
    const float fDistance = Length(vEye - vAt);
    const Matrix view = LookAtRH(vEye, vAt, Vector3(0, 0, 1));
    const Matrix proj = Framing::ShiftedProjection(
        PerspectiveFovRH(kFov, static_cast<float>(m_dwWidth) / static_cast<float>(m_dwHeight),
                         std::max(fDistance * 0.01f, 0.01f), fDistance + fRadius * 4.0f),
        UsesModelCamera() ? 0.0f : ViewPart().fShift);
    m_pRenderDevice->SetView(&view);
    m_pRenderDevice->SetProj(&proj);
    m_pRenderDevice->SetCameraPosition(vEye);
    m_pRenderDevice->Clear(kBackground);
    m_pRenderDevice->ClearZ(0.0f);
    if (m_Options.dwFrames == 0)
        PlaceLights(vEye, vAt);
    if (m_pRenderDevice->BeginScene())
        m_pRenderDevice->RenderScene(m_pScene);
    m_pRenderDevice->EndScene();
    RemoveLights();
}

void ViewerApp::DrawD3D()
{
    RenderOptions options;
    options.dwWidth = m_dwWidth;
    options.dwHeight = m_dwHeight;
    options.fFov = kFov;
    options.dwBackground = 0xFF000000 | kBackground;
    CameraView view;
    if (m_Options.dwFrames > 0)
    {
        options.fOrbitYaw = kOrbitYaw + m_fTimeMs * kOrbitDegreesPerMs;
        options.fOrbitPitch = kOrbitPitch;
        view = Render::ChooseCamera(m_pSceneD3D.get(), options);
    }
    else
    {
        ViewFromCamera(view.vEye, view.vTarget);
        options.bGlow = m_Settings.bGlow;
        options.fGlowIntensity = m_Settings.fGlowIntensity;
        options.dwGlowPasses = static_cast<DWORD>(m_Settings.iGlowPasses);
        options.bFocusBlur = m_Settings.bFocusBlur;
        options.fFocusDistance = m_Settings.fFocusDistance;
        options.fFocusRange = m_Settings.fFocusRange;
        options.fFocusIntensity = m_Settings.fFocusIntensity;
        options.fBrightness = m_Settings.fBrightness;
        options.fCenterShift = UsesModelCamera() ? 0.0f : ViewPart().fShift;
        PlaceLights(view.vEye, view.vTarget);
    }
    Render::DrawFrame(static_cast<RenderDeviceD3D*>(m_pRenderDevice), m_pSceneD3D.get(), view, options);
    RemoveLights();
}

// The model's picture without the interface, beside the model file: NAME-N.png with the first
// N not taken.
void ViewerApp::WriteScreenshot()
{
    const std::filesystem::path model(m_Options.model);
    std::filesystem::path path;
    for (int n = 1; n < 100000; n++)
    {
        path = model.parent_path() / (model.stem().string() + "-" + std::to_string(n) + ".png");
        if (!std::filesystem::exists(path))
            break;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(m_dwWidth) * m_dwHeight);
    if (FAILED(D3D9ReadBackBuffer(GetDevice(), pixels.data(), static_cast<INT>(m_dwWidth * 4))) ||
        !Render::WritePng(path.string(), pixels, m_dwWidth, m_dwHeight))
    {
        m_Status = "cannot write " + path.string();
        std::fprintf(stderr, "viewer: %s\n", m_Status.c_str());
        return;
    }
    m_Status = "wrote " + path.string();
    std::printf("viewer: wrote %s\n", path.string().c_str());
    std::fflush(stdout);
}

// Inside Present the back buffer still holds the frame; only a counted run's last one is kept.
void ViewerApp::OnPresent(IDirect3DDevice9* pDevice, void* pUser)
{
    ViewerApp* pApp = static_cast<ViewerApp*>(pUser);
    if (pApp->m_Options.dwFrames == 0 || pApp->m_dwFrame + 1 != pApp->m_Options.dwFrames)
        return;
    pApp->m_LastFrame.resize(static_cast<size_t>(pApp->m_dwWidth) * pApp->m_dwHeight);
    D3D9ReadBackBuffer(pDevice, pApp->m_LastFrame.data(), static_cast<INT>(pApp->m_dwWidth * 4));
}
