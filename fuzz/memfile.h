// The loaders under fuzzing take file names: each input is written to one anonymous in-memory
// file, reached by its /proc path, so nothing touches the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class MemoryFile
{
public:
    MemoryFile() : m_fd(memfd_create("fuzz-input", 0))
    {
        if (m_fd < 0)
        {
            std::perror("memfd_create");
            std::abort();
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }

    // Replaces the file's contents with the input; returns its path.
    const char* Hold(const uint8_t* pData, size_t size)
    {
        if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, pData, size, 0) != static_cast<ssize_t>(size))
        {
            std::perror("memory file");
            std::abort();
        }
        return m_path.c_str();
    }

private:
    int m_fd;
    std::string m_path;
};
