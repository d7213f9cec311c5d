// The Direct3D renderer's programs, compiled from the shader folder on first request and kept,
// one per source file and set of defines. A program that does not compile is remembered as
// such: it is compiled once, and the caller falls back on another program every time after.
#pragma once

#include <d3d9.h>
#include <d3dx9shader.h>

#include <vector>

#include "game/utils/misc/string.h"

// Macros a program may be compiled with, each defined as 1. A program's defines are a set of
// these flags.
enum ProgramDefine
{
    DEFINE_NO_GLOW_MAP = 1 << 0,
    DEFINE_GLOW_IN_EMISSIVE_ALPHA = 1 << 1,
    DEFINE_OPAQUE_DIFFUSE = 1 << 2
};

constexpr DWORD NUM_PROGRAM_DEFINES = 3;

// One program of the shader folder: its profile, its file name without the extension (the
// profile decides it: .vsh for vertex programs, .psh for pixel programs) and its defines. The
// texture stages it samples are bits of dwStages (bit n for stage n).
struct ProgramSource
{
    const char* szProfile;
    const char* szName;
    DWORD dwDefines;
    DWORD dwStages;
};

// The macro list D3DX takes for a set of defines: each defined as 1, in flag order, ended by an
// entry with a null name.
class ProgramMacros
{
public:
    explicit ProgramMacros(DWORD dwDefines);

    const D3DXMACRO* Get() const { return m_aMacros; }

private:
    D3DXMACRO m_aMacros[NUM_PROGRAM_DEFINES + 1];
};

// "blinn1.psh", or with its defines: "blinn1.psh NO_GLOW_MAP".
String ProgramDescription(const ProgramSource& program);

class ProgramCacheD3D
{
public:
    // szFolder ends with '/'; the device is borrowed.
    ProgramCacheD3D(IDirect3DDevice9* pDevice, const char* szFolder);
    ~ProgramCacheD3D();

    ProgramCacheD3D(const ProgramCacheD3D&) = delete;
    ProgramCacheD3D& operator=(const ProgramCacheD3D&) = delete;

    // The program, compiled on its first request; null when it does not compile.
    IDirect3DVertexShader9* GetVertexShader(const ProgramSource& program);
    IDirect3DPixelShader9* GetPixelShader(const ProgramSource& program);
    // What an earlier request made, without compiling: null when there was none or it failed.
    IDirect3DVertexShader9* FindVertexShader(const ProgramSource& program) const;
    IDirect3DPixelShader9* FindPixelShader(const ProgramSource& program) const;
    // Whether the program was requested, whether or not it compiled.
    bool WasRequested(const ProgramSource& program) const;

    void ReleaseAll();

    // Compiles the program from the folder (entry point "main") as the cache does, for the
    // build, which compiles every program ahead without a device. Either output may be null.
    static HRESULT Compile(const char* szFolder, const ProgramSource& program, ID3DXBuffer** ppCode,
                           ID3DXBuffer** ppErrors);

private:
    struct Entry
    {
        String strFile;
        DWORD dwDefines;
        IDirect3DVertexShader9* pVertex;
        IDirect3DPixelShader9* pPixel;
    };

    const Entry* Find(const ProgramSource& program) const;
    const Entry& Request(const ProgramSource& program);

    IDirect3DDevice9* m_pDevice;
    String m_strFolder;
    std::vector<Entry> m_Entries;
};
