// HLSL compilation. Programs in the Shader Model 2 style are compiled to the device's own
// program form (d3d9shaderform.h), which CreateVertexShader / CreatePixelShader accept.
#pragma once

#include "d3dx9core.h"
#include "wintypes.h"

#define D3DXSHADER_DEBUG (1u << 0)
#define D3DXSHADER_SKIPVALIDATION (1u << 1)
#define D3DXSHADER_SKIPOPTIMIZATION (1u << 2)
#define D3DXSHADER_PACKMATRIX_ROWMAJOR (1u << 3)
#define D3DXSHADER_PACKMATRIX_COLUMNMAJOR (1u << 4)
#define D3DXSHADER_PARTIALPRECISION (1u << 5)

typedef struct _D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
} D3DXMACRO, *LPD3DXMACRO;

typedef enum _D3DXINCLUDE_TYPE {
  D3DXINC_LOCAL = 0,
  D3DXINC_SYSTEM = 1,
} D3DXINCLUDE_TYPE;

// Supplies the text of #include files. Open hands out the file's bytes, Close takes them back.
struct ID3DXInclude {
  virtual HRESULT Open(D3DXINCLUDE_TYPE IncludeType, LPCSTR pFileName, LPCVOID pParentData,
                       LPCVOID* ppData, UINT* pBytes) = 0;
  virtual HRESULT Close(LPCVOID pData) = 0;

 protected:
  ~ID3DXInclude() = default;
};
typedef ID3DXInclude* LPD3DXINCLUDE;

// Constant tables are not produced: the programs take their constants from fixed registers.
struct ID3DXConstantTable;
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

// Compiles the function pFunctionName of the HLSL file pSrcFile for pProfile ("vs_1_1",
// "ps_2_0", and the other vs_/ps_ profiles of models 1 to 3).
//   pDefines: optional array of macros ended by an entry with a null Name.
//   pInclude: optional include handler; without one, #include "x" is read relative to the
//             including file's folder.
//   ppShader: receives the compiled program form.
//   ppErrorMsgs: optional; receives the compiler's text (errors, or warnings on success),
//                zero-terminated, or null when the compiler had nothing to say.
//   ppConstantTable: must be null (E_NOTIMPL otherwise).
// Results: D3D_OK; D3DERR_INVALIDCALL for missing arguments or an unknown profile;
// D3DERR_NOTFOUND when the file cannot be read; E_FAIL when the source does not compile (the
// compiler's text is also written to standard error); E_NOTIMPL as above.
HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                          LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER* ppShader,
                                          LPD3DXBUFFER* ppErrorMsgs,
                                          LPD3DXCONSTANTTABLE* ppConstantTable);
