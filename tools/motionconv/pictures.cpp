/*
 * Converts pictures between stb_image's decoded RGBA bytes, the media generator's float images
 * (for PNG and palette TGA output), and the normal-map and height-map forms. Decoding goes through
 * Take, which copies stb's buffer into a Picture and frees it. The TGA path resizes to
 * power-of-two sides before quantizing. HeightFromNormals pads the normal map to power-of-two
 * sides, integrates its slopes in the frequency domain with Fft2, and rescales the result into the
 * grey range. NormalsFromHeight reverses that with wrapped central differences.
 */
#include "tools/motionconv/pictures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "tools/mediagen/common/image.h"
#include "tools/mediagen/common/palette.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace Conv
{
namespace
{

using Complex = std::complex<double>;

// Takes ownership of an stb_image buffer: on success it copies the pixels into the picture and
// frees the buffer; on null it takes stb's failure reason, or a generic one when stb gives none.
bool Take(unsigned char* pPixels, int w, int h, Picture& picture, std::string& reason)
{
    if (pPixels == NULL)
    {
        reason = stbi_failure_reason() ? stbi_failure_reason() : "unreadable picture";
        return false;
    }
    picture.width = w;
    picture.height = h;
    // The callers always ask stb for four channels, so the buffer holds exactly w*h RGBA bytes
    // whatever the file's own channel count.
    picture.rgba.assign(pPixels, pPixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pPixels);
    return true;
}

mediagen::Image ToImage(const Picture& picture)
{
    mediagen::Image image(picture.width, picture.height);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
        {
            const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            // Bytes 0 to 255 become floats 0 to 1 per channel, alpha included.
            image.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    return image;
}

// Grows p while doubling stays within n, capped at 1024, then doubles once more if that is
// strictly nearer. For n=600, p stops at 512 (88 below against 424 above). For n=800, it becomes
// 1024 (224 against 288). Ties round down, and n of 0 or 1 gives 1.
int PowerOfTwoNear(int n)
{
    int p = 1;
    while (p < 1024 && p * 2 <= n)
        p *= 2;
    // Round up when the next power is nearer.
    if (p < 1024 && p < n && (p * 2 - n) < (n - p))
        p *= 2;
    return p;
}

// Bilinear sample of one channel at a texel-centre position, clamped at the edges.
float Sample(const Picture& picture, float x, float y, int ch)
{
    // The half-texel shift turns a texel-centre coordinate into an index, so x=0.5 lands exactly
    // on texel 0. Clamping to the last index holds the edge colour instead of reading outside.
    x = std::clamp(x - 0.5f, 0.0f, static_cast<float>(picture.width - 1));
    y = std::clamp(y - 0.5f, 0.0f, static_cast<float>(picture.height - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, picture.width - 1), y1 = std::min(y0 + 1, picture.height - 1);
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) { return picture.rgba[(static_cast<size_t>(py) * picture.width + px) * 4 + ch]; };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// Averages the covered source texels when shrinking, interpolates when growing.
Picture Resize(const Picture& picture, int w, int h)
{
    Picture out{picture.file, w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    const float sx = static_cast<float>(picture.width) / w, sy = static_cast<float>(picture.height) / h;
    // Samples per output texel along each axis: shrinking 600 to 512 gives sx≈1.17 and nx=2, so
    // 2×2 samples are averaged. Growing gives sx<1 and nx=1, a single bilinear sample.
    const int nx = std::max(1, static_cast<int>(std::ceil(sx))), ny = std::max(1, static_cast<int>(std::ceil(sy)));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int ch = 0; ch < 4; ch++)
            {
                float sum = 0.0f;
                for (int j = 0; j < ny; j++)
                    for (int i = 0; i < nx; i++)
                        sum += Sample(picture, (x + (i + 0.5f) / nx) * sx, (y + (j + 0.5f) / ny) * sy, ch);
                out.rgba[(static_cast<size_t>(y) * w + x) * 4 + ch] =
                    static_cast<uint8_t>(std::clamp(std::lround(sum / (nx * ny)), 0L, 255L));
            }
    return out;
}

// In-place radix-2 FFT of n values spaced by stride (n a power of two); inverse without the 1/n.
void Fft(Complex* pData, size_t n, size_t stride, bool bInverse)
{
    // Bit-reversal reordering: j is incremented in reversed bit order, and each pair is swapped
    // once (only when i<j).
    for (size_t i = 1, j = 0; i < n; i++)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(pData[i * stride], pData[j * stride]);
    }
    // Butterflies of doubling length; the twiddle angle's sign alone picks the forward or the
    // inverse transform.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * std::numbers::pi / static_cast<double>(len) * (bInverse ? 1.0 : -1.0);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            Complex w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; k++)
            {
                Complex& a = pData[(i + k) * stride];
                Complex& b = pData[(i + k + len / 2) * stride];
                const Complex t = b * w;
                b = a - t;
                a += t;
                w *= step;
            }
        }
    }
}

// Rows are transformed in place, then columns, using stride w. Both w and h must be powers of two,
// because Fft does not check.
void Fft2(std::vector<Complex>& data, size_t w, size_t h, bool bInverse)
{
    for (size_t y = 0; y < h; y++)
        Fft(&data[y * w], w, 1, bInverse);
    for (size_t x = 0; x < w; x++)
        Fft(&data[x], h, w, bInverse);
}

// Smallest power of two not below n; n of 0 gives 1.
size_t PowerOfTwoAtLeast(size_t n)
{
    size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

bool DecodePicture(const uint8_t* pBytes, size_t size, Picture& picture, std::string& reason)
{
    int w = 0, h = 0, n = 0;
    // stb_image takes the length as an int, so larger buffers are refused rather than truncated.
    if (size > static_cast<size_t>(INT32_MAX))
    {
        reason = "picture too large";
        return false;
    }
    unsigned char* pPixels = stbi_load_from_memory(pBytes, static_cast<int>(size), &w, &h, &n, 4);
    return Take(pPixels, w, h, picture, reason);
}

bool DecodePictureFile(const std::string& path, Picture& picture, std::string& reason)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pPixels = stbi_load(path.c_str(), &w, &h, &n, 4);
    return Take(pPixels, w, h, picture, reason);
}

std::vector<uint8_t> EncodePng(const Picture& picture)
{
    bool bAlpha = false;
    // PNG alpha is written only if some pixel is not fully opaque; the scan stops at the first
    // one.
    for (size_t i = 3; i < picture.rgba.size() && !bAlpha; i += 4)
        bAlpha = picture.rgba[i] != 255;
    return ToImage(picture).encodePng(bAlpha);
}

std::vector<uint8_t> EncodeTga8(const Picture& picture)
{
    const Picture sized = Resize(picture, PowerOfTwoNear(picture.width), PowerOfTwoNear(picture.height));
    return mediagen::encodeTga8(mediagen::quantize(ToImage(sized)));
}

std::string TgaName(const std::string& pngName)
{
    const size_t dot = pngName.rfind('.');
    return (dot == std::string::npos ? pngName : pngName.substr(0, dot)) + ".tga";
}

Picture HeightFromNormals(const Picture& normals, bool& bFlattened)
{
    const size_t w = static_cast<size_t>(normals.width), h = static_cast<size_t>(normals.height);
    // Padding to power-of-two sides: the padded texels keep zero slope.
    const size_t W = PowerOfTwoAtLeast(w), H = PowerOfTwoAtLeast(h);
    // Height slopes per texel (x to the right, y down the rows) in units of the full grey range.
    std::vector<Complex> p(W * H), q(W * H);
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++)
        {
            const uint8_t* c = &normals.rgba[(y * w + x) * 4];
            // Channel bytes map to -1 to 1. nz is held at 0.1 or more, so grazing or broken
            // normals cannot divide by zero or flip the slope.
            const double nx = c[0] / 127.5 - 1.0, ny = c[1] / 127.5 - 1.0;
            const double nz = std::max(c[2] / 127.5 - 1.0, 0.1);
            // The signs undo NormalsFromHeight's encoding: it stores -su in red and +sv in green,
            // with the picture's Y against v.
            p[y * W + x] = -nx / (nz * kBumpScale);
            q[y * W + x] = ny / (nz * kBumpScale);
        }
    Fft2(p, W, H, false);
    Fft2(q, W, H, false);
    // The renderer differentiates by central differences, whose response is i sin(w); solving
    // with it (rather than i w) makes the regenerated slopes match the source's.
    std::vector<Complex> height(W * H);
    for (size_t v = 0; v < H; v++)
        for (size_t u = 0; u < W; u++)
        {
            const double sx = std::sin(2.0 * std::numbers::pi * static_cast<double>(u) / static_cast<double>(W));
            const double sy = std::sin(2.0 * std::numbers::pi * static_cast<double>(v) / static_cast<double>(H));
            const double d = sx * sx + sy * sy;
            const size_t i = v * W + u;
            // Where the central-difference response is zero (the constant term and the half-rate
            // frequencies), height cannot be recovered, so it is set to zero.
            height[i] = d < 1e-12 ? Complex(0.0) : (Complex(0.0, -sx) * p[i] + Complex(0.0, -sy) * q[i]) / d;
        }
    Fft2(height, W, H, true);
    double lo = 1e300, hi = -1e300;
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++)
        {
            // Fft leaves the inverse unscaled, so the 1/(W·H) is applied here. Only the unpadded
            // area is kept and measured.
            const double value = height[y * W + x].real() / static_cast<double>(W * H);
            height[y * W + x] = value;
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
    const double range = hi - lo;
    // A relief over one grey range is divided by its range to fill 0 to 1. A smaller one keeps its
    // scale and is shifted to centre: range 0.4 gives offset 0.3, so heights span 0.3 to 0.7.
    bFlattened = range > 1.0;
    const double scale = bFlattened ? 1.0 / range : 1.0;
    // Centred in the grey range, so a flat map stays mid-grey.
    const double offset = bFlattened ? 0.0 : 0.5 - 0.5 * range;
    // Alpha stays 255; only the three colour channels get the grey.
    Picture out{normals.file, normals.width, normals.height, std::vector<uint8_t>(w * h * 4, 255)};
    for (size_t y = 0; y < h; y++)
        for (size_t x = 0; x < w; x++)
        {
            const double value = (height[y * W + x].real() - lo) * scale + offset;
            const uint8_t grey = static_cast<uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
            std::fill_n(&out.rgba[(y * w + x) * 4], 3, grey);
        }
    return out;
}

