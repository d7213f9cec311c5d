/*
 * Makes a copy of a .mm model whose textures the software device can read. CopyModel streams the
 * model text line by line; for each line naming a texture it copies a TGA found at or beside that
 * texture, or else converts the picture with ConvertTexture, into the target folder as
 * texture0.tga, texture1.tga and so on, and rewrites the line to that name. ConvertTexture loads
 * any picture stb_image reads as RGB, resamples it by nearest pixel to power-of-two sides of at
 * most 1024, and maps each pixel to a fixed 252-colour palette. The rewritten model is saved in
 * the folder under its own file name.
 */
#include "tools/softrender/softcopy.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

namespace SoftCopy
{
namespace
{

// Palette entries 1 to 252: 6 levels of red, 7 of green, 6 of blue; entry 0 stays black and is
// never used, since the rasterizer draws it transparent.
constexpr int LEVELS_R = 6, LEVELS_G = 7, LEVELS_B = 6;

int Level(int c, int iLevels)
{
    // Rounds to the nearest level: c 200 with 6 levels gives (1000 + 127) / 255 = 4.
    return (c * (iLevels - 1) + 127) / 255;
}

uint32_t PowerOfTwoAtMost(int n)
{
    uint32_t p = 1;
    // Example: 300 gives 256, 5000 stops at 1024, and 0 or 1 gives 1.
    while (p * 2 <= (uint32_t)n && p < 1024)
        p *= 2;
    return p;
}

bool IsTGA(const std::string& name)
{
    const std::string ext = std::filesystem::path(name).extension().string();
    // The extension includes its dot, hence size 4; OR with 32 lower-cases an ASCII letter, so
    // ".TGA" and ".Tga" match.
    return ext.size() == 4 && (ext[1] | 32) == 't' && (ext[2] | 32) == 'g' && (ext[3] | 32) == 'a';
}

// The TGA to copy for a texture: the file itself when it is a TGA, else a TGA of the same name
// beside it; empty when there is none.
std::filesystem::path TGABeside(const std::filesystem::path& texture)
{
    if (IsTGA(texture.string()))
        return texture;
    // Both spellings are tried because file names may be case sensitive.
    for (const char* szExtension : {".tga", ".TGA"})
    {
        std::filesystem::path sibling = texture;
        sibling.replace_extension(szExtension);
        std::error_code error;
        if (std::filesystem::is_regular_file(sibling, error))
            return sibling;
    }
    return {};
}

} // namespace

bool ConvertTexture(const std::string& source, const std::string& target)
{
    int w = 0, h = 0, n = 0;
    // Forcing 3 channels gives packed RGB whatever the file holds.
    unsigned char* pPixels = stbi_load(source.c_str(), &w, &h, &n, 3);
    if (pPixels == NULL)
        return false;
    // Example: a 300 by 200 picture becomes 256 by 128.
    const uint32_t tw = PowerOfTwoAtMost(w), th = PowerOfTwoAtMost(h);
    // Each side is stored low byte first; a side of 1024 needs both bytes.
    std::vector<uint8_t> file = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, (uint8_t)tw, (uint8_t)(tw >> 8), (uint8_t)th,
                              (uint8_t)(th >> 8), 8, 0};
    // All 256 entries are written in blue, green, red order; entries past 252 stay black. Example:
    // t 252 gives i 251, levels 5, 6, 5, which is white.
    for (int t = 0; t < 256; t++)
    {
        const int i = t - 1;
        const bool bUsed = t >= 1 && i < LEVELS_R * LEVELS_G * LEVELS_B;
        const int r = bUsed ? (i / (LEVELS_G * LEVELS_B)) * 255 / (LEVELS_R - 1) : 0;
        const int g = bUsed ? ((i / LEVELS_B) % LEVELS_G) * 255 / (LEVELS_G - 1) : 0;
        const int b = bUsed ? (i % LEVELS_B) * 255 / (LEVELS_B - 1) : 0;
        file.insert(file.end(), {(uint8_t)b, (uint8_t)g, (uint8_t)r});
    }
    for (uint32_t y = th; y-- > 0;) // bottom row first
    {
        for (uint32_t x = 0; x < tw; x++)
        {
            // Source column x * w / tw: for w 300 and tw 256, x 255 reads column 298.
            const unsigned char* p = pPixels + 3 * ((size_t)(y * h / th) * w + x * w / tw);
            // Example: (200, 100, 50) gives levels 4, 2 and 1, index (4 * 7 + 2) * 6 + 1 = 181,
            // stored as 182 to skip entry 0.
            const int i = (Level(p[0], LEVELS_R) * LEVELS_G + Level(p[1], LEVELS_G)) * LEVELS_B + Level(p[2], LEVELS_B);
            file.push_back((uint8_t)(i + 1));
        }
    }
    stbi_image_free(pPixels);
    std::ofstream out(target, std::ios::binary);
    out.write((const char*)file.data(), (std::streamsize)file.size());
    // False when the file could not be opened or the write failed.
    return (bool)out;
}

std::string CopyModel(const char* szModel, const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::ifstream in(szModel, std::ios::binary);
    // An empty path is the only failure reported to the caller; texture failures are printed and
    // the copy goes on.
    if (!in)
        return "";
    const fs::path source = fs::path(szModel).parent_path();
    fs::create_directories(folder);
    std::ostringstream out;
    std::string line;
    int iTexture = 0;
    std::error_code error;
    while (std::getline(in, line))
    {
        // A texture line holds exactly two quoted words: its role and its file.
        const size_t q0 = line.find('"'), q1 = line.find('"', q0 + 1), q2 = line.find('"', q1 + 1),
                     q3 = line.find('"', q2 + 1);
        // Exactly four quotes, nothing but blanks after the last, and only spaces or tabs between
        // the second and third; a carriage return left by getline is allowed at the end.
        const bool bPair = q3 != std::string::npos && line.find('"', q3 + 1) == std::string::npos &&
                           line.find_first_not_of(" \t\r", q3 + 1) == std::string::npos &&
                           line.find_first_not_of(" \t", q1 + 1) == q2;
        if (bPair)
        {
            const std::string file = line.substr(q2 + 1, q3 - q2 - 1);
            // Copies are numbered in the order their lines appear, so the same file named twice is
            // copied twice.
            const std::string copy = "texture" + std::to_string(iTexture++) + ".tga";
            // Texture paths are taken relative to the model's folder.
            const fs::path original = source / file;
            bool bDone = false;
            const fs::path tga = TGABeside(original);
            if (!tga.empty())
                bDone = fs::copy_file(tga, folder / copy, fs::copy_options::overwrite_existing, error);
            else
                bDone = ConvertTexture(original.string(), (folder / copy).string());
            if (!bDone)
                std::fprintf(stderr, "soft copy: cannot copy or convert texture %s\n", original.string().c_str());
            // The file name between the third and fourth quotes is replaced whether or not the
            // copy succeeded; the rest of the line, trailing return included, is kept.
            line = line.substr(0, q2 + 1) + copy + line.substr(q3);
        }
        out << line << '\n';
    }
    // The copy keeps the model's file name, so a model already in the folder is overwritten.
    const fs::path model = folder / fs::path(szModel).filename();
    std::ofstream(model, std::ios::binary) << out.str();
    return model.string();
}


} // namespace SoftCopy
