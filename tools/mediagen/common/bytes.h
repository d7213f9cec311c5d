// Little-endian byte buffer writer: the file formats the generator emits (IT modules, WAV
// containers) are all little-endian and laid out by offset, so writers patch offsets later.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mediagen {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    size_t size() const { return m_data.size(); }
    const Bytes& data() const { return m_data; }
    Bytes take() { return std::move(m_data); }

    void u8(uint8_t v) { m_data.push_back(v); }
    void s8(int8_t v) { m_data.push_back(static_cast<uint8_t>(v)); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void zeros(size_t n) { m_data.insert(m_data.end(), n, 0); }
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_data.insert(m_data.end(), b, b + n);
    }
    // A fixed-width text field, zero padded; longer text is cut so the layout never shifts.
    void text(std::string_view s, size_t width)
    {
        size_t n = s.size() < width ? s.size() : width;
        bytes(s.data(), n);
        zeros(width - n);
    }
    void patchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_data.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    }
    void patchU16(size_t at, uint16_t v)
    {
        m_data.at(at) = static_cast<uint8_t>(v);
        m_data.at(at + 1) = static_cast<uint8_t>(v >> 8);
    }

private:
    Bytes m_data;
};

} // namespace mediagen
