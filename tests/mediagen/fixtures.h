// Helpers shared by the media generator tests: reading generated files, decoding them.
#pragma once

#include "tools/mediagen/common/bytes.h"

#include <string>
#include <vector>

namespace mediagen::test {

// Bytes of media/<path> as the build generated it (tests run from the build root); empty when
// the file is missing.
Bytes readMedia(const std::string& path);

struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;             // libsndfile's SF_FORMAT_* of the file
    std::vector<float> samples; // interleaved
    double seconds() const { return channels ? static_cast<double>(samples.size()) / channels / sampleRate : 0.0; }
    float peak() const;
    double rms() const;
};

// Decodes any file libsndfile reads (WAV, MP3) from memory; sampleRate 0 when it cannot.
Decoded decodeSound(const Bytes& file);

struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels; // as stored: 3 or 4 bytes a pixel
};

// Any picture format stb_image reads: PNG, and the TGA copies of the textures.
Picture decodePng(const Bytes& file);

} // namespace mediagen::test
