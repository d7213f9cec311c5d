// Runs a fuzz target's entry point over every file of the folders given on the command line:
// the seed corpus and the kept regression inputs stay checked in every build, with or without
// libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size);

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int iRuns = 0;
    for (int i = 1; i < argc; i++)
    {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
        {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(data.data(), data.size());
            std::fprintf(stderr, "replayed %s\n", entry.path().c_str());
            iRuns++;
        }
    }
    return iRuns > 0 ? 0 : 1;
}
