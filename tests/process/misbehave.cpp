// A child for the tests of running helpers in a process of their own: it behaves as its
// argument says, as an outside library inside a helper might.
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "childprocess.h"

namespace
{

// Deeper than any stack limit allows.
int Recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth < (1 << 30) ? Recurse(depth + 1) + frame[0] : 0;
}

} // namespace

int main(int argc, char** argv)
{
    process::ExitWhenOutOfMemory();
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "echo")
    {
        std::string line;
        while (std::getline(std::cin, line))
            std::cout << line << "\n" << std::flush;
        return 0;
    }
    if (what == "exit")
        return std::stoi(argv[2]);
    if (what == "crash")
    {
        // No handler, as in a program built without a sanitizer.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (what == "stack")
        return Recurse(0);
    if (what == "hang")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (what == "memory")
    {
        // Address space taken without touching it: the limit is met at once.
        std::vector<std::unique_ptr<char[]>> blocks;
        for (;;)
            blocks.emplace_back(new char[64 << 20]);
    }
    if (what == "talk")
    {
        std::cout << "to output\n" << std::flush;
        std::cerr << "to errors\n" << std::flush;
        return 0;
    }
    return 2;
}
