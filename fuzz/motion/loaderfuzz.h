// Shared by the two loader fuzz targets: the fuzz input is written to a file of the loader's
// extension (the loaders read files by name), and read with a render device of the tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "game/utils/system/dx/applicationd3d.h"
#include "tests/support/messages.h"
#include "tests/support/nulldevice.h"

// A file of this process's own, so that parallel fuzz jobs do not read each other's inputs.
inline std::string WriteFuzzInput(const uint8_t* pData, size_t size, const char* szExtension)
{
    const std::string path = "/tmp/motion-fuzz-" + std::to_string(getpid()) + szExtension;
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == NULL)
        return "";
    std::fwrite(pData, 1, size, pFile);
    std::fclose(pFile);
    return path;
}
