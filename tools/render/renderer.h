// Draws a model file with the Direct3D render device off screen: the scene at a time of its
// animation, seen from its camera (or orbiting it), with the glow and focus-blur settings given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/utils/math/mathdefs.h"
#include "tools/common/framing.h"

class Animation;
class Mesh;
class OffscreenApp;
class RenderDeviceD3D;
class SceneD3D;

struct RenderOptions
{
    std::string model;     // .mm file
    std::string animation; // .ma file, optional
    float fTimeMs = 0.0f;  // animation time
    DWORD dwWidth = 640;
    DWORD dwHeight = 480;
    float fFov = 45.0f;        // vertical, degrees
    bool bOrbit = false;       // orbit view even when the model has a camera
    float fOrbitYaw = 30.0f;   // degrees around Z
    float fOrbitPitch = 20.0f; // degrees above the horizon
    bool bGlow = false;
    float fGlowIntensity = 1.0f;
    DWORD dwGlowPasses = 1;
    bool bFocusBlur = false;
    float fFocusDistance = 400.0f;
    float fFocusRange = 300.0f;
    float fFocusIntensity = 1.0f;
    DWORD dwFocusPasses = 1;
    float fBrightness = 0.0f;
    DWORD dwBackground = 0xFF000000;
    float fCenterShift = 0.0f; // where the view's centre lies across the picture, -1 to 1
};

namespace Render
{

// Texture coordinates for the generated primitives, which have none: spherical for a sphere
// (continuous across the seam), the whole picture on every face for a box. Tangent frames
// still need computing afterwards.
void MapSphere(Mesh* pMesh);
void MapBox(Mesh* pMesh);

// "Camera01" and "Camera01.Target" when the scene has both (at their animated positions), else
// a view from outside the visible meshes' bounds at the options' orbit angles, far enough for
// the options' lens and picture to hold them.
CameraView ChooseCamera(SceneD3D* pScene, const RenderOptions& options);
CameraView OrbitCamera(SceneD3D* pScene, const RenderOptions& options);

// Writes a prepared scene's mesh, changed on the CPU (a morph's blend), into the scene's
// vertex buffer.
void UploadMesh(SceneD3D* pScene, const Mesh* pMesh);

// Sets camera, effects and brightness on the device and draws one frame of the scene into the
// back buffer: Clear, ClearZ, BeginScene, RenderScene, EndScene. False when a step fails.
bool DrawFrame(RenderDeviceD3D* pDevice, SceneD3D* pScene, const CameraView& view, const RenderOptions& options);

// Pixels as 0xAARRGGBB, top row first, written as an opaque RGB PNG.
bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, DWORD dwWidth, DWORD dwHeight);
// Reads a PNG into 0xAARRGGBB pixels; false when the file cannot be read.
bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, DWORD& dwWidth, DWORD& dwHeight);

} // namespace Render
