// Everything the generator writes under media/: each entry is a path relative to the media
// folder and the function that makes its bytes. Entries are independent of each other, so they
// can be made in any order or in parallel and still give the same files.
#pragma once

#include "tools/mediagen/common/bytes.h"

#include <functional>
#include <string>
#include <vector>

namespace mediagen {

struct MediaFile {
    std::string path; // e.g. "music/chip.it"
    std::function<Bytes()> make;
};

std::vector<MediaFile> soundFiles();
std::vector<MediaFile> pictureFiles();
// All of the above, in a fixed order.
std::vector<MediaFile> catalog();

} // namespace mediagen
