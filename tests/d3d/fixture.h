// An off-screen application with the Direct3D render device on it, small scenes built in code
// (spheres and boxes with generated pictures) and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d3d9substitute.h"
#include "game/utils/system/mem.h"
#include "game/motion/core/mesh.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"
#include "tools/common/offscreenapp.h"
#include "tests/support/messages.h"
#include "tools/render/renderer.h"

int Channel(uint32_t pixel, int shift);
// Rec. 601 luminance of a pixel, 0..255.
float Luma(uint32_t pixel);

class D3DTest : public testing::Test
{
protected:
    static constexpr DWORD kWidth = 160;
    static constexpr DWORD kHeight = 120;

    void SetUp() override;
    void TearDown() override;

    // Pictures written into the test's folder; the file name carries the role marker.
    std::string BumpPicture(const std::string& name); // rounded bumps, grey heights
    std::string FlatPicture(const std::string& name, uint32_t color);
    std::string StripePicture(const std::string& name); // warm stripes, a diffuse map

    SceneD3D* NewScene();
    StandardMaterial* AddMaterial(SceneD3D* pScene, const char* szName, const std::vector<std::string>& textures);
    // A sphere or box with texture coordinates and tangent frames, at vPosition.
    Mesh* AddSphere(SceneD3D* pScene, const char* szName, const char* szMaterial, float fRadius,
                    const Vector3& vPosition);
    Mesh* AddBox(SceneD3D* pScene, const char* szName, const char* szMaterial, const Vector3& vSize,
                 const Vector3& vPosition);
    Light* AddLight(SceneD3D* pScene, const char* szName, const Vector3& vPosition, const Vector3& vColor);
    // Resolve, animate to time 0 and PreProcess.
    void Prepare(SceneD3D* pScene);

    // One frame with the camera at vEye looking at the origin; the back buffer's pixels.
    std::vector<uint32_t> Draw(SceneD3D* pScene, const RenderOptions& options, const Vector3& vEye);
    uint32_t Pixel(const std::vector<uint32_t>& pixels, DWORD x, DWORD y) const { return pixels[y * kWidth + x]; }

    RenderOptions Options() const;

    std::unique_ptr<OffscreenApp> m_pApp;
    RenderDeviceD3D* m_pDevice = nullptr;
    std::vector<SceneD3D*> m_Scenes;
    std::filesystem::path m_Dir;
    D3D9LIVEOBJECTS m_LiveBefore{};
};
