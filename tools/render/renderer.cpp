/*
 * Holds the helpers the render tool calls in order after loading a scene: ChooseCamera picks the
 * model's camera or an orbit framing, UploadMesh writes CPU-morphed meshes back into the scene's
 * vertex buffer, DrawFrame sets effects, view and projection on the device and draws one frame,
 * and WritePng saves the read-back pixels. MapSphere and MapBox give generated primitives texture
 * coordinates, and ReadPng turns a PNG back into the same 0xAARRGGBB layout that WritePng takes.
 * The stb_image and stb_image_write implementations are compiled into this file as static
 * functions, PNG-only for reading.
 */
#include "tools/render/renderer.h"

#include <cmath>
#include <string>

#include "game/motion/core/mesh.h"
#include "game/motion/d3d/renderdeviced3d.h"
#include "game/motion/d3d/scened3d.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace
{

// Near and far planes of the perspective projection, in scene units.
constexpr float kNear = 1.0f;
constexpr float kFar = 10000.0f;
// How far outside its bounding sphere the orbit camera stands, in radii.
constexpr float kOrbitDistance = 2.6f;

} // namespace

namespace Render
{

// Spherical coordinates; a triangle crossing the seam gets its low u raised by one, so
// texture coordinates run on across the seam (wrap addressing repeats the picture).
void MapSphere(Mesh* pMesh)
{
    const float kPi = 3.14159265f;
    for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
    {
        Vertex& v = pMesh->m_pVertices[i];
        const float r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // atan2 gives -pi to pi, so u starts in -0.5 to 0.5 and negatives are moved up: a vertex
        // at (0, -1, 0) gets -0.25, then 0.75.
        v.u = std::atan2(v.y, v.x) / (2.0f * kPi);
        if (v.u < 0.0f)
            v.u += 1.0f;
        // The top of the sphere (z equal to r) gets v 0, the bottom gets v 1.
        v.v = 0.5f - std::asin(v.z / r) / kPi;
    }
    for (DWORD t = 0; t < pMesh->m_dwNumTriangles; t++)
    {
        Triangle& tri = pMesh->m_pTriangles[t];
        Vertex* apV[3] = {&pMesh->m_pVertices[tri.i0], &pMesh->m_pVertices[tri.i1], &pMesh->m_pVertices[tri.i2]};
        // Example: u values 0.95, 0.02 and 0.98 give a maximum of 0.98, and 0.98 - 0.02 exceeds
        // 0.5, so 0.02 becomes 1.02 and the triangle spans 0.95 to 1.02 rather than nearly the
        // whole picture.
        const float fMax = std::fmax(apV[0]->u, std::fmax(apV[1]->u, apV[2]->u));
        for (Vertex* p : apV)
            if (fMax - p->u > 0.5f)
                p->u += 1.0f;
    }
}

// Each face of the box is a quad of four vertices: the whole picture on every face.
void MapBox(Mesh* pMesh)
{
    // Relies on the vertices coming four to a face, in this corner order.
    const float afU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float afV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (DWORD i = 0; i < pMesh->m_dwNumVertices; i++)
    {
        pMesh->m_pVertices[i].u = afU[i % 4];
        pMesh->m_pVertices[i].v = afV[i % 4];
    }
}

CameraView OrbitCamera(SceneD3D* pScene, const RenderOptions& options)
{
    Bounds bounds;
    Framing::SceneBounds(pScene, Framing::Meshes::Visible, bounds);
    const float fAspect = static_cast<float>(options.dwWidth) / static_cast<float>(options.dwHeight);
    // Further only where the box would be cut, so that pictures that held the model stay.
    const float fFit = Framing::BoxFitDistance(bounds, options.fOrbitYaw, options.fOrbitPitch, options.fFov, fAspect);
    return Framing::Orbit(bounds, options.fOrbitYaw, options.fOrbitPitch,
                          std::fmax(std::fmax(bounds.Radius(), 1.0f) * kOrbitDistance, fFit));
}

CameraView ChooseCamera(SceneD3D* pScene, const RenderOptions& options)
{
    CameraView view;
    // With bOrbit set, ModelCamera is never called; otherwise it fills view and its failure falls
    // back to the orbit.
    if (options.bOrbit || !Framing::ModelCamera(pScene, view))
        return OrbitCamera(pScene, options);
    return view;
}

// The mesh's own range of the scene's buffer takes its positions and frames again; its texture
// coordinates stay. A failed lock leaves the previous shape on screen.
void UploadMesh(SceneD3D* pScene, const Mesh* pMesh)
{
    const DWORD dwCount = pMesh->m_dwNumVertices;
    // Skipped without a buffer, for an empty or hidden mesh, or when there are fewer tangent
    // frames than vertices, since the loop reads one frame per vertex.
    if (pScene->m_pVertexBuffer == nullptr || dwCount == 0 || pMesh->m_iVisible == 0 ||
        pMesh->m_TangentFrames.Size() < dwCount)
        return;
    void* pData = nullptr;
    // The lock covers just this mesh's vertices: the offset and size are in bytes, from its first
    // vertex in the shared buffer.
    if (FAILED(pScene->m_pVertexBuffer->Lock(pMesh->m_dwFirstVertex * sizeof(ShaderVertex),
                                             dwCount * sizeof(ShaderVertex), &pData, 0)) ||
        pData == nullptr)
        return;
    ShaderVertex* pOut = static_cast<ShaderVertex*>(pData);
    for (DWORD i = 0; i < dwCount; i++)
    {
        const Vertex& v = pMesh->m_pVertices[i];
        const TangentFrame& frame = pMesh->m_TangentFrames[i];
        pOut[i].x = v.x;
        pOut[i].y = v.y;
        pOut[i].z = v.z;
        pOut[i].w = 1.0f;
        pOut[i].nx = frame.vNormal.x;
        pOut[i].ny = frame.vNormal.y;
        pOut[i].nz = frame.vNormal.z;
        pOut[i].tx = frame.vTangent.x;
        pOut[i].ty = frame.vTangent.y;
        pOut[i].tz = frame.vTangent.z;
        pOut[i].bx = frame.vBinormal.x;
        pOut[i].by = frame.vBinormal.y;
        pOut[i].bz = frame.vBinormal.z;
    }
    pScene->m_pVertexBuffer->Unlock();
}

bool DrawFrame(RenderDeviceD3D* pDevice, SceneD3D* pScene, const CameraView& view, const RenderOptions& options)
{
    pDevice->SetGlow(options.bGlow, options.fGlowIntensity, options.dwGlowPasses);
    pDevice->SetFocusBlur(options.bFocusBlur, options.fFocusDistance, options.fFocusRange, options.fFocusIntensity,
                          options.dwFocusPasses);
    pDevice->SetBrightness(options.fBrightness);

    // The show's worlds are Z-up; a camera looking straight up or down takes Y as its up.
    Vector3 vForward = view.vTarget - view.vEye;
    Normalize(vForward);
    // When the view is within about 2.6 degrees of vertical, Z up would lie almost along the view
    // direction and the look-at basis would collapse, so Y is used instead.
    const Vector3 vUp = std::fabs(vForward.z) > 0.999f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    const Matrix view_ = LookAtRH(view.vEye, view.vTarget, vUp);
    const Matrix proj = Framing::ShiftedProjection(
        PerspectiveFovRH(options.fFov, static_cast<float>(options.dwWidth) / options.dwHeight, kNear, kFar),
        options.fCenterShift);

    pDevice->Clear(options.dwBackground);
    pDevice->ClearZ(0.0f);
    // On failure nothing is drawn and EndScene is not called.
    if (!pDevice->BeginScene())
        return false;
    pDevice->SetViewport(0, 0, options.dwWidth, options.dwHeight);
    pDevice->SetView(&view_);
    pDevice->SetCameraPosition(view.vEye);
    pDevice->SetProj(&proj);
    const bool bDrawn = pDevice->RenderScene(pScene);
    // EndScene runs even when RenderScene fails, so the scene is always closed once begun.
    pDevice->EndScene();
    return bDrawn;
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, DWORD dwWidth, DWORD dwHeight)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(pixels.size() * 3);
    for (uint32_t pixel : pixels)
    {
        // Alpha is dropped: 0xFF336699 becomes the bytes 0x33, 0x66, 0x99. pixels must hold
        // dwWidth times dwHeight entries.
        bytes.push_back(static_cast<unsigned char>(pixel >> 16));
        bytes.push_back(static_cast<unsigned char>(pixel >> 8));
        bytes.push_back(static_cast<unsigned char>(pixel));
    }
    return stbi_write_png(path.c_str(), static_cast<int>(dwWidth), static_cast<int>(dwHeight), 3, bytes.data(),
                          static_cast<int>(dwWidth * 3)) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>& pixels, DWORD& dwWidth, DWORD& dwHeight)
{
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb_image expand grey or RGB files to RGBA, with alpha 255 where
    // the file has none.
    unsigned char* pData = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pData == nullptr)
        return false;
    // On failure the outputs are left as they were.
    dwWidth = static_cast<DWORD>(width);
    dwHeight = static_cast<DWORD>(height);
    pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); i++)
    {
        const unsigned char* p = pData + 4 * i;
        // RGBA bytes 0x33, 0x66, 0x99, 0xFF become 0xFF336699.
        pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(pData);
    return true;
}

} // namespace Render
