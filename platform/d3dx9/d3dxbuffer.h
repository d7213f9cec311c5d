// The buffer object behind ID3DXBuffer.
#pragma once

#include <cstdint>
#include <vector>

#include "d3dx9core.h"

namespace d3dx9 {

// A new buffer holding a copy of bytes, with one reference.
ID3DXBuffer* NewBuffer(std::vector<uint8_t> bytes);

}  // namespace d3dx9
