// Helpers shared by the Motion core tests: fixture paths, files written on the fly, and the
// standard output of a call (where the engine prints its messages).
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

// Runs fn and returns what it printed on standard output.
template <typename Fn>
std::string StdoutOf(Fn&& fn)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
