// Fuzz target of the paletted TGA loader: any input ends in a loaded texture or a clean failure,
// and a loaded texture can be drawn with every textured span routine.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/motion/soft/renderdevicesoft.h"
#include "game/motion/soft/texturesoft.h"
#include "tools/common/memoryapp.h"
#include "tests/support/messages.h"

namespace
{

constexpr DWORD TARGET_SIZE = 32;

// Every level, with texture coordinates running past both ends of the picture.
void DrawLevels(RenderDeviceSoft& device, TextureSoft& texture)
{
    const SpanRoutine aSpans[] = {Motion::SpanAffine, Motion::SpanAffineBilinear, Motion::SpanPerspective,
                                  Motion::SpanPerspectiveBilinear};
    SoftPolygon quad(4);
    for (DWORD dwLevel = 0; dwLevel < texture.GetNumLevels(); dwLevel++)
    {
        SurfaceSoft* pSurface = texture.GetSurfaceSoft(dwLevel);
        const float w = (float)pSurface->m_dwWidth * 3.0f, h = (float)pSurface->m_dwHeight * 3.0f;
        const float s = (float)TARGET_SIZE;
        const float corners[4][4] = {{-1, -1, -w, -h}, {s, -1, w, -h}, {s, s, w, h}, {-1, s, -w, h}};
        for (int i = 0; i < 4; i++)
            quad.m_pVerts[i] =
                SoftVertex{corners[i][0], corners[i][1], 100, 1, 255, 255, 255, corners[i][2], corners[i][3], 0};
        for (SpanRoutine pSpan : aSpans)
            Motion::FillPolygon(device.GetTarget(), pSurface, pSpan, &quad, pSpan == aSpans[0] || pSpan == aSpans[1]);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The loader reports its failures as messages; thousands of runs a second need none of them.
    SilenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    const std::string path = "/tmp/soft-fuzz-" + std::to_string(getpid()) + ".tga";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == NULL)
        return 0;
    std::fwrite(pData, 1, size, pFile);
    std::fclose(pFile);
    MemoryBufferApp app(TARGET_SIZE, TARGET_SIZE);
    RenderDeviceSoft device(&app);
    TextureSoft texture(&device);
    if (texture.Load(path.c_str()) && device.BeginScene())
        DrawLevels(device, texture);
    std::remove(path.c_str());
    return 0;
}
