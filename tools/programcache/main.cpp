// programcache SHADER_FOLDER -o CACHE_FOLDER: compiles every program the Direct3D renderer
// uses, keeping each in the cache folder, which the build ships beside the shaders.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <d3dx9.h>

#include "game/motion/d3d/renderdeviced3d.h"

namespace
{

bool Compile(const std::string& folder, const ProgramSource& program)
{
    LPD3DXBUFFER pErrors = NULL;
    const HRESULT hr = ProgramCacheD3D::Compile(folder.c_str(), program, NULL, &pErrors);
    if (pErrors != NULL)
        pErrors->Release();
    if (FAILED(hr))
        std::fprintf(stderr, "programcache: %s%s does not compile\n", folder.c_str(),
                     ProgramDescription(program).CStr());
    return SUCCEEDED(hr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[2]) != "-o")
    {
        std::fprintf(stderr, "usage: programcache SHADER_FOLDER -o CACHE_FOLDER\n");
        return 2;
    }
    // The compiler keeps what it compiles in the cache this names.
    setenv("OSTIN_PROGRAM_CACHE", argv[3], 1);
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    DWORD dwCount = 0;
    const ProgramSource* pPrograms = RenderDeviceD3D::Programs(dwCount);
    bool bAll = true;
    for (DWORD i = 0; i < dwCount; i++)
        bAll = Compile(folder, pPrograms[i]) && bAll;
    return bAll ? 0 : 1;
}
