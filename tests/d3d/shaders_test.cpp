// The nine programs compile through the HLSL compiler and the device accepts them.
#include <d3dx9.h>

#include "fixture.h"

namespace
{

struct Program
{
    const char* szFile;
    const char* szProfile;
};

const Program kPrograms[] = {
    {"normalgen.psh", "ps_2_0"}, {"blinn1.psh", "ps_2_0"}, {"blinn2.psh", "ps_2_0"},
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

TEST_F(ShaderPrograms, DeviceHoldsAllNine)
{
    EXPECT_TRUE(m_pDevice->m_pNormalGenPS && m_pDevice->m_pBlinn1PS && m_pDevice->m_pBlinn2PS &&
                m_pDevice->m_pBlinn1wPS && m_pDevice->m_pBlinn2wPS && m_pDevice->m_pBlinnVS);
    EXPECT_TRUE(m_pDevice->m_pGlowPS && m_pDevice->m_pHBlurPS && m_pDevice->m_pVBlurPS);
}

} // namespace
