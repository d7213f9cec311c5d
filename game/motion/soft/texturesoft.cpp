#include "game/motion/soft/texturesoft.h"

#include <cstring>

#include "game/utils/math/geometry.h"
#include "game/utils/system/mem.h"
#include "game/utils/system/message.h"

namespace
{

constexpr DWORD TGA_HEADER_SIZE = 18;
constexpr DWORD PALETTE_SIZE = 256;
constexpr DWORD SHADE_STEPS = 16;

WORD ReadWord(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// The header fields in the order they are checked; the first that fails rejects the file.
bool IsAcceptedHeader(const BYTE* pHeader)
{
    const DWORD dwWidth = ReadWord(pHeader + 12);
    const DWORD dwHeight = ReadWord(pHeader + 14);
    // A zero side would leave the rasterizer's texel masks at all ones, so it counts as invalid
    // although IsPowerOfTwo(0) holds.
    return pHeader[16] == 8 && dwWidth != 0 && IsPowerOfTwo(dwWidth) && dwHeight != 0 && IsPowerOfTwo(dwHeight) &&
           pHeader[7] == 24 && ReadWord(pHeader + 5) == PALETTE_SIZE && pHeader[1] == 1 && pHeader[2] == 1;
}

} // namespace

TextureSoft::TextureSoft(RenderDevice* pDevice)
    : Texture(pDevice),
      m_bLoaded(0),
      m_dwWidth(0),
      m_dwHeight(0),
      m_dwNumLevels(0),
      m_ppLevels(NULL),
      m_ppdwShadeTables(NULL),
      m_pColorPalette(NULL),
      m_pdwPixelPalette(NULL)
{
}

TextureSoft::~TextureSoft()
{
    Unload();
}

bool TextureSoft::Load(const char* szFilename)
{
    char szFolder[255] = {}, szName[255] = {}, szExtension[255] = {};
    // SplitPath writes at most strlen(szFilename) + 1 bytes per part; longer names cannot be
    // split into these buffers and cannot carry a valid extension anyway.
    if (std::strlen(szFilename) < sizeof(szFolder))
    {
        SplitPath(szFilename, szFolder, szName, szExtension);
        ToUpper(szExtension, szExtension);
    }
    if (std::strcmp(szExtension, "TGA") != 0)
    {
        PrintMessage("Motion Error: invalid texture format found in \"%s\"\n", szFilename);
        m_bLoaded = 0;
    }
    else
        m_bLoaded = LoadTGA(szFilename) ? 1 : 0;
    return m_bLoaded != 0;
}

bool TextureSoft::LoadTGA(const char* szFilename)
{
    FILE* pFile = std::fopen(szFilename, "rb");
    if (pFile == NULL)
    {
        PrintMessage("Motion Error: texture \"%s\" not found.\n", szFilename);
        return false;
    }
    const bool bResult = ReadTGA(pFile, szFilename);
    std::fclose(pFile);
    return bResult;
}

bool TextureSoft::ReadTGA(FILE* pFile, const char* szFilename)
{
    BYTE aHeader[TGA_HEADER_SIZE] = {};
    const size_t nRead = std::fread(aHeader, 1, TGA_HEADER_SIZE, pFile);
    if (nRead != TGA_HEADER_SIZE || !IsAcceptedHeader(aHeader))
    {
        PrintMessage("Motion Error: texture \"%s\" has invalid TGA format, only 8bit TGA is supported.\n", szFilename);
        return false;
    }
    std::fseek(pFile, aHeader[0], SEEK_CUR);
    Unload();
    m_dwWidth = ReadWord(aHeader + 12);
    m_dwHeight = ReadWord(aHeader + 14);
    // Checked before anything is allocated: a header of a few bytes can declare a 32768 x
    // 32768 picture, which would cost a gigabyte and a long mip build for nothing.
    if (!HoldsWholePicture(pFile))
    {
        PrintMessage("Motion Error: texture \"%s\" is shorter than its TGA header declares.\n", szFilename);
        m_dwWidth = m_dwHeight = 0;
        return false;
    }
    ReadPalette(pFile);
    m_dwNumLevels = CountLevels(m_dwWidth, m_dwHeight);
    if (!CreateLevels(szFilename))
        return false;
    ReadPicture(pFile);
    for (DWORD i = 1; i < m_dwNumLevels; i++)
        BuildLevel(i);
    return true;
}

// Whether the rest of the file, from the colour map on, holds the map and every texel the
// header declares. The file position is left where it was.
bool TextureSoft::HoldsWholePicture(FILE* pFile) const
{
    const long lStart = std::ftell(pFile);
    if (lStart < 0 || std::fseek(pFile, 0, SEEK_END) != 0)
        return false;
    const long lEnd = std::ftell(pFile);
    std::fseek(pFile, lStart, SEEK_SET);
    const unsigned long long ullNeeded = PALETTE_SIZE * 3ull + (unsigned long long)m_dwWidth * m_dwHeight;
    return lEnd >= lStart && (unsigned long long)(lEnd - lStart) >= ullNeeded;
}

void TextureSoft::ReadPalette(FILE* pFile)
{
    BYTE aFileMap[PALETTE_SIZE * 3] = {};
    const size_t nRead = std::fread(aFileMap, 1, sizeof(aFileMap), pFile);
    (void)nRead; // the whole map is there: HoldsWholePicture checked the length
    m_ppdwShadeTables = TRACKED_NEW DWORD* [PALETTE_SIZE];
    m_pColorPalette = TRACKED_NEW BYTE[PALETTE_SIZE * 4];
    m_pdwPixelPalette = TRACKED_NEW DWORD[PALETTE_SIZE];
    ASSERT(m_ppdwShadeTables != NULL && m_pColorPalette != NULL && m_pdwPixelPalette != NULL);
    for (DWORD t = 0; t < PALETTE_SIZE; t++)
    {
        const DWORD B = aFileMap[3 * t], G = aFileMap[3 * t + 1], R = aFileMap[3 * t + 2];
        m_pColorPalette[4 * t] = 0;
        m_pColorPalette[4 * t + 1] = (BYTE)R;
        m_pColorPalette[4 * t + 2] = (BYTE)G;
        m_pColorPalette[4 * t + 3] = (BYTE)B;
        m_pdwPixelPalette[t] = (R << 16) | (G << 8) | B;
        m_ppdwShadeTables[t] = TRACKED_NEW DWORD[SHADE_STEPS];
        ASSERT(m_ppdwShadeTables[t] != NULL);
        for (DWORD k = 0; k < SHADE_STEPS; k++)
            m_ppdwShadeTables[t][k] = (((k * R) >> 4) << 16) | (((k * G) >> 4) << 8) | ((k * B) >> 4);
    }
}

bool TextureSoft::CreateLevels(const char* szFilename)
{
    m_ppLevels = TRACKED_NEW SurfaceSoft* [m_dwNumLevels];
    ASSERT(m_ppLevels != NULL);
    for (DWORD i = 0; i < m_dwNumLevels; i++)
        m_ppLevels[i] = NULL;
    for (DWORD i = 0; i < m_dwNumLevels; i++)
    {
        m_ppLevels[i] = TRACKED_NEW SurfaceSoft(m_pDevice);
        if (m_ppLevels[i] == NULL || !m_ppLevels[i]->Create(m_dwWidth >> i, m_dwHeight >> i, FMT_P8))
        {
            PrintMessage("Motion Error: cannot create surface level %d for texture \"%s\".\n", (int)i, szFilename);
            return false;
        }
        m_ppLevels[i]->m_pdwPixelPalette = m_pdwPixelPalette;
        m_ppLevels[i]->m_ppdwShadeTables = m_ppdwShadeTables;
        m_ppLevels[i]->m_pColorPalette = m_pColorPalette;
    }
    return true;
}

// The file stores the bottom row first. Should the file shrink after the length check, the
// texels it no longer holds are index 0 rather than whatever the allocation held.
void TextureSoft::ReadPicture(FILE* pFile)
{
    SurfaceSoft* pLevel = m_ppLevels[0];
    std::memset(pLevel->m_pBits, 0, (size_t)m_dwWidth * m_dwHeight);
    for (DWORD y = m_dwHeight; y-- > 0;)
    {
        if (std::fread(pLevel->m_pBits + (size_t)y * m_dwWidth, 1, m_dwWidth, pFile) != m_dwWidth)
            break;
    }
}

DWORD TextureSoft::CountLevels(DWORD dwWidth, DWORD dwHeight)
{
    DWORD dwCount = 1;
    if (dwWidth <= 8 && dwHeight <= 8)
        return dwCount;
    // Thin pictures stop before a side would reach 0: a level without texels cannot be sampled.
    do
    {
        if (dwWidth < 2 || dwHeight < 2)
            break;
        dwWidth >>= 1;
        dwHeight >>= 1;
        dwCount++;
    } while (dwWidth > 8 && dwHeight > 8);
    return dwCount;
}

BYTE TextureSoft::FindNearest(const BYTE* pColorPalette, INT iRed, INT iGreen, INT iBlue)
{
    BYTE best = 1;
    INT iBest = 0x7FFFFFFF;
    for (INT t = 1; t < (INT)PALETTE_SIZE; t++)
    {
        const INT dr = pColorPalette[4 * t + 1] - iRed;
        const INT dg = pColorPalette[4 * t + 2] - iGreen;
        const INT db = pColorPalette[4 * t + 3] - iBlue;
        const INT iDistance = dr * dr + dg * dg + db * db;
        if (iDistance < iBest)
        {
            iBest = iDistance;
            best = (BYTE)t;
            if (iDistance == 0)
                break;
        }
    }
    return best;
}

// Each texel is the palette colour nearest to the average of its 2 x 2 source block; transparent
// source texels count with their palette colour, so lower levels have no transparent texels.
void TextureSoft::BuildLevel(DWORD dwLevel)
{
    const SurfaceSoft* pSource = m_ppLevels[dwLevel - 1];
    SurfaceSoft* pDest = m_ppLevels[dwLevel];
    const DWORD sw = pSource->m_dwWidth;
    for (DWORD y = 0; y < pDest->m_dwHeight; y++)
    {
        for (DWORD x = 0; x < pDest->m_dwWidth; x++)
        {
            const BYTE* pRow = pSource->m_pBits + (size_t)(2 * y) * sw + 2 * x;
            const BYTE aBlock[4] = {pRow[0], pRow[1], pRow[sw], pRow[sw + 1]};
            INT aSum[3] = {0, 0, 0};
            for (BYTE t : aBlock)
                for (INT c = 0; c < 3; c++)
                    aSum[c] += m_pColorPalette[4 * t + 1 + c];
            pDest->m_pBits[(size_t)y * pDest->m_dwWidth + x] =
                FindNearest(m_pColorPalette, aSum[0] >> 2, aSum[1] >> 2, aSum[2] >> 2);
        }
    }
}

void TextureSoft::Unload()
{
    if (m_ppLevels != NULL)
    {
        for (DWORD i = 0; i < m_dwNumLevels; i++)
            delete m_ppLevels[i];
        delete[] m_ppLevels;
        m_ppLevels = NULL;
    }
    m_dwNumLevels = 0;
    if (m_ppdwShadeTables != NULL)
    {
        for (DWORD t = 0; t < PALETTE_SIZE; t++)
            delete[] m_ppdwShadeTables[t];
        delete[] m_ppdwShadeTables;
        m_ppdwShadeTables = NULL;
    }
    delete[] m_pColorPalette;
    m_pColorPalette = NULL;
    delete[] m_pdwPixelPalette;
    m_pdwPixelPalette = NULL;
    m_bLoaded = 0;
}

DWORD TextureSoft::GetWidth(DWORD dwLevel)
{
    ASSERT(dwLevel < m_dwNumLevels);
    return m_ppLevels[dwLevel]->m_dwWidth;
}

DWORD TextureSoft::GetHeight(DWORD dwLevel)
{
    ASSERT(dwLevel < m_dwNumLevels);
    return m_ppLevels[dwLevel]->m_dwHeight;
}

Surface* TextureSoft::GetSurface(DWORD dwLevel)
{
    ASSERT(dwLevel < m_dwNumLevels);
    return m_ppLevels[dwLevel];
}
