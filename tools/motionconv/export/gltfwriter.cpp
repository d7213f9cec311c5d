#include "tools/motionconv/export/gltfwriter.h"

#include <fstream>

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Glb(const std::string& json, const std::vector<uint8_t>& bin)
{
    std::string text = json;
    while (text.size() % 4)
        text += ' ';
    std::vector<uint8_t> data = bin;
    while (data.size() % 4)
        data.push_back(0);
    std::vector<uint8_t> out;
    Append32(out, 0x46546C67); // "glTF"
    Append32(out, 2);
    Append32(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + data.size()));
    Append32(out, static_cast<uint32_t>(text.size()));
    Append32(out, 0x4E4F534A); // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    Append32(out, static_cast<uint32_t>(data.size()));
    Append32(out, 0x004E4942); // "BIN\0"
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Each file under a temporary name, then all renamed; on a failure none stays.
bool WriteAll(const std::vector<std::pair<fs::path, std::vector<uint8_t>>>& files, std::string& error)
{
    std::vector<fs::path> temporaries;
    auto discard = [&] {
        std::error_code ec;
        for (const fs::path& path : temporaries)
            fs::remove(path, ec);
    };
    for (const auto& [path, bytes] : files)
    {
        const fs::path temporary = path.string() + ".motionconv-tmp";
        std::ofstream out(temporary, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        temporaries.push_back(temporary);
        if (!out)
        {
            discard();
            error = "cannot write " + path.string();
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); i++)
    {
        std::error_code ec;
        fs::rename(temporaries[i], files[i].first, ec);
        if (ec)
        {
            discard();
            error = "cannot write " + files[i].first.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteGltf(GltfExport& e, std::string& error)
{
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
    const Document& doc = e.doc;
    if (e.bBinary)
        files.emplace_back(e.output, Glb(doc.Json(""), doc.Bin()));
    else
    {
        const fs::path folder = e.output.has_parent_path() ? e.output.parent_path() : fs::path(".");
        const std::string bin = e.output.stem().string() + ".bin";
        const std::string json = doc.Json(bin);
        files.emplace_back(e.output, std::vector<uint8_t>(json.begin(), json.end()));
        files.emplace_back(folder / bin, doc.Bin());
        for (auto& [name, bytes] : e.files)
            files.emplace_back(folder / name, std::move(bytes));
    }
    return WriteAll(files, error);
}

} // namespace Conv
