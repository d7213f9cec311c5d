/*
 * Implements ID3DXBuffer as a byte vector with an atomic reference count. NewBuffer moves the
 * bytes into a Buffer that starts with one reference; AddRef and Release adjust the count, and the
 * Release that reaches zero deletes the object. D3DXCreateBuffer builds a zero-filled vector
 * through NewBuffer.
 */
#include "d3dxbuffer.h"

#include <atomic>
#include <new>

#include "d3d9.h"

namespace d3dx9 {
namespace {

class Buffer final : public ID3DXBuffer {
 public:
  explicit Buffer(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  HRESULT QueryInterface(REFIID, void** ppvObj) override {
    if (ppvObj != nullptr) *ppvObj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  // An empty buffer reports a null pointer and size 0.
  LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

 private:
  std::vector<uint8_t> m_bytes;
  std::atomic<ULONG> m_references{1};
};

}  // namespace

ID3DXBuffer* NewBuffer(std::vector<uint8_t> bytes) { return new Buffer(std::move(bytes)); }

}  // namespace d3dx9

// If allocation fails, *ppBuffer is set to null and E_OUTOFMEMORY is returned.
HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer) {
  if (ppBuffer == nullptr) return D3DERR_INVALIDCALL;
  try {
    *ppBuffer = d3dx9::NewBuffer(std::vector<uint8_t>(NumBytes, 0));
  } catch (const std::bad_alloc&) {
    *ppBuffer = nullptr;
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}
