/*
 * Prepares a model for the software renderer, whose textures must be colour-mapped TGAs with 256
 * palette entries of 24 bits, 8 bits per pixel and power-of-two sides. CopyModel copies the model
 * file into a folder and sends each texture line through PrepareTexture. That function copies a
 * TGA that RefusalReason accepts, or else has ConvertTexture write one, and the line is pointed at
 * the copy. RefusalReason reads only the 18-byte header and the file size, and HeaderRefusal lists
 * every refused property at once, joined by commas.
 */
#include "tools/common/softcopy.h"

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
    // Rounds a 0 to 255 channel to the nearest of iLevels steps: with 6 levels, 128 gives (640 +
    // 127) / 255 = 3 and 255 gives 5.
    return (c * (iLevels - 1) + 127) / 255;
}

// The power of two nearest to n (the smaller on a tie), from 1 to 1024.
uint32_t NearestPowerOfTwo(int n)
{
    uint32_t p = 1;
    // p stops at the largest power of two not above n, capped at 1024, and the larger neighbour
    // wins only when strictly nearer. So 100 gives 128 (36 against 28), 96 gives 64 on the tie,
    // and 3000 gives 1024.
    while (p * 2 <= (uint32_t)n && p < 1024)
        p *= 2;
    return p < 1024 && (uint32_t)n - p > 2 * p - (uint32_t)n ? 2 * p : p;
}

bool IsPowerOfTwo(uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

uint32_t Word(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

// What in a TGA header the software device refuses, in words; empty when it takes it.
std::string HeaderRefusal(const uint8_t* h, uintmax_t fileSize)
{
    const uint32_t type = h[2], mapLength = Word(h + 5), mapBits = h[7], w = Word(h + 12), h_ = Word(h + 14);
    std::string reason;
    auto add = [&reason](const std::string& part) { reason += (reason.empty() ? "" : ", ") + part; };
    switch (type)
    {
    case 1: break;
    case 2: add("true-colour"); break;
    case 3: add("grey"); break;
    case 9: add("run-length encoded"); break;
    case 10: add("run-length encoded true-colour"); break;
    case 11: add("run-length encoded grey"); break;
    default: add("TGA image type " + std::to_string(type)); break;
    }
    if ((type == 1 || type == 9) && mapLength != 256)
        add("a colour map of " + std::to_string(mapLength) + " entries, not 256");
    if ((type == 1 || type == 9) && mapBits != 24)
        add("colour-map entries of " + std::to_string(mapBits) + " bits, not 24");
    if ((type == 1 || type == 9) && h[16] != 8)
        add(std::to_string(h[16]) + " bits a pixel, not 8");
    if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h_))
        add(std::to_string(w) + "x" + std::to_string(h_) + " is not a power of two on each side");
    // Checked only when nothing else was refused. The size needed is the 18-byte header, h[0]
    // bytes of ID field, 768 palette bytes and one byte per pixel, so a 64x64 image with no ID
    // needs 4882 bytes.
    if (reason.empty() && fileSize < 18 + h[0] + 768 + (uintmax_t)w * h_)
        add("shorter than its header declares");
    return reason;
}

bool IsTGAName(const std::string& name)
{
    const std::string ext = std::filesystem::path(name).extension().string();
    // OR with 32 lowers ASCII letters, so ".TGA" and ".Tga" both match; the size of 4 requires the
    // dot and exactly three letters.
    return ext.size() == 4 && (ext[1] | 32) == 't' && (ext[2] | 32) == 'g' && (ext[3] | 32) == 'a';
}

// The TGA to copy for a texture: the file itself, else a TGA of the same name beside it, when
// the software device takes it as it is; empty when there is none.
std::filesystem::path TGAToCopy(const std::filesystem::path& texture)
{
    // A refused TGA is converted from itself rather than replaced by a sibling. Any other name
    // tries "wood.tga" and then "wood.TGA" beside "wood.png".
    if (IsTGAName(texture.string()))
        return RefusalReason(texture.string()).empty() ? texture : std::filesystem::path();
    for (const char* szExtension : {".tga", ".TGA"})
    {
        std::filesystem::path sibling = texture;
        sibling.replace_extension(szExtension);
        std::error_code error;
        if (std::filesystem::is_regular_file(sibling, error) && RefusalReason(sibling.string()).empty())
            return sibling;
    }
    return {};
}

} // namespace

std::string RefusalReason(const std::string& path)
{
    if (!IsTGAName(path))
    {
        const std::string ext = std::filesystem::path(path).extension().string();
        return (ext.empty() ? std::string("a file without an extension") : "a " + ext.substr(1) + " file") +
               ", not a TGA";
    }
    std::ifstream in(path, std::ios::binary);
    uint8_t header[18] = {};
    if (!in.read((char*)header, sizeof(header)))
        return in.is_open() ? "shorter than a TGA header" : "cannot be read";
    std::error_code error;
    return HeaderRefusal(header, std::filesystem::file_size(path, error));
}

