#include "tools/motionconv/export/document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Conv
{
namespace
{

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); i++)
    {
        if (i)
            out += ',';
        out += items[i];
    }
    return out;
}

} // namespace

std::string Number(double f)
{
    if (!std::isfinite(f))
        f = 0.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", f);
    return buf;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 32)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

void Append(std::string& list, const std::string& text)
{
    if (!list.empty() && list.back() != '[' && list.back() != '{')
        list += ',';
    list += text;
}

std::string Numbers(const std::vector<double>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); i++)
        Append(out, Number(values[i]));
    return out + "]";
}

std::string Indices(const std::vector<size_t>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); i++)
        Append(out, std::to_string(values[i]));
    return out + "]";
}

size_t Document::View(const void* pData, size_t size, int iTarget)
{
    while (m_Bin.size() % 4)
        m_Bin.push_back(0);
    const size_t offset = m_Bin.size();
    m_Bin.insert(m_Bin.end(), static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + size);
    std::string view =
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size);
    if (iTarget)
        view += ",\"target\":" + std::to_string(iTarget);
    views.push_back(view + "}");
    return views.size() - 1;
}

size_t Document::Floats(const std::vector<float>& data, int n, bool bBounds, int iTarget)
{
    static const char* const kTypes[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    const size_t view = View(data.data(), data.size() * sizeof(float), iTarget);
    std::string accessor = "{\"bufferView\":" + std::to_string(view) +
                           ",\"componentType\":5126,\"count\":" + std::to_string(data.size() / n) + ",\"type\":\"" +
                           kTypes[n] + "\"";
    if (bBounds)
    {
        std::vector<double> lo(n, 1e30), hi(n, -1e30);
        for (size_t i = 0; i < data.size(); i++)
        {
            lo[i % n] = std::min<double>(lo[i % n], data[i]);
            hi[i % n] = std::max<double>(hi[i % n], data[i]);
        }
        accessor += ",\"min\":" + Numbers(lo) + ",\"max\":" + Numbers(hi);
    }
    accessors.push_back(accessor + "}");
    return accessors.size() - 1;
}

size_t Document::Indices(const std::vector<uint32_t>& indices, bool bShort)
{
    size_t view;
    if (bShort)
    {
        std::vector<uint16_t> shorts(indices.begin(), indices.end());
        view = View(shorts.data(), shorts.size() * 2, 34963);
    }
    else
        view = View(indices.data(), indices.size() * 4, 34963);
    accessors.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + (bShort ? "5123" : "5125") +
                        ",\"count\":" + std::to_string(indices.size()) + ",\"type\":\"SCALAR\"}");
    return accessors.size() - 1;
}

std::string Document::Json(const std::string& bufferUri) const
{
    auto array = [](const char* szName, const std::vector<std::string>& items) {
        if (items.empty())
            return std::string();
        std::string out = std::string(",\"") + szName + "\":[";
        for (size_t i = 0; i < items.size(); i++)
            Append(out, items[i]);
        return out + "]";
    };
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"motionconv\"}";
    if (!lights.empty())
        json += ",\"extensionsUsed\":[\"KHR_lights_punctual\"]";
    json += ",\"scene\":0,\"scenes\":[{\"nodes\":" + Conv::Indices(roots) + "}]";
    json += array("nodes", nodes) + array("meshes", meshes) + array("materials", materials);
    json += array("textures", textures) + array("images", images);
    if (!textures.empty())
        json += ",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]";
    json += array("cameras", cameras) + array("animations", animations) + array("accessors", accessors);
    json += array("bufferViews", views);
    json += ",\"buffers\":[{\"byteLength\":" + std::to_string(m_Bin.size()) +
            (bufferUri.empty() ? "" : ",\"uri\":" + Quoted(bufferUri)) + "}]";
    if (!lights.empty())
        json += ",\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" + Join(lights) + "]}}";
    return json + "}";
}

} // namespace Conv
