// Helpers shared by the Motion core tests: fixture paths and files written on the fly.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#ifndef MOTION_TEST_DATA
#error "MOTION_TEST_DATA must name the fixture folder"
#endif

inline std::string DataPath(const std::string& name)
{
    return std::string(MOTION_TEST_DATA) + name;
}

// Writes text to a file of that name in the test's temporary folder and returns its path.
inline std::string WriteTempFile(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
