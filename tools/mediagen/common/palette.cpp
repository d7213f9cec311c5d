#include "tools/mediagen/common/palette.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace mediagen {

namespace {

constexpr int kColours = 255; // entries 1..255; entry 0 is the transparent index
constexpr int kRefinements = 8;

// One distinct colour of the picture and how many pixels have it.
struct Bin {
    uint32_t key; // 0xRRGGBB
    double weight;
    int c[3];
};

int channel(uint32_t key, int ch) { return static_cast<int>((key >> (16 - 8 * ch)) & 0xFF); }

std::vector<Bin> histogram(const std::vector<uint32_t>& keys)
{
    std::vector<uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Bin> bins;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        bins.push_back({sorted[i], static_cast<double>(j - i),
            {channel(sorted[i], 0), channel(sorted[i], 1), channel(sorted[i], 2)}});
        i = j;
    }
    return bins;
}

using Centre = std::array<double, 3>;

// A range of bins with its weighted mean and squared error per channel.
struct Box {
    size_t begin, end;
    Centre mean{};
    Centre error{};
    double total() const { return error[0] + error[1] + error[2]; }
};

Box measure(const std::vector<Bin>& bins, size_t begin, size_t end)
{
    Box b{begin, end};
    double w = 0;
    Centre sum{}, sq{};
    for (size_t i = begin; i < end; ++i) {
        w += bins[i].weight;
        for (int ch = 0; ch < 3; ++ch) {
            sum[ch] += bins[i].weight * bins[i].c[ch];
            sq[ch] += bins[i].weight * bins[i].c[ch] * bins[i].c[ch];
        }
    }
    for (int ch = 0; ch < 3; ++ch) {
        b.mean[ch] = sum[ch] / w;
        b.error[ch] = std::max(0.0, sq[ch] - sum[ch] * sum[ch] / w);
    }
    return b;
}

// Median cut: the box with the largest squared error is split at the weighted median of its
// widest channel until there are enough boxes (or none can be split).
std::vector<Centre> medianCut(std::vector<Bin>& bins)
{
    std::vector<Box> boxes{measure(bins, 0, bins.size())};
    while (boxes.size() < static_cast<size_t>(kColours)) {
        size_t pick = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].total() > boxes[pick].total())
                pick = i;
        const Box box = boxes[pick];
        if (box.end - box.begin < 2 || box.total() <= 0)
            break;
        const int ch = static_cast<int>(std::max_element(box.error.begin(), box.error.end()) - box.error.begin());
        // Ties broken by the whole colour, so the order (and the files) never depend on the sort.
        std::sort(bins.begin() + static_cast<long>(box.begin), bins.begin() + static_cast<long>(box.end),
            [ch](const Bin& a, const Bin& b) { return a.c[ch] != b.c[ch] ? a.c[ch] < b.c[ch] : a.key < b.key; });
        double half = 0, run = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            half += bins[i].weight;
        half *= 0.5;
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            run += bins[i].weight;
            split = i + 1;
            if (run >= half)
                break;
        }
        boxes[pick] = measure(bins, box.begin, split);
        boxes.push_back(measure(bins, split, box.end));
    }
    std::vector<Centre> centres;
    for (const Box& b : boxes)
        centres.push_back(b.mean);
    return centres;
}

