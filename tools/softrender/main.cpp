// softrender: draws a .mm model (optionally animated by a .ma file at a given time) with the
// software render device and writes the frame as a PNG picture.
//
//   softrender model.mm out.png [--anim file.ma] [--time ms] [--size WxH] [--orbit yaw pitch]
//                               [--filter 0|1] [--perspective 0|1] [--mipmap 0|1] [--fog 0xRRGGBB]
//                               [--repeat N]
//
// The camera sits at the objects "Camera01" and "Camera01.Target" when the model has them,
// otherwise on an orbit around the model's bounds (yaw and pitch in degrees, default 35 and 25).
// The software device reads only 8-bit colour-mapped TGA textures: the model is drawn from a
// copy whose textures are TGA files (see softcopy.h). Morph shapes other than the base are not
// drawn, as in the show.
// With --repeat the frame is drawn N times and the mean frame time is printed (one core).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#include "game/motion/core/animation.h"
#include "game/motion/core/mesh.h"
#include "game/motion/core/scene.h"
#include "game/motion/soft/renderdevicesoft.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "tools/render/renderer.h"
#include "tools/softrender/softcopy.h"

namespace
{

// Lends plain memory buffers for the frame.
class MemoryApp : public ApplicationD3D
{
public:
    MemoryApp(DWORD w, DWORD h) : m_Color((size_t)w * h, 0), m_Depth((size_t)w * h, 0), m_w(w), m_h(h) {}

    void LockColorBuffer(BufferDesc* pDesc) override { *pDesc = {m_Color.data(), m_w, m_h, 32, m_w * 4}; }
    void LockDepthBuffer(BufferDesc* pDesc) override { *pDesc = {m_Depth.data(), m_w, m_h, 16, m_w * 2}; }

    // The depth buffer's farthest value is 0.
    void ClearBuffers(DWORD dwColor)
    {
        std::fill(m_Color.begin(), m_Color.end(), dwColor);
        std::fill(m_Depth.begin(), m_Depth.end(), 0);
    }

    bool WritePNG(const char* szPath) const
    {
        std::vector<unsigned char> rgb((size_t)m_w * m_h * 3);
        for (size_t i = 0; i < m_Color.size(); i++)
        {
            rgb[3 * i] = (unsigned char)(m_Color[i] >> 16);
            rgb[3 * i + 1] = (unsigned char)(m_Color[i] >> 8);
            rgb[3 * i + 2] = (unsigned char)m_Color[i];
        }
        return stbi_write_png(szPath, (int)m_w, (int)m_h, 3, rgb.data(), (int)m_w * 3) != 0;
    }

