/*
 * Compiles the shader folder's vertex and pixel programs with D3DX and keeps the resulting shader
 * objects in a list, one entry per file name and set of define bits. Request is the one path that
 * adds entries: it looks the program up, appends an empty entry, compiles through the static
 * Compile, creates the shader on the borrowed device, and leaves the entry with null shaders when
 * any step fails. The Find methods only read that list. Compile turns the define bits into a D3DX
 * macro list through ProgramMacros and reads #include files through FolderInclude. ReleaseAll,
 * also run by the destructor, releases every shader and empties the list.
 */
#include "game/motion/d3d/programcached3d.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <d3dx9.h>

#include "game/utils/system/message.h"

namespace
{

// In flag order: bit n of a set of defines names kDefineNames[n].
const char* const kDefineNames[NUM_PROGRAM_DEFINES] = {"NO_GLOW_MAP", "GLOW_IN_EMISSIVE_ALPHA", "OPAQUE_DIFFUSE"};

// Only the profile's first character decides: "vs_2_0" is a vertex program, and any other profile,
// an empty one included, counts as a pixel program.
bool IsVertexProgram(const ProgramSource& program)
{
    return program.szProfile[0] == 'v';
}

// For example, name "blinn1" with a pixel profile gives "blinn1.psh". The defines are not part of
// the file name, so Find compares them separately.
String FileOf(const ProgramSource& program)
{
    return String(program.szName) + (IsVertexProgram(program) ? ".vsh" : ".psh");
}

// The pointer is nulled after Release, so a second call on the same pointer does nothing.
template <class T>
void ReleaseObject(T*& pObject)
{
    if (pObject)
    {
        pObject->Release();
        pObject = NULL;
    }
}

// Reads a program's #include files from the shader folder and names each as written. The
// compiler's cache records the included files by name and contents: named by their path, the
// programs the build compiles from its folder would not be found by the device, which reaches
// the same folder by another path.
class FolderInclude final : public ID3DXInclude
{
public:
    explicit FolderInclude(const char* szFolder) : m_szFolder(szFolder) {}

    // The folder and the name are joined with no separator, so the folder must end with '/'. A
    // file that cannot be opened or read returns E_FAIL, which fails the compile.
    HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR pFileName, LPCVOID, LPCVOID* ppData, UINT* pBytes) override
    {
        const String path = String(m_szFolder) + pFileName;
        std::FILE* pFile = std::fopen(path.CStr(), "rb");
        if (pFile == NULL)
            return E_FAIL;
        std::string text;
        char acChunk[4096];
        for (size_t size; (size = std::fread(acChunk, 1, sizeof(acChunk), pFile)) > 0;)
            text.append(acChunk, size);
        // The read loop stops both at end of file and on an error; ferror tells the two apart.
        const bool bRead = !std::ferror(pFile);
        std::fclose(pFile);
        if (!bRead)
            return E_FAIL;
        // The copy keeps the terminating NUL, but *pBytes leaves it out. D3DX owns the buffer
        // until it hands it back to Close.
        char* pData = new char[text.size() + 1];
        std::memcpy(pData, text.c_str(), text.size() + 1);
        *ppData = pData;
        *pBytes = static_cast<UINT>(text.size());
        return S_OK;
    }
    HRESULT Close(LPCVOID pData) override
    {
        // Frees the buffer that Open allocated with new[].
        delete[] static_cast<const char*>(pData);
        return S_OK;
    }

private:
    const char* m_szFolder;
};

} // namespace

// The zero-initialised array leaves every entry after the last set bit as {NULL, NULL}, which is
// the terminator D3DX expects. With one more slot than there are defines, all three bits still
// leave a terminator. For example, dwDefines 5 (bits 0 and 2) gives {NO_GLOW_MAP, 1},
// {OPAQUE_DIFFUSE, 1}, {NULL, NULL}. Bits at or above NUM_PROGRAM_DEFINES are ignored.
ProgramMacros::ProgramMacros(DWORD dwDefines) : m_aMacros{}
{
    DWORD dwCount = 0;
    for (DWORD i = 0; i < NUM_PROGRAM_DEFINES; i++)
        if (dwDefines & (1u << i))
            m_aMacros[dwCount++] = {kDefineNames[i], "1"};
}

// dwDefines 3 gives "blinn1.psh NO_GLOW_MAP GLOW_IN_EMISSIVE_ALPHA".
String ProgramDescription(const ProgramSource& program)
{
    String description = FileOf(program);
    for (DWORD i = 0; i < NUM_PROGRAM_DEFINES; i++)
        if (program.dwDefines & (1u << i))
            description += String(" ") + kDefineNames[i];
    return description;
}