double distance2(const Centre& a, const int c[3])
{
    double d0 = a[0] - c[0], d1 = a[1] - c[1], d2 = a[2] - c[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Nearest centre by a search outward from the colour's place along the centres' widest
// channel, stopping each way once that channel alone is farther than the best so far. Ties go
// to the lower index, so the result does not depend on the search order.
class NearestFinder {
public:
    explicit NearestFinder(const std::vector<Centre>& centres) : m_centres(centres), m_order(centres.size())
    {
        Centre lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
        for (const Centre& c : centres)
            for (int ch = 0; ch < 3; ++ch) {
                lo[ch] = std::min(lo[ch], c[ch]);
                hi[ch] = std::max(hi[ch], c[ch]);
            }
        m_axis = 0;
        for (int ch = 1; ch < 3; ++ch)
            if (hi[ch] - lo[ch] > hi[m_axis] - lo[m_axis])
                m_axis = ch;
        std::iota(m_order.begin(), m_order.end(), 0);
        std::sort(m_order.begin(), m_order.end(), [&](size_t a, size_t b) {
            return centres[a][m_axis] != centres[b][m_axis] ? centres[a][m_axis] < centres[b][m_axis] : a < b;
        });
    }

    size_t find(const int c[3]) const
    {
        const double x = c[m_axis];
        size_t up = static_cast<size_t>(std::lower_bound(m_order.begin(), m_order.end(), x, [&](size_t i, double v) {
            return m_centres[i][m_axis] < v;
        }) - m_order.begin());
        size_t down = up;
        size_t best = m_order[std::min(up, m_order.size() - 1)];
        double bestD = distance2(m_centres[best], c);
        bool goUp = true, goDown = true;
        while (goUp || goDown) {
            if (goUp) {
                if (up >= m_order.size())
                    goUp = false;
                else {
                    goUp = consider(m_order[up++], c, x, best, bestD);
                }
            }
            if (goDown) {
                if (down == 0)
                    goDown = false;
                else
                    goDown = consider(m_order[--down], c, x, best, bestD);
            }
        }
        return best;
    }

private:
    // False once the axis distance alone rules this centre (and all beyond it) out.
    bool consider(size_t i, const int c[3], double x, size_t& best, double& bestD) const
    {
        double dx = m_centres[i][m_axis] - x;
        if (dx * dx > bestD)
            return false;
        double d = distance2(m_centres[i], c);
        if (d < bestD || (d == bestD && i < best)) {
            best = i;
            bestD = d;
        }
        return true;
    }

    const std::vector<Centre>& m_centres;
    std::vector<size_t> m_order;
    int m_axis;
};

// Lloyd's iterations over the histogram: each centre moves to the mean of the colours nearest
// to it; a centre that wins none stays put.
void refine(std::vector<Centre>& centres, const std::vector<Bin>& bins)
{
    std::vector<size_t> owner(bins.size(), SIZE_MAX);
    for (int it = 0; it < kRefinements; ++it) {
        NearestFinder finder(centres);
        std::vector<Centre> sum(centres.size(), Centre{});
        std::vector<double> weight(centres.size(), 0.0);
        bool changed = false;
        for (size_t i = 0; i < bins.size(); ++i) {
            size_t k = finder.find(bins[i].c);
            changed = changed || k != owner[i];
            owner[i] = k;
            weight[k] += bins[i].weight;
            for (int ch = 0; ch < 3; ++ch)
                sum[k][ch] += bins[i].weight * bins[i].c[ch];
        }
        if (!changed)
            break;
        for (size_t k = 0; k < centres.size(); ++k)
            if (weight[k] > 0)
                for (int ch = 0; ch < 3; ++ch)
                    centres[k][ch] = sum[k][ch] / weight[k];
    }
}

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

IndexedPicture quantize(const Image& img)
{
    IndexedPicture pic;
    pic.width = img.width();
    pic.height = img.height();
    const std::vector<uint8_t> rgb = img.pixels8(false);
    std::vector<uint32_t> keys(rgb.size() / 3);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];

    std::vector<Bin> bins = histogram(keys);
    std::vector<Centre> centres;
    if (bins.size() <= static_cast<size_t>(kColours)) {
        for (const Bin& b : bins)
            centres.push_back({static_cast<double>(b.c[0]), static_cast<double>(b.c[1]), static_cast<double>(b.c[2])});
    } else {
        centres = medianCut(bins);
        refine(centres, bins);
    }
    // The palette as stored; pixels go to the nearest stored entry.
    for (size_t k = 0; k < centres.size(); ++k) {
        for (int ch = 0; ch < 3; ++ch) {
            centres[k][ch] = std::clamp(std::round(centres[k][ch]), 0.0, 255.0);
            pic.palette[k + 1][ch] = static_cast<uint8_t>(centres[k][ch]);
        }
    }
    NearestFinder finder(centres);
    std::sort(bins.begin(), bins.end(), [](const Bin& a, const Bin& b) { return a.key < b.key; });
    std::vector<uint8_t> binIndex(bins.size());
    for (size_t i = 0; i < bins.size(); ++i)
        binIndex[i] = static_cast<uint8_t>(finder.find(bins[i].c) + 1);
    pic.indices.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        auto at =
            std::lower_bound(bins.begin(), bins.end(), keys[i], [](const Bin& b, uint32_t k) { return b.key < k; });
        pic.indices[i] = binIndex[static_cast<size_t>(at - bins.begin())];
    }
    return pic;
}

Bytes encodeTga8(const IndexedPicture& pic)
{
    if (!isPowerOfTwo(pic.width) || !isPowerOfTwo(pic.height) || pic.width > 65535 || pic.height > 65535)
        throw std::runtime_error("8-bit TGA sides must be powers of two");
    if (pic.indices.size() != static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height))
        throw std::runtime_error("8-bit TGA pixel count does not match its size");
    ByteWriter w;
    w.u8(0);    // no image id
    w.u8(1);    // a colour map follows
    w.u8(1);    // uncompressed, colour-mapped
    w.u16(0);   // first entry
    w.u16(256); // entries
    w.u8(24);   // bits an entry
    w.u16(0);   // x origin
    w.u16(0);   // y origin
    w.u16(static_cast<uint16_t>(pic.width));
    w.u16(static_cast<uint16_t>(pic.height));
    w.u8(8); // bits a pixel
    w.u8(0); // bottom-left origin: rows are stored bottom first
    for (const Rgb8& c : pic.palette) {
        w.u8(c[2]);
        w.u8(c[1]);
        w.u8(c[0]);
    }
    for (int y = pic.height - 1; y >= 0; --y)
        w.bytes(pic.indices.data() + static_cast<size_t>(y) * pic.width, static_cast<size_t>(pic.width));
    return w.take();
}

} // namespace mediagen