bool ConvertTexture(const std::string& source, const std::string& target, std::string* pError)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pPixels = stbi_load(source.c_str(), &w, &h, &n, 3);
    if (pPixels == NULL)
    {
        std::error_code error;
        if (pError != nullptr)
            *pError = std::filesystem::exists(source, error)
                          ? std::string("not a picture it can read (") + stbi_failure_reason() + ")"
                          : std::string("not found");
        return false;
    }
    const uint32_t tw = NearestPowerOfTwo(w), th = NearestPowerOfTwo(h);
    // The 18-byte header is written to pass HeaderRefusal, with tw and th as little-endian words
    // at the offsets Word reads.
    std::vector<uint8_t> file = {
        0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, (uint8_t)tw, (uint8_t)(tw >> 8), (uint8_t)th, (uint8_t)(th >> 8), 8, 0};
    for (int t = 0; t < 256; t++)
    {
        // Entry t holds cube colour t - 1, stored blue, green, red. Entry 1 is black and entry 252
        // (i = 251: r 5, g 6, b 5) is white, while entries 0 and 253 to 255 stay black.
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
            // Nearest sampling with indices rounded down: for w = 100 and tw = 128, x = 127 reads
            // column 99, so no index passes the last column or row.
            const unsigned char* p = pPixels + 3 * ((size_t)(y * h / th) * w + x * w / tw);
            // Inverts the palette order above and adds 1 to skip entry 0. Pure red gives levels 5,
            // 0, 0, so index 210 and byte 211, whose palette entry is 255, 0, 0.
            const int i = (Level(p[0], LEVELS_R) * LEVELS_G + Level(p[1], LEVELS_G)) * LEVELS_B + Level(p[2], LEVELS_B);
            file.push_back((uint8_t)(i + 1));
        }
    }
    stbi_image_free(pPixels);
    std::ofstream out(target, std::ios::binary);
    out.write((const char*)file.data(), (std::streamsize)file.size());
    // The error text is set only when pError is given; the return value reports failure either
    // way.
    if (!out && pError != nullptr)
        *pError = "cannot write " + target;
    return (bool)out;
}

namespace
{

// Copies or converts one texture into target; false, with a message, when neither works.
bool PrepareTexture(const std::filesystem::path& original, const std::filesystem::path& target, const char* szTool)
{
    std::error_code error;
    const std::filesystem::path tga = TGAToCopy(original);
    if (!tga.empty())
    {
        if (std::filesystem::copy_file(tga, target, std::filesystem::copy_options::overwrite_existing, error))
            return true;
        std::fprintf(stderr, "%s: cannot copy texture %s: %s\n", szTool, tga.c_str(), error.message().c_str());
        return false;
    }
    std::string problem;
    if (!ConvertTexture(original.string(), target.string(), &problem))
    {
        std::fprintf(stderr, "%s: cannot convert texture %s for the software renderer: %s\n", szTool, original.c_str(),
                     problem.c_str());
        return false;
    }
    // ConvertTexture does not hand back the source size, so stbi_info reads it again for the note,
    // which also carries RefusalReason's words for the original.
    int w = 0, h = 0, n = 0;
    stbi_info(original.c_str(), &w, &h, &n);
    std::fprintf(stderr,
                 "%s: converted texture %s for the software renderer (%s): %dx%d to %ux%u, 8-bit colour-mapped\n",
                 szTool, original.c_str(), RefusalReason(original.string()).c_str(), w, h, NearestPowerOfTwo(w),
                 NearestPowerOfTwo(h));
    return true;
}

} // namespace

std::string CopyModel(const char* szModel, const std::filesystem::path& folder, const char* szTool)
{
    namespace fs = std::filesystem;
    std::ifstream in(szModel, std::ios::binary);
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
        const bool bPair = q3 != std::string::npos && line.find('"', q3 + 1) == std::string::npos &&
                           line.find_first_not_of(" \t\r", q3 + 1) == std::string::npos &&
                           line.find_first_not_of(" \t", q1 + 1) == q2;
        if (bPair)
        {
            const std::string file = line.substr(q2 + 1, q3 - q2 - 1);
            // Copies are numbered texture0.tga, texture1.tga and so on in line order, and each
            // line gets a name relative to the folder that holds the copied model.
            const std::string copy = "texture" + std::to_string(iTexture++) + ".tga";
            const fs::path original = (source / file).lexically_normal();
            // When neither copy nor conversion works, the line keeps an absolute path to the
            // original so that the moved model still reaches it.
            const std::string target =
                PrepareTexture(original, folder / copy, szTool) ? copy : fs::absolute(original, error).string();
            // Only the text between the second pair of quotes changes; the role word and any
            // trailing carriage return are kept.
            line = line.substr(0, q2 + 1) + target + line.substr(q3);
        }
        out << line << '\n';
    }
    const fs::path model = folder / fs::path(szModel).filename();
    std::ofstream(model, std::ios::binary) << out.str();
    return model.string();
}

} // namespace SoftCopy
