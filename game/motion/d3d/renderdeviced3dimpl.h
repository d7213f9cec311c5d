// What the files of the Direct3D render device share: the texture stages of the scene passes,
// creation reports, and small conversions. Only those files include it.
#pragma once

#include <d3d9.h>

#include "game/utils/math/mathdefs.h"
#include "game/utils/system/assertion.h"

class MeshRange;

namespace Motion
{
namespace D3DDevice
{

// Texture stages of the scene passes; a program's stages are bits of ProgramSource::dwStages.
constexpr DWORD STAGE_DIFFUSE = 0;
constexpr DWORD STAGE_NORMAL = 1;
constexpr DWORD STAGE_EMISSIVE = 2;
constexpr DWORD STAGE_BUMP = 3;
constexpr DWORD STAGE_GLOW = 4;
constexpr DWORD NUM_SCENE_STAGES = 5;

constexpr DWORD Stage(DWORD dwStage)
{
    return 1u << dwStage;
}

// Reports a failed creation call at the file and line of the call (the default arguments are
// taken where Made is called); the caller leaves out what depends on the object.
inline bool Made(HRESULT hret, const char* szFile = __builtin_FILE(), int iLine = __builtin_LINE())
{
    if (hret == D3D_OK)
        return true;
    AssertReport("hret == D3D_OK", szFile, iLine);
    return false;
}

template <class T>
void ReleaseObject(T*& pObject)
{
    if (pObject)
    {
        pObject->Release();
        pObject = NULL;
    }
}

inline Matrix Inverted(const Matrix& m)
{
    Matrix inv;
    Inverse(inv, m);
    return inv;
}

inline Vector4 Rgb(const Vector3& v, float w)
{
    return Vector4(v.x, v.y, v.z, w);
}

// Draws the range's triangles from the scene's buffers, bound by RenderScene.
void DrawRange(IDirect3DDevice9* pDevice, const MeshRange* r);

} // namespace D3DDevice
} // namespace Motion
