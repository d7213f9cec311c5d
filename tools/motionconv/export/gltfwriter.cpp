#include "tools/motionconv/export/gltfwriter.h"

#include <exception>
#include <fstream>

#include "tools/motionconv/export/text.h"
#include "tools/motionconv/output.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

// tinygltf's picture writer for a .gltf: the pictures' own bytes (PNG or JPEG as they are) into
// the folder it writes in, under their names in the document.
struct PictureFiles
{
    const std::map<std::string, std::vector<uint8_t>>* pFiles;
    bool bFailed = false;
};

bool WritePicture(const std::string* pFolder, const std::string*, const tinygltf::Image* pImage, bool,
                  std::string* pUri, void* pUser)
{
    PictureFiles& pictures = *static_cast<PictureFiles*>(pUser);
    auto found = pictures.pFiles->find(pImage->uri);
    if (found == pictures.pFiles->end())
        return false;
    std::ofstream out(fs::path(*pFolder) / pImage->uri, std::ios::binary);
    out.write(reinterpret_cast<const char*>(found->second.data()), static_cast<std::streamsize>(found->second.size()));
    out.close();
    pictures.bFailed = pictures.bFailed || !out;
    *pUri = pImage->uri;
    return static_cast<bool>(out);
}

// The .glb: JSON and buffer in one file.
bool WriteBinary(const GltfExport& e, const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    tinygltf::TinyGLTF writer;
    const bool bWritten = writer.WriteGltfSceneToStream(&e.doc.model, out, false, true);
    out.close();
    return bWritten && out;
}

// The .gltf (laid out for reading) with its .bin and pictures beside it, all in folder; the
// names of the files written.
bool WriteText(GltfExport& e, const fs::path& folder, std::vector<std::string>& names)
{
    const std::string bin = Utf8(e.output.stem().string() + ".bin");
    e.doc.model.buffers[0].uri = bin;
    PictureFiles pictures{&e.files};
    tinygltf::TinyGLTF writer;
    writer.SetImageWriter(WritePicture, &pictures);
    const bool bWritten =
        writer.WriteGltfSceneToFile(&e.doc.model, (folder / e.output.filename()).string(), false, false, true, false);
    names.push_back(bin);
    for (const auto& [name, bytes] : e.files)
        names.push_back(name);
    // tinygltf reports a file it cannot open, not a write that fails: the files are looked at.
    std::error_code ec;
    return bWritten && !pictures.bFailed && fs::is_regular_file(folder / e.output.filename(), ec) &&
           fs::file_size(folder / bin, ec) == e.doc.model.buffers[0].data.size();
}

} // namespace

bool WriteGltf(GltfExport& e, std::string& error)
{
    const fs::path folder = e.output.has_parent_path() ? e.output.parent_path() : fs::path(".");
    OutputScratch scratch(folder);
    if (scratch.Path().empty())
    {
        error = "cannot write in " + folder.string();
        return false;
    }
    std::vector<std::string> names{e.output.filename().string()};
    bool bWritten = false;
    try
    {
        bWritten = e.bBinary ? WriteBinary(e, scratch.Path() / names[0]) : WriteText(e, scratch.Path(), names);
    }
    catch (const std::exception& failure)
    {
        // tinygltf's JSON writer refuses what JSON cannot hold.
        error = "cannot write " + e.output.string() + ": " + failure.what();
        return false;
    }
    if (!bWritten)
    {
        error = "cannot write " + e.output.string();
        return false;
    }
    for (const std::string& name : names)
        if (!MoveIntoPlace(scratch.Path() / name, folder / name, error))
            return false;
    return true;
}

} // namespace Conv
