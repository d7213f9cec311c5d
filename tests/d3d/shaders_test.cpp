// The nine programs compile through the HLSL compiler and the device accepts them.
#include <d3dx9.h>

#include <utility>
#include <vector>

#include "fixture.h"

namespace
{

struct Program
{
    const char* szFile;
    const char* szProfile;
};

const Program kPrograms[] = {
    {"normalgen.psh", "ps_2_0"}, {"blinn1.psh", "ps_2_0"},  {"blinn2.psh", "ps_2_0"},
    {"blinn1w.psh", "ps_2_0"},   {"blinn2w.psh", "ps_2_0"}, {"blinn.vsh", "vs_1_1"},
    {"glow.psh", "ps_2_0"},      {"hblur.psh", "ps_2_0"},   {"vblur.psh", "ps_2_0"},
};

using ShaderPrograms = D3DTest;

TEST_F(ShaderPrograms, EveryProgramCompilesAndIsAccepted)
{
    IDirect3DDevice9* pDevice = m_pDevice->GetD3DDevice();
    for (const Program& program : kPrograms)
    {
        SCOPED_TRACE(program.szFile);
        const std::string path = std::string("media/shaders/") + program.szFile;
        ID3DXBuffer* pCode = nullptr;
        ID3DXBuffer* pErrors = nullptr;
        ASSERT_EQ(D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", program.szProfile, 0, &pCode,
                                             &pErrors, nullptr),
                  D3D_OK);
        // Warnings count as faults too: the programs should compile silently.
        EXPECT_EQ(pErrors, nullptr) << static_cast<const char*>(pErrors->GetBufferPointer());
        if (pErrors)
            pErrors->Release();
        const DWORD* pFunction = static_cast<const DWORD*>(pCode->GetBufferPointer());
        if (program.szProfile[0] == 'v')
        {
            IDirect3DVertexShader9* pShader = nullptr;
            EXPECT_EQ(pDevice->CreateVertexShader(pFunction, &pShader), D3D_OK);
            if (pShader)
                pShader->Release();
        }
        else
        {
            IDirect3DPixelShader9* pShader = nullptr;
            EXPECT_EQ(pDevice->CreatePixelShader(pFunction, &pShader), D3D_OK);
            if (pShader)
                pShader->Release();
        }
        pCode->Release();
    }
}

std::vector<BYTE> Compiled(const char* szFile, const char* szProfile)
{
    const std::string path = std::string("media/shaders/") + szFile;
    ID3DXBuffer* pCode = nullptr;
    if (D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", szProfile, 0, &pCode, nullptr, nullptr) !=
        D3D_OK)
        return {};
    const BYTE* pBytes = static_cast<const BYTE*>(pCode->GetBufferPointer());
    std::vector<BYTE> code(pBytes, pBytes + pCode->GetBufferSize());
    pCode->Release();
    return code;
}

template <class Shader>
std::vector<BYTE> Function(Shader* pShader)
{
    UINT uSize = 0;
    if (pShader == nullptr || pShader->GetFunction(nullptr, &uSize) != D3D_OK)
        return {};
    std::vector<BYTE> code(uSize);
    pShader->GetFunction(code.data(), &uSize);
    return code;
}

// Each of the device's nine slots holds the program compiled from its own file.
TEST_F(ShaderPrograms, EachSlotHoldsTheProgramOfItsFile)
{
    RenderDeviceD3D& d = *m_pDevice;
    const std::pair<IDirect3DPixelShader9*, const char*> pixel[] = {
        {d.m_pNormalGenPS, "normalgen.psh"}, {d.m_pBlinn1PS, "blinn1.psh"},   {d.m_pBlinn2PS, "blinn2.psh"},
        {d.m_pBlinn1wPS, "blinn1w.psh"},     {d.m_pBlinn2wPS, "blinn2w.psh"}, {d.m_pGlowPS, "glow.psh"},
        {d.m_pHBlurPS, "hblur.psh"},         {d.m_pVBlurPS, "vblur.psh"}};
    for (const auto& slot : pixel)
    {
        const std::vector<BYTE> code = Function(slot.first);
        EXPECT_FALSE(code.empty()) << slot.second;
        EXPECT_TRUE(code == Compiled(slot.second, "ps_2_0")) << slot.second;
    }
    const std::vector<BYTE> vertex = Function(d.m_pBlinnVS);
    EXPECT_FALSE(vertex.empty());
    EXPECT_TRUE(vertex == Compiled("blinn.vsh", "vs_1_1"));
}

} // namespace
