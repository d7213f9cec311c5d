/*
 * Turns CLI11's parse outcome into the tools' exit convention. Parse prints the help or the error
 * and returns the status. AddSize registers a --size option whose callback reads the text with
 * ParseSize and checks its range. When the check fails it throws a ValidationError, which Parse
 * reports as a bad command line.
 */
#include "tools/common/commandline.h"

#include <cstdio>

namespace CommandLine
{

int Parse(CLI::App& app, int argc, char** argv)
{
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    }
    catch (const CLI::ParseError& error)
    {
        // A missing argument is reported after the words nobody took: those are the mistake
        // to name when there is one ("render --bogus" names --bogus, not the missing model).
        std::string message = error.what();
        // remaining() holds the words the parser did not take. The first one that looks like an
        // option, and is longer than a lone "-", is named instead of CLI11's message.
        for (const std::string& word : app.remaining())
            if (word.size() > 1 && word[0] == '-')
            {
                message = "unknown option " + word;
                break;
            }
        std::fprintf(stderr, "%s: %s\nRun with --help for the options.\n", app.get_name().c_str(), message.c_str());
        return BAD_COMMAND_LINE;
    }
    return -1;
}

bool ParseSize(const std::string& text, uint32_t& dwWidth, uint32_t& dwHeight)
{
    unsigned width = 0, height = 0;
    char extra = 0;
    // A character after the height makes sscanf return 3, so "640x480abc" fails. %u would also
    // accept leading spaces and a minus sign, which the find_first_of check refuses, for example
    // "640x-480".
    if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &extra) != 2 ||
        text.find_first_of("+- ") != std::string::npos)
        return false;
    dwWidth = width;
    dwHeight = height;
    return true;
}

CLI::Option* AddSize(CLI::App& app, uint32_t& dwWidth, uint32_t& dwHeight, uint32_t dwMin, uint32_t dwMax, bool bEven,
                     const std::string& note)
{
    // With 16, 8192 and bEven this reads "an even WxH from 16x16 to 8192x8192".
    const std::string range = std::string(bEven ? "an even " : "") + "WxH from " + std::to_string(dwMin) + "x" +
                              std::to_string(dwMin) + " to " + std::to_string(dwMax) + "x" + std::to_string(dwMax);
    // The targets are captured by reference, so they must outlive the parse. They are written only
    // after every check passes, so a refused value leaves them as they were.
    auto set = [&dwWidth, &dwHeight, dwMin, dwMax, bEven, range](const std::string& text) {
        uint32_t w = 0, h = 0;
        const bool bInRange = ParseSize(text, w, h) && w >= dwMin && h >= dwMin && w <= dwMax && h <= dwMax;
        if (!bInRange || (bEven && (w % 2 != 0 || h % 2 != 0)))
            throw CLI::ValidationError("--size", "wants " + range + ", not \"" + text + "\"");
        dwWidth = w;
        dwHeight = h;
    };
    // The default shown in the help is whatever the targets hold when the option is added.
    const std::string current = std::to_string(dwWidth) + "x" + std::to_string(dwHeight);
    return app
        .add_option_function<std::string>("--size", set, "picture size, " + range + " (default " + current + ")" + note)
        ->type_name("WxH");
}

} // namespace CommandLine
