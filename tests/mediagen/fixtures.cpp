/*
 * Decodes generated media held in memory for the tests, and loads the build's media files from
 * disk. Sound goes through libsndfile's virtual I/O: a Reader cursor over the byte buffer is
 * handed to every callback as its user pointer; seeks clamp the cursor to the buffer, reads copy
 * from it and advance it, and writes are refused. Pictures go through stb_image, whose buffer is
 * copied into a vector and then freed.
 */
#include "tests/mediagen/fixtures.h"

#include <sndfile.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace mediagen::test {
namespace {

// Cursor over a byte buffer it does not own; pos always stays between 0 and the buffer size.
struct Reader {
    const Bytes* data;
    sf_count_t pos = 0;
};

sf_count_t vLength(void* r) { return static_cast<sf_count_t>(static_cast<Reader*>(r)->data->size()); }
sf_count_t vTell(void* r) { return static_cast<Reader*>(r)->pos; }
sf_count_t vSeek(sf_count_t offset, int whence, void* p)
{
    auto* r = static_cast<Reader*>(p);
    // SEEK_END counts from the size: offset -4 on a 100-byte buffer lands at 96.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : static_cast<sf_count_t>(r->data->size());
    r->pos = std::clamp<sf_count_t>(base + offset, 0, static_cast<sf_count_t>(r->data->size()));
    return r->pos;
}
sf_count_t vRead(void* ptr, sf_count_t count, void* p)
{
    auto* r = static_cast<Reader*>(p);
    // Short read at the end: count is cut to the bytes left, so it returns 0 once pos reaches the
    // size.
    sf_count_t n = std::min(count, static_cast<sf_count_t>(r->data->size()) - r->pos);
    std::copy_n(r->data->begin() + r->pos, n, static_cast<unsigned char*>(ptr));
    r->pos += n;
    return n;
}
// Writes always report 0 bytes, matching the read-only open.
sf_count_t vWrite(const void*, sf_count_t, void*) { return 0; }

} // namespace

Bytes readMedia(const std::string& path)
{
    // Path relative to the working directory; a missing file leaves the stream failed and returns
    // empty Bytes.
    std::ifstream in("media/" + path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

float Decoded::peak() const
{
    float p = 0.0f;
    for (float s : samples)
        p = std::max(p, std::fabs(s));
    return p;
}

double Decoded::rms() const
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    // Averages over interleaved samples of all channels together; no samples gives 0 rather than
    // dividing by zero.
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

Decoded decodeSound(const Bytes& file)
{
    SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
    Reader reader{&file};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &reader);
    Decoded d;
    if (!sf)
        return d;
    // Decoded values as they are: no clipping or normalisation, so overshoot shows.
    sf_command(sf, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    d.sampleRate = info.samplerate;
    d.channels = info.channels;
    d.format = info.format;
    // Sized from the header's frame count, then shrunk to the frames actually read; a negative
    // count leaves it empty.
    d.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(sf, d.samples.data(), info.frames);
    d.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * info.channels);
    sf_close(sf);
    return d;
}

Picture decodePng(const Bytes& file)
{
    Picture p;
    int w = 0, h = 0, n = 0;
    // Asking for 0 components keeps the file's own channel count, which is stored in n.
    unsigned char* data = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
    if (!data)
        return p;
    p.width = w;
    p.height = h;
    p.channels = n;
    p.pixels.assign(data, data + static_cast<size_t>(w) * h * n);
    stbi_image_free(data);
    return p;
}

} // namespace mediagen::test
