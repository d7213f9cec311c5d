// Fuzz target of the model import: Assimp's readers and our conversion of what they read.
//
// An input is a model file with its format in front: the extension on the first line ("ply\n",
// "x\n", ...), then the file's bytes; a mutated first line tries the bytes on another reader.
//
// Assimp's readers crash and loop for ever on damaged files (tests/motionconv/damaged/), which is
// why the tools never run them in their own process. So two ways to run:
//   - by default, in this process (ReadFileFromMemory through our conversion), to explore: the
//     fuzzer sees our conversion's coverage, and stops at the first crash or hang, Assimp's
//     included (-fork=N -ignore_crashes=1 -ignore_timeouts=1 goes on past them);
//   - with --in-child (libFuzzer passes flags starting with "--" on), each input is written to a
//     file and converted by the real converter in a process of its own, as the tools convert a
//     user's file (ForeignConverter::Convert). This process must outlive whatever the converter
//     does and always come away with a converted model or a one-line reason. The fixed-count
//     test runs this way, over the corpus and the inputs kept because they crash or hang Assimp.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tools/common/foreignmodel.h"
#include "tools/common/scratchfolder.h"
#include "tools/motionconv/convmodel.h"
#include "tools/motionconv/importer.h"

namespace
{

namespace fs = std::filesystem;

bool g_bInChild = false;
std::unique_ptr<ScratchFolder> g_pFolder;

struct Input
{
    std::string extension; // letters and digits, lower case; empty: none
    const uint8_t* pData;
    size_t size;
};

Input Split(const uint8_t* pData, size_t size)
{
    const uint8_t* pEnd = static_cast<const uint8_t*>(std::memchr(pData, '\n', size < 9 ? size : 9));
    if (pEnd == nullptr)
        return {"", pData, size};
    Input input{"", pEnd + 1, size - static_cast<size_t>(pEnd + 1 - pData)};
    for (const uint8_t* p = pData; p < pEnd; p++)
        if (std::isalnum(*p))
            input.extension += static_cast<char>(std::tolower(*p));
    return input;
}

bool OneLine(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

void InProcess(const Input& input)
{
    Conv::ImportResult result;
    std::string error;
    if (Conv::ImportMemory(input.pData, input.size, input.extension, {}, result, error))
    {
        // The writer refuses names it cannot write by throwing; the conversion makes every name
        // writable, so a throw here ends the run as the finding it is.
        Conv::WriteModel(result.model);
        if (result.bAnimated)
            Conv::WriteAnimation(result.animation);
    }
    else if (error.empty())
        __builtin_trap();
}

void InChild(const Input& input)
{
    const fs::path in = g_pFolder->Path() / "in", out = g_pFolder->Path() / "out";
    std::error_code error;
    fs::remove_all(in, error);
    fs::remove_all(out, error);
    fs::create_directory(in);
    fs::create_directory(out);
    const fs::path file = in / (input.extension.empty() ? "input" : "input." + input.extension);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(input.pData), input.size);
    const std::string model = (out / "input.mm").string(), animation = (out / "input.ma").string();
    const ForeignConverter::Result result =
        ForeignConverter::Convert(file.string(), model, animation, (out / "report.txt").string());
    for (const std::string& warning : result.warnings)
        if (!OneLine(warning))
            __builtin_trap();
    if (result.status != ForeignConverter::Result::Status::Written)
    {
        if (result.reason.empty() || !OneLine(result.reason))
            __builtin_trap();
        return;
    }
    if (fs::file_size(model, error) == 0 || (result.bAnimation && !fs::exists(animation, error)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    for (int i = 1; i < *pArgc; i++)
        g_bInChild = g_bInChild || std::strcmp((*pArgv)[i], "--in-child") == 0;
    if (!g_bInChild)
        return 0;
    std::string error;
    g_pFolder = ScratchFolder::Make("import_fuzz", error);
    if (!g_pFolder)
    {
        std::fprintf(stderr, "import_fuzz: no scratch folder: %s\n", error.c_str());
        std::exit(1);
    }
    if (ForeignConverter::Program().empty())
    {
        std::fprintf(stderr, "import_fuzz: no converter (tools/motionconv/motionconv) in this build\n");
        std::exit(1);
    }
    // Leaks the readers leave on their way out are not this target's business, and would make
    // a clean refusal end with another exit code; nobody reads the stacks of the converter's
    // crashes. (The converter's memory limits under a sanitizer are the tools' own.)
    std::string options = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    options += std::string(options.empty() ? "" : ":") + "detect_leaks=0:symbolize=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    const Input input = Split(pData, size);
    if (g_bInChild)
        InChild(input);
    else
        InProcess(input);
    return 0;
}
