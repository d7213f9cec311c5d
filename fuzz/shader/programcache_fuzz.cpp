// Fuzz target of the program cache's entry reader: any bytes in a cache file are either a sound
// entry of the program asked for, with its program, or no entry at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3dx9/programcache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(pData), size);
    d3dx9::ShaderJob job{"fuzz.psh", "float4 main() : COLOR0 { return 1; }\n", "main", "ps", ""};
    const std::string key = d3dx9::ProgramKey(job);
    d3dx9::IncludeLog includes(
        [](const std::string& header, const std::string&, bool) -> std::optional<d3dx9::IncludedFile> {
            if (header == "missing.h")
                return std::nullopt;
            return d3dx9::IncludedFile{header, "#define X 1\n"};
        },
        job.name);
    const std::optional<d3dx9::CompileResult> result = d3dx9::DecodeEntry(bytes, job, key, includes);
    // A sound entry reads back as the bytes it was read from.
    if (result && d3dx9::EncodeEntry(job, key, includes, *result) != bytes)
        __builtin_trap();
    return 0;
}
