// The glTF document being built: JSON arrays as lists of object texts, one binary buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Conv
{

// A number as JSON: enough digits to read back the same float; 0 for what is not finite.
std::string Number(double f);
// A string as JSON.
std::string Quoted(const std::string& text);
// Appends text to a comma-separated list.
void Append(std::string& list, const std::string& text);
std::string Numbers(const std::vector<double>& values);
std::string Indices(const std::vector<size_t>& values);

class Document
{
public:
    // Appends bytes to the buffer (4-byte aligned) as a buffer view; its index.
    size_t View(const void* pData, size_t size, int iTarget = 0);

    // Floats, n to an element ("SCALAR", "VEC2", ...); bounds when asked (positions, times).
    size_t Floats(const std::vector<float>& data, int n, bool bBounds, int iTarget = 34962);

    size_t Indices(const std::vector<uint32_t>& indices, bool bShort);

    std::string Json(const std::string& bufferUri) const;

    const std::vector<uint8_t>& Bin() const { return m_Bin; }

    std::vector<std::string> nodes, meshes, materials, textures, images, cameras, animations, accessors, views, lights;
    std::vector<size_t> roots;

private:
    std::vector<uint8_t> m_Bin;
};

} // namespace Conv
