/*
 * Turns a stereo Track into MP3 or WAV file bytes entirely in memory. MemoryFile gives libsndfile
 * a seekable byte vector, and encode opens it for writing. For MP3 it sets constant-bit-rate
 * options, then writes clamped, interleaved frames. It closes the file before taking the vector,
 * and throws if libsndfile fails to open, write every frame or close. encodeMp3 and encodeWav
 * differ only in the format flags and whether the MP3 options are set.
 */
#include "tools/mediagen/audio/encode.h"

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>

namespace mediagen::audio {
namespace {

// libsndfile's virtual I/O over a growing byte vector, so files are built in memory and the
// caller decides where (and whether) they are written.
struct MemoryFile {
    Bytes data;
    sf_count_t pos = 0;

    static sf_count_t length(void* self) { return static_cast<sf_count_t>(cast(self).data.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        MemoryFile& f = cast(self);
        // whence picks the base (start, current position or end). A seek that would land before
        // byte 0 stops at 0, while a seek past the end is allowed.
        sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : static_cast<sf_count_t>(f.data.size());
        f.pos = std::max<sf_count_t>(0, base + offset);
        return f.pos;
    }
    static sf_count_t read(void* ptr, sf_count_t count, void* self)
    {
        MemoryFile& f = cast(self);
        // Only the bytes between pos and the end are copied, so a read at or past the end returns
        // 0 rather than touching memory outside the vector.
        sf_count_t n = std::clamp<sf_count_t>(static_cast<sf_count_t>(f.data.size()) - f.pos, 0, count);
        std::copy_n(f.data.begin() + f.pos, n, static_cast<uint8_t*>(ptr));
        f.pos += n;
        return n;
    }
    static sf_count_t write(const void* ptr, sf_count_t count, void* self)
    {
        MemoryFile& f = cast(self);
        // Writing past the end grows the vector first. If an earlier seek left a gap, resize fills
        // it with zero bytes.
        if (f.pos + count > static_cast<sf_count_t>(f.data.size()))
            f.data.resize(static_cast<size_t>(f.pos + count));
        std::copy_n(static_cast<const uint8_t*>(ptr), count, f.data.begin() + f.pos);
        f.pos += count;
        return count;
    }
    static sf_count_t tell(void* self) { return cast(self).pos; }
    static MemoryFile& cast(void* self) { return *static_cast<MemoryFile*>(self); }
};

Bytes encode(const Track& track, int format, bool mp3)
{
    // The callbacks go in the struct's field order: file length, seek, read, write, tell.
    SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write, MemoryFile::tell};
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf)
        throw std::runtime_error(std::string("libsndfile cannot write: ") + sf_strerror(nullptr));
    if (mp3) {
        // Constant bit rate; libsndfile maps compression level 0.5 to 160 kbit/s.
        int mode = SF_BITRATE_MODE_CONSTANT;
        double level = 0.5;
        sf_command(sf, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Frames are stored left then right, so a track of N frames becomes 2N floats and is written
    // as N frames below.
    std::vector<float> interleaved(track.size() * 2);
    for (size_t i = 0; i < track.size(); ++i) {
        // Clamping keeps every sample inside the ±1.0 full scale that the float-to-PCM and MP3
        // conversions take as their limits.
        interleaved[2 * i] = std::clamp(track.l[i], -1.0f, 1.0f);
        interleaved[2 * i + 1] = std::clamp(track.r[i], -1.0f, 1.0f);
    }
    sf_count_t written = sf_writef_float(sf, interleaved.data(), static_cast<sf_count_t>(track.size()));
    // The file is closed before its bytes are returned so libsndfile can finish writing it. A
    // close error counts as a failure just like a short write.
    int closeErr = sf_close(sf);
    if (written != static_cast<sf_count_t>(track.size()) || closeErr != 0)
        throw std::runtime_error("libsndfile did not write every frame");
    return std::move(file.data);
}

} // namespace

Bytes encodeMp3(const Track& track) { return encode(track, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true); }

Bytes encodeWav(const Track& track) { return encode(track, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false); }

} // namespace mediagen::audio
