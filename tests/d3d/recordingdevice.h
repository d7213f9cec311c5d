// A Direct3D device that forwards every call to a real one and records the calls that change
// drawing state, set constants (with their values) or draw, in order, as text lines: what the
// order tests read.
// The forwarding methods follow the interface declaration one to one.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "d3d9.h"

// Wraps a real device without taking a reference to it, because the constructor does not call
// AddRef and there is no destructor that calls Release. Each recorded call writes its log line
// before it forwards the call, so the line is there even when the real device then fails. Calls
// that create objects, read state back, set transforms or materials, or draw from user memory are
// forwarded without a line.
class RecordingDevice : public IDirect3DDevice9
{
public:
    // The real device must outlive this wrapper. Every forwarded call dereferences it with no null
    // check.
    explicit RecordingDevice(IDirect3DDevice9* pReal) : m_pReal(pReal) {}

    // Objects printed by name instead of as "object".
    void Name(const void* p, const std::string& name) { m_Names[p] = name; }
    // Holds one line per recorded call, in the order the calls were made. A line is the call's
    // name followed by each argument's text, separated by single spaces. Constant setters also
    // have " =" and their floats added to the end of that same line.
    std::vector<std::string> m_Log;

    // COM identity and reference counts belong to the real device. QueryInterface hands out the
    // real device's interfaces, so later calls through them bypass the log.
    HRESULT WINAPI QueryInterface(REFIID riid, void** ppvObj) override { return m_pReal->QueryInterface(riid, ppvObj); }
    ULONG WINAPI AddRef() override { return m_pReal->AddRef(); }
    // Returns the real device's count. If that count reaches zero, the real device is gone while
    // the wrapper still points at it.
    ULONG WINAPI Release() override { return m_pReal->Release(); }
    HRESULT WINAPI TestCooperativeLevel() override { return m_pReal->TestCooperativeLevel(); }
    HRESULT WINAPI GetDirect3D(IDirect3D9** ppD3D9) override { return m_pReal->GetDirect3D(ppD3D9); }
    HRESULT WINAPI GetDeviceCaps(D3DCAPS9* pCaps) override { return m_pReal->GetDeviceCaps(pCaps); }
    HRESULT WINAPI Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override
    {
        // Reset is not logged. State that a reset drops does not show up in the log.
        return m_pReal->Reset(pPresentationParameters);
    }
    HRESULT WINAPI Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                           const void* pDirtyRegion) override
    {
        return m_pReal->Present(pSourceRect, pDestRect, hDestWindowOverride, pDirtyRegion);
    }
    HRESULT WINAPI GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                 IDirect3DSurface9** ppBackBuffer) override
    {
        return m_pReal->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT WINAPI CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                 IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override
    {
        return m_pReal->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    }
    HRESULT WINAPI CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                      IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override
    {
        return m_pReal->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    }
    HRESULT WINAPI CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                     IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override
    {
        return m_pReal->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    }
    HRESULT WINAPI CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                                      HANDLE* pSharedHandle) override
    {
        return m_pReal->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface,
                                           pSharedHandle);
    }
    HRESULT WINAPI CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                             DWORD MultisampleQuality, BOOL Discard, IDirect3DSurface9** ppSurface,
                                             HANDLE* pSharedHandle) override
    {
        return m_pReal->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard,
                                                  ppSurface, pSharedHandle);
    }
    HRESULT WINAPI UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                 IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override
    {
        return m_pReal->UpdateSurface(pSourceSurface, pSourceRect, pDestinationSurface, pDestPoint);
    }
    HRESULT WINAPI UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                 IDirect3DBaseTexture9* pDestinationTexture) override
    {
        return m_pReal->UpdateTexture(pSourceTexture, pDestinationTexture);
    }
    HRESULT WINAPI GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override
    {
        return m_pReal->GetRenderTargetData(pRenderTarget, pDestSurface);
    }
    HRESULT WINAPI StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                               IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                               D3DTEXTUREFILTERTYPE Filter) override
    {
        // The surfaces print as their given names or "object". The RECT pointers have no overload
        // of their own, so they take the const void* one and print "null" or "object". The filter
        // enum prints as its integer value.
        Record("StretchRect", pSourceSurface, pSourceRect, pDestSurface, pDestRect, Filter);
        return m_pReal->StretchRect(pSourceSurface, pSourceRect, pDestSurface, pDestRect, Filter);
    }
    HRESULT WINAPI ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override
    {
        // A D3DCOLOR is a DWORD, so it prints in decimal through the template. For example,
        // 0xFF00FF00 logs as 4278255360.
        Record("ColorFill", pSurface, pRect, color);
        return m_pReal->ColorFill(pSurface, pRect, color);
    }
    HRESULT WINAPI CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                               IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override
    {
        return m_pReal->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    }
    HRESULT WINAPI SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override
    {
        // A line reads, for example, "SetRenderTarget 0 null", or the surface's name in place of
        // null if Name was called for it.
        Record("SetRenderTarget", RenderTargetIndex, pRenderTarget);
        return m_pReal->SetRenderTarget(RenderTargetIndex, pRenderTarget);
    }
    HRESULT WINAPI GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override
    {
        return m_pReal->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT WINAPI SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override
    {
        Record("SetDepthStencilSurface", pNewZStencil);
        return m_pReal->SetDepthStencilSurface(pNewZStencil);
    }
    HRESULT WINAPI GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override
    {
        return m_pReal->GetDepthStencilSurface(ppZStencilSurface);
    }
    HRESULT WINAPI BeginScene() override
    {
        // The line has the name alone, because Record was given no arguments.
        Record("BeginScene");
        return m_pReal->BeginScene();
    }
    HRESULT WINAPI EndScene() override
    {
        Record("EndScene");
        return m_pReal->EndScene();
    }
    HRESULT WINAPI Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                         DWORD Stencil) override
    {
        // The D3DRECT pointer prints as "null" or "object" and the rectangles are not listed. Z
        // goes through the float overload, so 1.0f logs as "1".
        Record("Clear", Count, pRects, Flags, Color, Z, Stencil);
        return m_pReal->Clear(Count, pRects, Flags, Color, Z, Stencil);
    }
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override
    {
        // Transforms are not logged, so fixed-function matrix changes never appear in the order
        // tests.
        return m_pReal->SetTransform(State, pMatrix);
    }
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override
    {
        return m_pReal->GetTransform(State, pMatrix);
    }
    HRESULT WINAPI SetViewport(const D3DVIEWPORT9* pViewport) override
    {
        // Only the viewport's size is written, for example "SetViewport 640x480". Viewports that
        // differ only in X, Y, MinZ or MaxZ give identical lines.
        Record("SetViewport", pViewport);
        return m_pReal->SetViewport(pViewport);
    }
    HRESULT WINAPI GetViewport(D3DVIEWPORT9* pViewport) override { return m_pReal->GetViewport(pViewport); }
    HRESULT WINAPI SetMaterial(const D3DMATERIAL9* pMaterial) override { return m_pReal->SetMaterial(pMaterial); }
    HRESULT WINAPI GetMaterial(D3DMATERIAL9* pMaterial) override { return m_pReal->GetMaterial(pMaterial); }
    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override
    {
        // The state and the value both print as integers, so tests compare enum values rather than
        // names.
        Record("SetRenderState", State, Value);
        return m_pReal->SetRenderState(State, Value);
    }
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override
    {
        return m_pReal->GetRenderState(State, pValue);
    }
    HRESULT WINAPI GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override
    {
        return m_pReal->GetTexture(Stage, ppTexture);
    }
    HRESULT WINAPI SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override
    {
        // A texture prints by its name if it has one, "object" otherwise, and "null" when the
        // stage is being unbound.
        Record("SetTexture", Stage, pTexture);
        return m_pReal->SetTexture(Stage, pTexture);
    }
    HRESULT WINAPI GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override
    {
        return m_pReal->GetTextureStageState(Stage, Type, pValue);
    }
    HRESULT WINAPI SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override
    {
        // Stage, type and value each print as decimal integers through the template overload.
        Record("SetTextureStageState", Stage, Type, Value);
        return m_pReal->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT WINAPI GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override
    {
        return m_pReal->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT WINAPI SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override
    {
        // Logged in the same shape as texture stage states: the sampler index, the type as an
        // integer, then the value.
        Record("SetSamplerState", Sampler, Type, Value);
        return m_pReal->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override
    {
        // The primitive type prints as its enum value, followed by the start vertex and the count.
        Record("DrawPrimitive", PrimitiveType, StartVertex, PrimitiveCount);
        return m_pReal->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                        UINT NumVertices, UINT startIndex, UINT primCount) override
    {
        // BaseVertexIndex is signed. Casting it to long long in Text keeps a negative base
        // printing with its minus sign.
        Record("DrawIndexedPrimitive", PrimitiveType, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex,
               primCount);
        return m_pReal->DrawIndexedPrimitive(PrimitiveType, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex,
                                             primCount);
    }
    HRESULT WINAPI DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override
    {
        // This draw is not logged, so the log shows only DrawPrimitive and DrawIndexedPrimitive
        // draws.
        return m_pReal->DrawPrimitiveUP(PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride);
    }
    HRESULT WINAPI CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                           IDirect3DVertexDeclaration9** ppDecl) override
    {
        return m_pReal->CreateVertexDeclaration(pVertexElements, ppDecl);
    }
    HRESULT WINAPI SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override
    {
        // A declaration prints as its name, "object" or "null", so tests can only tell
        // declarations apart if they were named.
        Record("SetVertexDeclaration", pDecl);
        return m_pReal->SetVertexDeclaration(pDecl);
    }
    HRESULT WINAPI GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override
    {
        return m_pReal->GetVertexDeclaration(ppDecl);
    }
    HRESULT WINAPI SetFVF(DWORD FVF) override
    {
        // The FVF flags print as one decimal number.
        Record("SetFVF", FVF);
        return m_pReal->SetFVF(FVF);
    }
    HRESULT WINAPI GetFVF(DWORD* pFVF) override { return m_pReal->GetFVF(pFVF); }
    HRESULT WINAPI CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override
    {
        return m_pReal->CreateVertexShader(pFunction, ppShader);
    }
    HRESULT WINAPI SetVertexShader(IDirect3DVertexShader9* pShader) override
    {
        // Which shader is bound is only readable if the test named it. Otherwise it prints as
        // "object".
        Record("SetVertexShader", pShader);
        return m_pReal->SetVertexShader(pShader);
    }
    HRESULT WINAPI GetVertexShader(IDirect3DVertexShader9** ppShader) override
    {
        return m_pReal->GetVertexShader(ppShader);
    }
    HRESULT WINAPI SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override
    {
        // Record has to run first, because AppendValues adds to m_Log.back(), which is the line
        // just pushed. The data pointer prints as "values". For example, register 0 with one
        // vector {2, 4, 0.5, 1} logs as "SetVertexShaderConstantF 0 values 1 = 2 4 0.5 1".
        Record("SetVertexShaderConstantF", StartRegister, pConstantData, Vector4fCount);
        AppendValues(pConstantData, Vector4fCount);
        return m_pReal->SetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT WINAPI GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override
    {
        return m_pReal->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT WINAPI SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                                   UINT Stride) override
    {
        // The buffer prints by name, followed by the offset and stride in bytes.
        Record("SetStreamSource", StreamNumber, pStreamData, OffsetInBytes, Stride);
        return m_pReal->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride);
    }
    HRESULT WINAPI GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                                   UINT* pStride) override
    {
        return m_pReal->GetStreamSource(StreamNumber, ppStreamData, pOffsetInBytes, pStride);
    }
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* pIndexData) override
    {
        // Like SetStreamSource, an unnamed index buffer prints as "object".
        Record("SetIndices", pIndexData);
        return m_pReal->SetIndices(pIndexData);
    }
    HRESULT WINAPI GetIndices(IDirect3DIndexBuffer9** ppIndexData) override { return m_pReal->GetIndices(ppIndexData); }
    HRESULT WINAPI CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override
    {
        return m_pReal->CreatePixelShader(pFunction, ppShader);
    }
    HRESULT WINAPI SetPixelShader(IDirect3DPixelShader9* pShader) override
    {
        // Logged the same way as SetVertexShader.
        Record("SetPixelShader", pShader);
        return m_pReal->SetPixelShader(pShader);
    }
    HRESULT WINAPI GetPixelShader(IDirect3DPixelShader9** ppShader) override
    {
        return m_pReal->GetPixelShader(ppShader);
    }
    HRESULT WINAPI SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) override
    {
        // Pixel constants are logged exactly like vertex constants: first the header line, then
        // the values appended to it.
        Record("SetPixelShaderConstantF", StartRegister, pConstantData, Vector4fCount);
        AppendValues(pConstantData, Vector4fCount);
        return m_pReal->SetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT WINAPI GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override
    {
        return m_pReal->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT WINAPI SetScissorRect(const RECT* pRect) override
    {
        // The RECT pointer takes the const void* overload, so the scissor coordinates are never
        // logged.
        Record("SetScissorRect", pRect);
        return m_pReal->SetScissorRect(pRect);
    }
    HRESULT WINAPI GetScissorRect(RECT* pRect) override { return m_pReal->GetScissorRect(pRect); }
    HRESULT WINAPI CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override
    {
        // State blocks are not logged. States applied later through a block are therefore
        // invisible in the log.
        return m_pReal->CreateStateBlock(Type, ppSB);
    }

private:
    // Any object pointer without a more specific overload ends up here. The lookup is by address
    // alone, so an object freed and replaced at the same address inherits the old name.
    std::string Text(const void* p) const
    {
        if (p == nullptr)
            return "null";
        auto found = m_Names.find(p);
        return found != m_Names.end() ? found->second : "object";
    }
    // The float pointer is not dereferenced here. The floats themselves are written by
    // AppendValues.
    std::string Text(const float* pf) const { return pf ? "values" : "null"; }
    // Width and height are printed as unsigned numbers.
    std::string Text(const D3DVIEWPORT9* pViewport) const
    {
        return pViewport ? std::to_string(pViewport->Width) + "x" + std::to_string(pViewport->Height) : "null";
    }
    // %g keeps six significant digits, so 0.1f logs as "0.1" and 1e7f as "1e+07". Thirty-two bytes
    // hold any float printed this way.
    std::string Text(float f) const
    {
        char sz[32];
        std::snprintf(sz, sizeof(sz), "%g", f);
        return sz;
    }
    // This template covers enums, DWORD, UINT, INT and BOOL. The requires clause keeps pointers
    // out of it, so a pointer is never cast to an integer and falls to the void* overload. A float
    // argument picks the exact non-template overload instead.
    template <class T>
    requires(!std::is_pointer_v<T>) std::string Text(T v)
    const { return std::to_string(static_cast<long long>(v)); }

    // Constants also carry their values after " =", so tests can read what reached a register.
    void AppendValues(const float* pf, UINT uVectors)
    {
        // A null array adds nothing, not even " =". This leaves the "null" text from Record as the
        // only sign on the line.
        if (pf == nullptr)
            return;
        // This relies on m_Log being non-empty, which holds because it is called only right after
        // Record. A count of zero leaves a bare " =" at the end of the line.
        m_Log.back() += " =";
        for (UINT i = 0; i < 4 * uVectors; i++)
            m_Log.back() += " " + Text(pf[i]);
    }

    // The fold runs from left to right, so the arguments appear in parameter order. A call with no
    // arguments logs only its name.
    template <class... Args>
    void Record(const char* szName, Args... args)
    {
        std::string line = szName;
        ((line += " " + Text(args)), ...);
        m_Log.push_back(line);
    }

    IDirect3DDevice9* m_pReal;
    // Filled by Name. Naming the same address again replaces the earlier name.
    std::map<const void*, std::string> m_Names;
};
