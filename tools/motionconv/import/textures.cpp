#include "tools/motionconv/import/textures.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include <assimp/material.h>
#include <assimp/scene.h>

#include "tools/motionconv/pictures.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

bool ReadEmbedded(const aiTexture& embedded, Picture& picture, std::string& reason)
{
    if (embedded.mHeight == 0)
        return DecodePicture(reinterpret_cast<const uint8_t*>(embedded.pcData), embedded.mWidth, picture, reason);
    picture.width = static_cast<int>(embedded.mWidth);
    picture.height = static_cast<int>(embedded.mHeight);
    picture.rgba.clear();
    for (unsigned i = 0; i < embedded.mWidth * embedded.mHeight; i++)
    {
        const aiTexel& t = embedded.pcData[i];
        picture.rgba.insert(picture.rgba.end(), {t.r, t.g, t.b, t.a});
    }
    return true;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The file of that name in the folder whatever its letters' case (files written on Windows name
// their textures as that file system found them); the first by name when several differ only so.
fs::path FileIgnoringCase(const fs::path& folder, const std::string& name)
{
    const std::string wanted = Lower(name);
    std::error_code ec;
    fs::path found;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec))
    {
        const fs::path file = it->path().filename();
        if (Lower(file.string()) == wanted && it->is_regular_file(ec) && (found.empty() || file < found))
            found = file;
    }
    return found.empty() ? found : folder / found;
}

// The picture of a texture slot: embedded in the file, or a file beside it: as named, else by
// its name alone, in any case (an absolute path from the machine that wrote the file, as in
// "D:\art\wood.jpg", names a folder that is not here). found is the file read when it is not
// the one named.
bool ReadPicture(const SceneImport& s, const std::string& reference, Picture& picture, std::string& reason,
                 fs::path& found)
{
    if (const aiTexture* pEmbedded = s.scene.GetEmbeddedTexture(reference.c_str()))
        return ReadEmbedded(*pEmbedded, picture, reason);
    std::string file = reference;
    std::replace(file.begin(), file.end(), '\\', '/');
    if (DecodePictureFile((s.folder / file).string(), picture, reason))
        return true;
    const std::string name = fs::path(file).filename().string();
    if (name.empty())
        return false;
    std::string firstReason = reason;
    found = s.folder / name;
    if (DecodePictureFile(found.string(), picture, reason))
        return true;
    found = FileIgnoringCase(s.folder, name);
    if (!found.empty() && DecodePictureFile(found.string(), picture, reason))
        return true;
    reason = firstReason;
    return false;
}

// A file name of letters, digits and '_' (no dot before the role marker), unique.
std::string PictureName(SceneImport& s, const std::string& reference, const std::string& material,
                        const std::string& role)
{
    std::string file = reference;
    std::replace(file.begin(), file.end(), '\\', '/');
    std::string base = file.empty() || file[0] == '*' ? material : fs::path(file).stem().string();
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            c = '_';
    if (base.empty())
        base = "texture";
    std::string name = base + role + ".png";
    for (int n = 2; s.pictureFiles.count(name); n++)
        name = base + "_" + std::to_string(n) + role + ".png";
    s.pictureFiles.insert(name);
    return name;
}

// The first texture of the given slots, as a PNG with the role marker; false when the material
// has none that can be read.
bool AddTexture(SceneImport& s, const aiMaterial& source, MaterialData& mat, std::initializer_list<aiTextureType> types,
                const std::string& role)
{
    aiString path;
    aiTextureType type = aiTextureType_NONE;
    for (aiTextureType t : types)
        if (source.GetTextureCount(t) > 0 && source.GetTexture(t, 0, &path) == AI_SUCCESS)
        {
            type = t;
            break;
        }
    if (type == aiTextureType_NONE)
        return false;
    const std::string reference = path.C_Str();
    const std::string key = reference + "|" + role;
    auto done = s.pictures.find(key);
    if (done != s.pictures.end())
    {
        mat.textures.push_back(done->second);
        return true;
    }
    Picture picture;
    std::string reason;
    fs::path found;
    if (!ReadPicture(s, reference, picture, reason, found))
    {
        s.Warn("texture \"" + reference + "\" of material \"" + mat.name + "\" cannot be read (" + reason +
               "); the material is drawn without it");
        return false;
    }
    if (!found.empty())
        s.Warn("texture \"" + reference + "\" of material \"" + mat.name + "\" not found as named; read \"" +
               found.filename().string() + "\" beside the file instead");
    if (type == aiTextureType_NORMALS)
    {
        bool bFlattened = false;
        picture = HeightFromNormals(picture, bFlattened);
        if (bFlattened)
            s.Warn("normal map \"" + reference + "\" holds more relief than the height map's range; written flatter");
    }
    picture.file = PictureName(s, reference, mat.name, role);
    s.pictures[key] = picture.file;
    mat.textures.push_back(picture.file);
    s.model.pictures.push_back(std::move(picture));
    return true;
}

} // namespace

void AddTextures(SceneImport& s, const aiMaterial& source, MaterialData& mat)
{
    AddTexture(s, source, mat, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}, "_d");
    AddTexture(s, source, mat, {aiTextureType_EMISSIVE}, "_e");
    // A normal map becomes the height map the engine's bump mapping takes.
    if (!AddTexture(s, source, mat, {aiTextureType_NORMALS}, "_b"))
        AddTexture(s, source, mat, {aiTextureType_HEIGHT}, "_b");
}

} // namespace Conv