ProgramCacheD3D::ProgramCacheD3D(IDirect3DDevice9* pDevice, const char* szFolder)
    : m_pDevice(pDevice),
      m_strFolder(szFolder)
{
}

ProgramCacheD3D::~ProgramCacheD3D()
{
    ReleaseAll();
}

// After the list is cleared, the next Get call compiles the program again.
void ProgramCacheD3D::ReleaseAll()
{
    for (Entry& entry : m_Entries)
    {
        ReleaseObject(entry.pVertex);
        ReleaseObject(entry.pPixel);
    }
    m_Entries.clear();
}

// Linear search over every entry. The returned pointer points into m_Entries, so it stays valid
// only until an entry is appended.
const ProgramCacheD3D::Entry* ProgramCacheD3D::Find(const ProgramSource& program) const
{
    const String file = FileOf(program);
    for (const Entry& entry : m_Entries)
        if (entry.dwDefines == program.dwDefines && entry.strFile == file)
            return &entry;
    return NULL;
}

bool ProgramCacheD3D::WasRequested(const ProgramSource& program) const
{
    return Find(program) != NULL;
}

// Null also for an entry made by a pixel program, since such an entry leaves pVertex null.
IDirect3DVertexShader9* ProgramCacheD3D::FindVertexShader(const ProgramSource& program) const
{
    const Entry* pEntry = Find(program);
    return pEntry != NULL ? pEntry->pVertex : NULL;
}

IDirect3DPixelShader9* ProgramCacheD3D::FindPixelShader(const ProgramSource& program) const
{
    const Entry* pEntry = Find(program);
    return pEntry != NULL ? pEntry->pPixel : NULL;
}

IDirect3DVertexShader9* ProgramCacheD3D::GetVertexShader(const ProgramSource& program)
{
    return Request(program).pVertex;
}

IDirect3DPixelShader9* ProgramCacheD3D::GetPixelShader(const ProgramSource& program)
{
    return Request(program).pPixel;
}

// Uses no member, so the build can call it without a cache or device. ppErrors is passed straight
// to D3DX. When ppCode is null, the compiled code is released here.
HRESULT ProgramCacheD3D::Compile(const char* szFolder, const ProgramSource& program, ID3DXBuffer** ppCode,
                                 ID3DXBuffer** ppErrors)
{
    const String path = String(szFolder) + FileOf(program);
    const ProgramMacros macros(program.dwDefines);
    FolderInclude includes(szFolder);
    ID3DXBuffer* pCode = NULL;
    const HRESULT hret = D3DXCompileShaderFromFileA(path.CStr(), macros.Get(), &includes, "main", program.szProfile, 0,
                                                    &pCode, ppErrors, NULL);
    if (ppCode != NULL)
        *ppCode = pCode;
    else
        ReleaseObject(pCode);
    return hret;
}

// The entry is made whatever the outcome, so that a program is compiled at most once.
const ProgramCacheD3D::Entry& ProgramCacheD3D::Request(const ProgramSource& program)
{
    // A failed entry is returned as well, so a failure is never compiled again.
    if (const Entry* pFound = Find(program))
        return *pFound;
    // The entry is appended before compiling. `entry` stays valid because nothing else appends
    // until this method returns.
    m_Entries.push_back({FileOf(program), program.dwDefines, NULL, NULL});
    Entry& entry = m_Entries.back();
    const bool bVertex = IsVertexProgram(program);
    ID3DXBuffer* pCode = NULL;
    // A success that produced no code is treated as a failure.
    if (FAILED(Compile(m_strFolder.CStr(), program, &pCode, NULL)) || pCode == NULL)
    {
        ReleaseObject(pCode);
        PrintMessage(bVertex
                         ? "Motion Error: RenderDeviceD3D::CreateVertexShader() -> Error compiling D3DVertex Shader.\n"
                         : "Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error compiling Pixel Shader.\n");
        return entry;
    }
    const DWORD* pFunction = static_cast<const DWORD*>(pCode->GetBufferPointer());
    const HRESULT hret = bVertex ? m_pDevice->CreateVertexShader(pFunction, &entry.pVertex)
                                 : m_pDevice->CreatePixelShader(pFunction, &entry.pPixel);
    // The code buffer is released on both outcomes once the create call has returned.
    pCode->Release();
    if (FAILED(hret))
    {
        // Both pointers are nulled so that the entry reads as failed.
        entry.pVertex = NULL;
        entry.pPixel = NULL;
        PrintMessage(bVertex
                         ? "Motion Error: RenderDeviceD3D::CreateVertexShader() -> Error creating D3DVertex Shader.\n"
                         : "Motion Error: RenderDeviceD3D::CreatePixelShader() -> Error creating Pixel Shader.\n");
    }
    return entry;
}
