#include "game/motion/d3d/textured3d.h"

#include <d3dx9.h>
#include <dxerr9.h>

#include "game/motion/core/renderdevice.h"
#include "game/utils/system/assertion.h"
#include "game/utils/system/dx/applicationd3d.h"
#include "game/utils/system/message.h"

TextureD3D::TextureD3D(RenderDevice* pDevice)
    : Texture(pDevice),
      m_dwWidth(0),
      m_dwHeight(0),
      m_pDevice(pDevice->GetApplication()->GetDevice()),
      m_pTexture(NULL)
{
}

TextureD3D::~TextureD3D()
{
    if (m_pTexture)
    {
        m_pTexture->Release();
        m_pTexture = NULL;
    }
}

// Loading again replaces the texture; a load that fails leaves the one there was.
bool TextureD3D::Load(const char* szFilename)
{
    IDirect3DTexture9* pTexture = NULL;
    HRESULT hret = D3DXCreateTextureFromFileA(m_pDevice, szFilename, &pTexture);
    if (FAILED(hret))
    {
        PrintMessage("Motion Error: TextureD3D::Load() -> %s.\n", DXGetErrorString9(hret));
        return false;
    }
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = pTexture;
    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    m_dwWidth = desc.Width;
    m_dwHeight = desc.Height;
    return true;
}

void TextureD3D::Unload()
{
    ASSERT(m_pTexture != NULL);
    m_pTexture->Release();
    m_pTexture = NULL;
}

bool TextureD3D::IsLoaded()
{
    return m_pTexture != NULL;
}

DWORD TextureD3D::GetWidth(DWORD)
{
    return m_dwWidth;
}

DWORD TextureD3D::GetHeight(DWORD)
{
    return m_dwHeight;
}

BYTE* TextureD3D::GetPalette()
{
    return NULL;
}

DWORD TextureD3D::GetNumLevels()
{
    ASSERT(m_pTexture != NULL);
    return m_pTexture->GetLevelCount();
}

Surface* TextureD3D::GetSurface(DWORD)
{
    ASSERT(m_pTexture != NULL);
    return NULL;
}

DWORD TextureD3D::Reserved1(DWORD)
{
    return 0;
}

void TextureD3D::Reserved2() {}
