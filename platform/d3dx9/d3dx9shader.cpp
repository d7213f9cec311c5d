// D3DXCompileShaderFromFileA over the glslang / SPIRV-Cross compiler.
#include "d3dx9shader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "d3d9.h"
#include "d3dxbuffer.h"
#include "hlslcclient.h"
#include "programcache.h"

namespace {

using d3dx9::IncludedFile;

// "vs" or "ps", as the compiler names the stages.
std::optional<std::string> StageOfProfile(const std::string& profile) {
  // Matching is exact and case-sensitive against the listed profiles: "ps_2_0" gives "ps", while
  // "PS_2_0" or "vs_4_0" give nothing, and the caller then fails with D3DERR_INVALIDCALL.
  static const char* const kVertex[] = {"vs_1_1",  "vs_2_0", "vs_2_a",
                                        "vs_2_sw", "vs_3_0", "vs_3_sw"};
  static const char* const kPixel[] = {"ps_1_1", "ps_1_2", "ps_1_3",  "ps_1_4", "ps_2_0",
                                       "ps_2_a", "ps_2_b", "ps_2_sw", "ps_3_0", "ps_3_sw"};
  for (const char* name : kVertex)
    if (profile == name) return "vs";
  for (const char* name : kPixel)
    if (profile == name) return "ps";
  return std::nullopt;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  // The whole file is read as bytes. An empty file gives an empty string, not nothing; only a
  // failed open or a read error gives nothing.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

std::string Preamble(const D3DXMACRO* pDefines, DWORD Flags) {
  std::string preamble;
  if (Flags & D3DXSHADER_PACKMATRIX_ROWMAJOR) preamble += "#pragma pack_matrix(row_major)\n";
  if (Flags & D3DXSHADER_PACKMATRIX_COLUMNMAJOR) preamble += "#pragma pack_matrix(column_major)\n";
  // The defines array ends at the first entry with a null Name, and a null pDefines gives no
  // defines. A null Definition gives an empty body: {"FOO", nullptr} becomes "#define FOO \n".
  for (const D3DXMACRO* macro = pDefines; macro != nullptr && macro->Name != nullptr; ++macro)
    preamble += std::string("#define ") + macro->Name + " " +
                (macro->Definition ? macro->Definition : "") + "\n";
  return preamble;
}

// Without an include handler, an included file is read relative to the including file.
d3dx9::IncludeHandler FileIncludes() {
  return [](const std::string& header, const std::string& includer,
            bool) -> std::optional<IncludedFile> {
    // For includer "shaders/a.fx" and header "common.h", this reads "shaders/common.h". The
    // resolved path is returned as the name, so a nested include resolves relative to the file
    // that included it.
    std::filesystem::path path = std::filesystem::path(includer).parent_path() / header;
    std::optional<std::string> text = ReadFile(path);
    if (!text) return std::nullopt;
    return IncludedFile{path.string(), std::move(*text)};
  };
}

d3dx9::IncludeHandler HandlerIncludes(ID3DXInclude* pInclude) {
  return [pInclude](const std::string& header, const std::string&,
                    bool local) -> std::optional<IncludedFile> {
    LPCVOID data = nullptr;
    UINT bytes = 0;
    D3DXINCLUDE_TYPE type = local ? D3DXINC_LOCAL : D3DXINC_SYSTEM;
    // The include type follows local; the parent data passed to Open is always null, and the
    // includer's name is not used.
    if (FAILED(pInclude->Open(type, header.c_str(), nullptr, &data, &bytes))) return std::nullopt;
    // The text is copied out before Close, which receives the same data pointer.
    IncludedFile file{header, std::string(static_cast<const char*>(data), bytes)};
    pInclude->Close(data);
    return file;
  };
}

// The compiler's text, zero-terminated as D3DX hands it out; null when there is none.
LPD3DXBUFFER MessageBuffer(const std::string& log) {
  // An empty log yields a null buffer, so callers see no message object at all. Otherwise the
  // trailing zero is counted in the buffer size.
  if (log.empty()) return nullptr;
  std::vector<uint8_t> bytes(log.begin(), log.end());
  bytes.push_back(0);
  return d3dx9::NewBuffer(std::move(bytes));
}

HRESULT Fail(HRESULT result, const std::string& log, LPD3DXBUFFER* ppErrorMsgs) {
  // Every failure is also written to stderr, whether or not the caller asked for the message
  // buffer.
  std::fputs(log.c_str(), stderr);
  if (ppErrorMsgs != nullptr) *ppErrorMsgs = MessageBuffer(log);
  return result;
}

// A program compiled before is taken from the cache; anything else is compiled in the helper
// process and kept for next time.
d3dx9::CompileResult CompileOrFind(const d3dx9::ShaderJob& job, d3dx9::IncludeLog& includes) {
  // The same IncludeLog goes to the cache lookup, the compile and the store.
  const std::string key = d3dx9::ProgramKey(job);
  if (std::optional<d3dx9::CompileResult> found = d3dx9::FindCompiled(job, key, includes))
    return *found;
  d3dx9::CompileResult result = d3dx9::CompileInHelper(job, includes);
  // KeepCompiled receives the result whether or not the compile succeeded.
  d3dx9::KeepCompiled(job, key, includes, result);
  return result;
}

HRESULT Compile(LPCSTR pSrcFile, const D3DXMACRO* pDefines, LPD3DXINCLUDE pInclude,
                LPCSTR pFunctionName, const std::string& stage, DWORD Flags, LPD3DXBUFFER* ppShader,
                LPD3DXBUFFER* ppErrorMsgs) {
  std::optional<std::string> text = ReadFile(pSrcFile);
  if (!text)
    return Fail(D3DERR_NOTFOUND, std::string(pSrcFile) + ": cannot read the file\n", ppErrorMsgs);

  d3dx9::ShaderJob job;
  job.text = std::move(*text);
  job.name = pSrcFile;
  job.preamble = Preamble(pDefines, Flags);
  job.entry = pFunctionName;
  job.stage = stage;
  // A caller's ID3DXInclude takes precedence; without one, includes are read from disk.
  d3dx9::IncludeLog includes(pInclude != nullptr ? HandlerIncludes(pInclude) : FileIncludes(),
                             job.name);

  d3dx9::CompileResult result = CompileOrFind(job, includes);
  // On failure *ppShader stays null, as the entry point set it.
  if (!result.compiled) return Fail(E_FAIL, result.log, ppErrorMsgs);

  *ppShader = d3dx9::NewBuffer(std::move(result.program));
  // A successful compile still hands back its log, so warnings reach the caller.
  if (ppErrorMsgs != nullptr) *ppErrorMsgs = MessageBuffer(result.log);
  return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                          LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                                          LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable) {
  // Outputs are cleared first, so every early return leaves them null.
  if (ppShader != nullptr) *ppShader = nullptr;
  if (ppErrorMsgs != nullptr) *ppErrorMsgs = nullptr;
  // A constant table is not produced, and asking for one fails with E_NOTIMPL before any argument
  // is checked.
  if (ppConstantTable != nullptr) {
    *ppConstantTable = nullptr;
    return E_NOTIMPL;
  }
  if (pSrcFile == nullptr || pFunctionName == nullptr || pProfile == nullptr || ppShader == nullptr)
    return D3DERR_INVALIDCALL;
  std::optional<std::string> stage = StageOfProfile(pProfile);
  if (!stage)
    return Fail(D3DERR_INVALIDCALL,
                std::string(pSrcFile) + ": unknown profile '" + pProfile + "'\n", ppErrorMsgs);
  // A std::bad_alloc from any string or buffer allocation below becomes E_OUTOFMEMORY; other
  // exceptions are not caught here.
  try {
    return Compile(pSrcFile, pDefines, pInclude, pFunctionName, *stage, Flags, ppShader,
                   ppErrorMsgs);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