    std::vector<DWORD> m_Color;
    std::vector<WORD> m_Depth;
    DWORD m_w, m_h;
};

struct Options
{
    const char* szModel = NULL;
    const char* szOutput = NULL;
    const char* szAnim = NULL;
    float fTime = 0.0f;
    DWORD w = 640, h = 480;
    float fYaw = 35.0f, fPitch = 25.0f;
    bool bOrbit = false;
    DWORD dwFilter = 1, dwPerspective = 1, dwMipmap = 1, dwFog = 0, dwFogColor = 0x00202030;
    int iRepeat = 1;
};

bool ParseOptions(int argc, char** argv, Options& o)
{
    if (argc < 3)
        return false;
    o.szModel = argv[1];
    o.szOutput = argv[2];
    for (int i = 3; i < argc; i++)
    {
        const std::string arg = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (arg == "--anim" && bHasValue)
            o.szAnim = argv[++i];
        else if (arg == "--time" && bHasValue)
            o.fTime = std::strtof(argv[++i], NULL);
        else if (arg == "--size" && bHasValue && std::sscanf(argv[++i], "%ux%u", &o.w, &o.h) == 2 && o.w > 0 &&
                 o.h > 0)
            continue;
        else if (arg == "--orbit" && i + 2 < argc)
        {
            o.bOrbit = true;
            o.fYaw = std::strtof(argv[++i], NULL);
            o.fPitch = std::strtof(argv[++i], NULL);
        }
        else if (arg == "--filter" && bHasValue)
            o.dwFilter = (DWORD)std::strtoul(argv[++i], NULL, 0);
        else if (arg == "--perspective" && bHasValue)
            o.dwPerspective = (DWORD)std::strtoul(argv[++i], NULL, 0);
        else if (arg == "--mipmap" && bHasValue)
            o.dwMipmap = (DWORD)std::strtoul(argv[++i], NULL, 0);
        else if (arg == "--repeat" && bHasValue && (o.iRepeat = std::atoi(argv[++i])) > 0)
            continue;
        else if (arg == "--fog" && bHasValue)
        {
            o.dwFog = 1;
            o.dwFogColor = (DWORD)std::strtoul(argv[++i], NULL, 0);
        }
        else
            return false;
    }
    return true;
}

// World-space bounds of every mesh at its animated matrix.
void SceneBounds(Scene& scene, Vector3& vMin, Vector3& vMax)
{
    vMin.Set(1e30f);
    vMax.Set(-1e30f);
    List<Mesh*>& meshes = scene.GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
    {
        const Mesh* pMesh = *it;
        for (int c = 0; c < 8; c++)
        {
            const Vector3 corner(c & 1 ? pMesh->m_vBoundsMax.x : pMesh->m_vBoundsMin.x,
                                 c & 2 ? pMesh->m_vBoundsMax.y : pMesh->m_vBoundsMin.y,
                                 c & 4 ? pMesh->m_vBoundsMax.z : pMesh->m_vBoundsMin.z);
            const Vector3 p = TransformPoint(pMesh->m_AnimWorldMatrix, corner);
            vMin.Set(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
            vMax.Set(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
        }
    }
    if (vMin.x > vMax.x)
    {
        vMin.Set(-1.0f);
        vMax.Set(1.0f);
    }
}

void PlaceCamera(RenderDeviceSoft& device, Scene& scene, const Options& o)
{
    Object* pEye = o.bOrbit ? NULL : scene.FindObject("Camera01");
    Object* pTarget = o.bOrbit ? NULL : scene.FindObject("Camera01.Target");
    Vector3 vMin, vMax;
    SceneBounds(scene, vMin, vMax);
    const float fRadius = std::max(Length(vMax - vMin) * 0.5f, 1e-3f);
    Vector3 vEye, vAt;
    if (pEye != NULL && pTarget != NULL)
    {
        vEye = GetTranslation(pEye->m_AnimWorldMatrix);
        vAt = GetTranslation(pTarget->m_AnimWorldMatrix);
    }
    else
    {
        vAt = (vMin + vMax) * 0.5f;
        const float fYaw = o.fYaw * kDegToRad, fPitch = o.fPitch * kDegToRad;
        const Vector3 vDir(std::cos(fPitch) * std::cos(fYaw), std::cos(fPitch) * std::sin(fYaw), std::sin(fPitch));
        vEye = vAt + vDir * (fRadius * 2.8f);
    }
    const float fDistance = Length(vEye - vAt);
    const Matrix view = LookAtRH(vEye, vAt, Vector3(0, 0, 1));
    const Matrix proj = PerspectiveFovRH(45.0f, (float)o.w / (float)o.h, std::max(fDistance * 0.01f, 0.01f),
                                         fDistance + fRadius * 4.0f);
    device.SetView(&view);
    device.SetProj(&proj);
    device.SetCameraPosition(vEye);
}

// The shapes a morph blends its base mesh into are never shown (the show hides them from the
// Direct3D renderer); the software device draws every mesh it is given, so the tool leaves
// their triangles out instead of drawing each shape over the base.
void DropMorphShapes(Scene& scene)
{
    Render::HideMorphTargets(&scene);
    List<Mesh*>& meshes = scene.GetMeshes();
    for (List<Mesh*>::Iterator it = meshes.Begin(); it != meshes.End(); it++)
        if ((*it)->m_iVisible == 0)
            (*it)->FreeGeometry();
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o))
    {
        std::fprintf(stderr, "usage: softrender model.mm out.png [--anim file.ma] [--time ms] [--size WxH] "
                             "[--orbit yaw pitch] [--filter 0|1] [--perspective 0|1] [--mipmap 0|1] "
                             "[--fog 0xRRGGBB] [--repeat N]\n");
        return 2;
    }
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("softrender-" + std::to_string((long long)getpid()));
    const std::string model = SoftCopy::CopyModel(o.szModel, scratch);
    if (model.empty())
    {
        std::fprintf(stderr, "softrender: cannot read %s\n", o.szModel);
        return 1;
    }
    int iResult = 1;
    MemoryApp app(o.w, o.h);
    RenderDeviceSoft* pDevice = static_cast<RenderDeviceSoft*>(Motion::CreateRenderDevice(DEVICE_SOFTWARE, &app));
    {
        Scene scene(pDevice);
        Animation animation("Animation");
        if (!scene.Load(model.c_str()))
            std::fprintf(stderr, "softrender: cannot load %s\n", o.szModel);
        else if (o.szAnim != NULL && !animation.Load(o.szAnim))
            std::fprintf(stderr, "softrender: cannot load %s\n", o.szAnim);
        else
        {
            DropMorphShapes(scene);
            if (o.szAnim != NULL)
            {
                scene.SetAnimation(&animation);
                scene.Animate(o.fTime);
            }
            pDevice->SetRenderState(RS_TEXTURE, 1);
            pDevice->SetRenderState(RS_PERSPECTIVE, o.dwPerspective);
            pDevice->SetRenderState(RS_MIPMAP, o.dwMipmap);
            pDevice->SetRenderState(RS_FILTER, o.dwFilter);
            pDevice->SetRenderState(RS_FOG, o.dwFog);
            pDevice->SetRenderState(RS_FOGCOLOR, o.dwFogColor);
            PlaceCamera(*pDevice, scene, o);
            const auto start = std::chrono::steady_clock::now();
            bool bDrawn = true;
            for (int i = 0; i < o.iRepeat && bDrawn; i++)
            {
                app.ClearBuffers(pDevice->GetRenderState(RS_FOGCOLOR));
                bDrawn = pDevice->BeginScene() && pDevice->RenderScene(&scene);
                pDevice->EndScene();
            }
            const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (o.iRepeat > 1)
                std::printf("softrender: %ux%u, %.3f ms per frame, %.1f frames per second\n", o.w, o.h,
                            1000.0 * fSeconds / o.iRepeat, o.iRepeat / fSeconds);
            if (bDrawn)
            {
                iResult = app.WritePNG(o.szOutput) ? 0 : 1;
                if (iResult != 0)
                    std::fprintf(stderr, "softrender: cannot write %s\n", o.szOutput);
            }
        }
    }
    Motion::DestroyRenderDevice(pDevice);
    std::error_code error;
    std::filesystem::remove_all(scratch, error);
    return iResult;
}
