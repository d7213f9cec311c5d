// The tools' command lines, on CLI11: every tool answers --help (on standard output, exit 0) and
// refuses a mistake by naming it on standard error with exit status 2.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include <cstdint>

namespace CommandLine
{

// Exit status of a bad command line.
constexpr int BAD_COMMAND_LINE = 2;

// Parses the arguments into app. Returns -1 when the tool should go on, otherwise the status to
// exit with: 0 after the help, BAD_COMMAND_LINE after a message such as
// "render: The following arguments were not expected: --bogus".
int Parse(CLI::App& app, int argc, char** argv);

// The largest side of a picture, the same for every tool. The software renderer draws up to it;
// the Direct3D renderer's depth surface grows with the back buffer (it was once fixed at 1024 x
// 1024, which limited render), and OpenGL's targets reach 16384 on the drivers the substitute
// runs on. A picture of this size takes 256 MiB a buffer, which is what keeps it from larger.
constexpr uint32_t MAX_PICTURE_SIDE = 8192;

// "--size WxH": width and height from dwMin to dwMax each, and even ones only when bEven.
CLI::Option* AddSize(CLI::App& app, uint32_t& dwWidth, uint32_t& dwHeight, uint32_t dwMin, uint32_t dwMax,
                     bool bEven = false, const std::string& note = "");

// Reads "WxH" (nothing else around it); false when it is not that shape.
bool ParseSize(const std::string& text, uint32_t& dwWidth, uint32_t& dwHeight);

} // namespace CommandLine