Picture NormalsFromHeight(const Picture& height)
{
    const int w = height.width, h = height.height;
    auto grey = [&](int x, int y) {
        x = (x % w + w) % w; // wrapped, as the renderer's sampler addresses
        y = (y % h + h) % h;
        const uint8_t* c = &height.rgba[(static_cast<size_t>(y) * w + x) * 4];
        // The grey level is the luma-weighted mean of the colour channels, scaled to 0 to 1.
        return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255.0;
    };
    Picture out{height.file, w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            // A central difference spans two texels, hence the half, giving the slope per texel
            // before bump scaling.
            const double su = (grey(x + 1, y) - grey(x - 1, y)) * 0.5 * kBumpScale;
            const double sv = (grey(x, y + 1) - grey(x, y - 1)) * 0.5 * kBumpScale;
            // Engine normal (-su, -sv, 1); the picture's +Y points up the rows, against v.
            const double len = std::sqrt(su * su + sv * sv + 1.0);
            // The normal is normalized, and then each component is mapped from -1 to 1 onto the
            // byte range 0 to 255.
            const double n[3] = {-su / len, sv / len, 1.0 / len};
            for (int ch = 0; ch < 3; ch++)
                out.rgba[(static_cast<size_t>(y) * w + x) * 4 + ch] =
                    static_cast<uint8_t>(std::clamp(std::lround((n[ch] * 0.5 + 0.5) * 255.0), 0L, 255L));
        }
    return out;
}

} // namespace Conv
