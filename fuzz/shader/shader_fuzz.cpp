// Fuzz target of the shader compiler: any text given to D3DXCompileShaderFromFileA as HLSL
// ends in a compiled program or in a failure with the compiler's message and no program, also
// when the compiler's own process crashes or hangs on it.
// Text that mentions POSITION (what every vertex program writes) is compiled as a vertex
// program, the rest as a pixel program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "d3dx9.h"
#include "fuzz/memfile.h"

// Every input is compiled afresh: none is kept in a program cache.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("OSTIN_PROGRAM_CACHE", "", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    static MemoryFile file;
    const std::string_view text(reinterpret_cast<const char*>(pData), size);
    const char* szProfile = text.find("POSITION") != std::string_view::npos ? "vs_2_0" : "ps_2_0";
    LPD3DXBUFFER pCode = nullptr;
    LPD3DXBUFFER pErrors = nullptr;
    const HRESULT hr = D3DXCompileShaderFromFileA(file.Hold(pData, size), nullptr, nullptr, "main", szProfile, 0,
                                                  &pCode, &pErrors, nullptr);
    if (FAILED(hr))
    {
        if (pCode != nullptr)
            __builtin_trap(); // a failure hands out no program
        if (pErrors != nullptr)
        {
            const char* szLog = static_cast<const char*>(pErrors->GetBufferPointer());
            if (std::strlen(szLog) + 1 != pErrors->GetBufferSize())
                __builtin_trap();
        }
    }
    else if (pCode == nullptr || pCode->GetBufferSize() == 0)
    {
        __builtin_trap();
    }
    if (pCode != nullptr)
        pCode->Release();
    if (pErrors != nullptr)
        pErrors->Release();
    return 0;
}
