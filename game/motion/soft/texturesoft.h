// The software renderer's texture: an uncompressed 8-bit colour-mapped TGA file with its palette
// in the forms the rasterizer reads and a chain of mip levels.
#pragma once

#include <cstdio>

#include "game/motion/core/texture.h"
#include "game/motion/soft/surfacesoft.h"

class TextureSoft final : public Texture
{
public:
    explicit TextureSoft(RenderDevice* pDevice);
    // Not virtual: the texture factory picks it by device type.
    ~TextureSoft();

    TextureSoft(const TextureSoft&) = delete;
    TextureSoft& operator=(const TextureSoft&) = delete;

    bool Load(const char* szFilename) override;
    void Unload() override;
    bool IsLoaded() override { return m_bLoaded != 0; }
    DWORD GetWidth(DWORD dwLevel) override;
    DWORD GetHeight(DWORD dwLevel) override;
    BYTE* GetPalette() override { return m_pColorPalette; }
    DWORD GetNumLevels() override { return m_dwNumLevels; }
    Surface* GetSurface(DWORD dwLevel) override;
    DWORD Reserved1(DWORD) override { return 0; }
    void Reserved2() override {}

    SurfaceSoft* GetSurfaceSoft(DWORD dwLevel) { return static_cast<SurfaceSoft*>(GetSurface(dwLevel)); }

    // Levels of a w x h picture: halved until one side is 8 or less.
    static DWORD CountLevels(DWORD dwWidth, DWORD dwHeight);
    // The palette entry (1 to 255) nearest to a colour; entry 0 is never chosen.
    static BYTE FindNearest(const BYTE* pColorPalette, INT iRed, INT iGreen, INT iBlue);

private:
    bool LoadTGA(const char* szFilename);
    bool ReadTGA(FILE* pFile, const char* szFilename);
    bool HoldsWholePicture(FILE* pFile) const;
    void ReadPalette(FILE* pFile);
    bool CreateLevels(const char* szFilename);
    void ReadPicture(FILE* pFile);
    void BuildLevel(DWORD dwLevel);

    BYTE m_bLoaded;
    DWORD m_dwWidth;
    DWORD m_dwHeight;
    DWORD m_dwNumLevels;
    SurfaceSoft** m_ppLevels;
    DWORD** m_ppdwShadeTables;
    BYTE* m_pColorPalette;
    DWORD* m_pdwPixelPalette;
};
