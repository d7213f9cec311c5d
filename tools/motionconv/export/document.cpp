/*
 * Builds the glTF model in memory, with every byte of geometry, animation and picture data going
 * into the one buffer the constructor creates. View pads that buffer and appends a block as a
 * buffer view. Floats and Indices call View and wrap the new view in an accessor, returning the
 * accessor's index for samplers and primitives to refer to.
 */
#include "tools/motionconv/export/document.h"

#include <algorithm>
#include <cmath>

namespace Conv
{

double Finite(double f)
{
    // NaN and infinities become 0; -0.0 compares equal to 0.0, so it also takes the 0.0 branch and
    // loses its sign.
    return std::isfinite(f) && f != 0.0 ? f : 0.0;
}

std::vector<double> Finite(const std::vector<double>& values)
{
    std::vector<double> out;
    for (double f : values)
        out.push_back(Finite(f));
    return out;
}

Document::Document()
{
    model.asset.version = "2.0";
    model.asset.generator = "motionconv";
    // Buffer 0 must exist before any View call, since View always appends to buffers[0].
    model.buffers.emplace_back();
}

int Document::View(const void* pData, size_t size, int iTarget)
{
    std::vector<unsigned char>& bin = model.buffers[0].data;
    // Zero padding keeps each view's offset a multiple of 4: with 6 bytes already there, 2 zeros
    // are added and the view starts at 8.
    while (bin.size() % 4)
        bin.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bin.size();
    view.byteLength = size;
    view.target = iTarget;
    bin.insert(bin.end(), static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size);
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

int Document::Floats(const std::vector<float>& data, int n, bool bBounds, int iTarget)
{
    // Indexed by n; slot 0 is unused, so n must be 1 to 4.
    static const int kTypes[] = {0, TINYGLTF_TYPE_SCALAR, TINYGLTF_TYPE_VEC2, TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4};
    tinygltf::Accessor accessor;
    accessor.bufferView = View(data.data(), data.size() * sizeof(float), iTarget);
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    // Elements, not floats: 12 floats with n = 3 give a count of 4.
    accessor.count = data.size() / n;
    accessor.type = kTypes[n];
    if (bBounds)
    {
        // Any value replaces these starting bounds; with empty data they stay at ±1e30.
        std::vector<double> lo(n, 1e30), hi(n, -1e30);
        for (size_t i = 0; i < data.size(); i++)
        {
            lo[i % n] = std::min<double>(lo[i % n], data[i]);
            hi[i % n] = std::max<double>(hi[i % n], data[i]);
        }
        accessor.minValues = Finite(lo);
        accessor.maxValues = Finite(hi);
    }
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

int Document::Indices(const std::vector<uint32_t>& indices, bool bShort)
{
    tinygltf::Accessor accessor;
    if (bShort)
    {
        // Each index is converted to 16 bits, so values above 65535 do not survive.
        std::vector<uint16_t> shorts(indices.begin(), indices.end());
        accessor.bufferView = View(shorts.data(), shorts.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }
    else
        accessor.bufferView = View(indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    accessor.componentType = bShort ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    accessor.count = indices.size();
    accessor.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

} // namespace Conv
