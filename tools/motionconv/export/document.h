// The glTF document being built, as tinygltf's model: the helpers that fill its one binary
// buffer with the views and accessors the meshes, pictures and animation need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tiny_gltf.h>

namespace Conv
{

// A number as the document holds it: what is not finite becomes 0, and a zero has no sign
// (JSON readers differ on "-0", Assimp's takes it for +0: writing +0 reads back alike everywhere).
double Finite(double f);
std::vector<double> Finite(const std::vector<double>& values);

class Document
{
public:
    Document();

    // Appends bytes to the buffer (4-byte aligned) as a buffer view; its index.
    int View(const void* pData, size_t size, int iTarget = 0);

    // Floats, n to an element (1 to 4: scalars to 4-vectors); bounds when asked (positions,
    // times).
    int Floats(const std::vector<float>& data, int n, bool bBounds, int iTarget = TINYGLTF_TARGET_ARRAY_BUFFER);

    // Triangle indices, 16-bit when bShort.
    int Indices(const std::vector<uint32_t>& indices, bool bShort);

    tinygltf::Model model;
};

} // namespace Conv
