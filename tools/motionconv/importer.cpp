#include "tools/motionconv/importer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <type_traits>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "tools/motionconv/import/materials.h"
#include "tools/motionconv/import/meshes.h"
#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

// Collects what Assimp reports as errors while it reads. A file it reads only in part (a face it
// drops) is refused rather than converted into something else; features it says it does not
// support are only warned about. An OBJ file's materials that cannot be found (no .mtl beside
// it, or a name the .mtl lacks) are the one loss the reader makes good itself, with a grey
// default material of the name: the file converts, and one warning says which materials those are.
class ErrorLog : public Assimp::LogStream
{
public:
    ErrorLog()
    {
        Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0u);
        Assimp::DefaultLogger::get()->attachStream(this, Assimp::Logger::Err);
    }
    ~ErrorLog() override
    {
        Assimp::DefaultLogger::get()->detachStream(this, Assimp::Logger::Err);
        Assimp::DefaultLogger::kill();
    }
    void write(const char* szMessage) override
    {
        std::string text = szMessage;
        // "Error, T0: text\n" -> "text"
        const size_t colon = text.find(": ");
        if (text.compare(0, 5, "Error") == 0 && colon != std::string::npos)
            text = text.substr(colon + 2);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (Recovered(text, lower))
            return;
        const bool bUnsupported =
            lower.find("not supported") != std::string::npos || lower.find("unsupported") != std::string::npos;
        (bUnsupported ? m_Unsupported : m_Errors).push_back(text);
    }
    const std::vector<std::string>& Errors() const { return m_Errors; }
    const std::vector<std::string>& Unsupported() const { return m_Unsupported; }

    // One line on the materials the reader made up, or empty.
    std::string MissingMaterials() const
    {
        if (m_MissingMaterials.empty())
            return "";
        std::string line = m_MissingMaterials.size() == 1 ? "material " : "materials ";
        for (size_t i = 0; i < m_MissingMaterials.size(); i++)
            line += (i > 0 ? ", \"" : "\"") + m_MissingMaterials[i] + "\"";
        line += m_MissingLibrary.empty() ? " not defined by the file"
                                         : " not found: the material library \"" + m_MissingLibrary + "\" is missing";
        return line + "; drawn with a grey default material";
    }

private:
    // The OBJ reader's messages on what it replaces with defaults and reads on.
    bool Recovered(const std::string& text, const std::string& lower)
    {
        const std::string kMaterial = "obj: failed to locate material ",
                          kLibrary = "obj: unable to locate material file ";
        if (lower.rfind(kMaterial, 0) == 0)
        {
            std::string name = text.substr(kMaterial.size());
            const size_t comma = name.rfind(", creating new material");
            if (comma != std::string::npos)
                name.erase(comma);
            if (std::find(m_MissingMaterials.begin(), m_MissingMaterials.end(), name) == m_MissingMaterials.end())
                m_MissingMaterials.push_back(name);
            return true;
        }
        if (lower.rfind(kLibrary, 0) == 0)
        {
            m_MissingLibrary = text.substr(kLibrary.size());
            return true;
        }
        // The fallback library (the file's own name with .mtl) is looked for after the named one;
        // and faces before any "o" or "g" line get an object of their own.
        return lower.rfind("obj: unable to locate fallback material file", 0) == 0 ||
               lower.rfind("obj: no object detected to attach a new mesh instance", 0) == 0;
    }

    std::vector<std::string> m_Errors, m_Unsupported, m_MissingMaterials;
    std::string m_MissingLibrary;
};

// An OFF file declares its vertex and face counts first; Assimp's reader loops over them before
// it notices the file is shorter, which for a damaged count takes hours. Each element needs at
// least two characters, so counts beyond the file's size (fSize bytes) are refused at once.
bool PlausibleOffCounts(std::istream& in, double fSize, std::string& error)
{
    std::string signature;
    double fVertices = 0.0, fFaces = 0.0;
    if (!(in >> signature) || signature.find("OFF") == std::string::npos || !(in >> fVertices >> fFaces))
        return true; // not OFF, or Assimp's own reader will say what is wrong
    if (fVertices + fFaces <= fSize / 2.0)
        return true;
    error = "the header declares " + std::to_string(static_cast<long long>(fVertices)) + " vertices and " +
            std::to_string(static_cast<long long>(fFaces)) + " faces, more than the file holds";
    return false;
}

// Edges between faces meeting at more than this many degrees stay sharp in computed normals: a
// box keeps flat sides, a scan's fine relief is smoothed over.
constexpr float kCreaseAngle = 80.0f;

// Assimp computes smooth normals per vertex from the faces that vertex belongs to, so a mesh
// whose faces share their corners (PLY, OFF and STL scans do) gets one face's normal at each
// corner, with no crease anywhere. Each face is given corners of its own first; the smoothing
// then works across faces by position and the joining of identical vertices shares them again.
// Meshes with bones or morph targets keep their vertices (their weights and shapes are indexed
// by them). The number of meshes whose normals will be computed.
unsigned UnshareVerticesWithoutNormals(aiScene& scene)
{
    unsigned count = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; m++)
    {
        aiMesh& mesh = *scene.mMeshes[m];
        if (mesh.HasNormals() || !(mesh.mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)))
            continue;
        count++;
        if (mesh.HasBones() || mesh.mNumAnimMeshes > 0)
            continue;
        unsigned corners = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; f++)
            corners += mesh.mFaces[f].mNumIndices;
        auto unshare = [&](auto*& pData) {
            using T = std::remove_reference_t<decltype(*pData)>;
            if (pData == NULL)
                return;
            T* pNew = new T[corners];
            unsigned n = 0;
            for (unsigned f = 0; f < mesh.mNumFaces; f++)
                for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; i++)
                    pNew[n++] = pData[mesh.mFaces[f].mIndices[i]];
            delete[] pData;
            pData = pNew;
        };
        unshare(mesh.mVertices);
        unshare(mesh.mTangents);
        unshare(mesh.mBitangents);
        for (unsigned c = 0; c < AI_MAX_NUMBER_OF_COLOR_SETS; c++)
            unshare(mesh.mColors[c]);
        for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; c++)
            unshare(mesh.mTextureCoords[c]);
        unsigned n = 0;
        for (unsigned f = 0; f < mesh.mNumFaces; f++)
            for (unsigned i = 0; i < mesh.mFaces[f].mNumIndices; i++)
                mesh.mFaces[f].mIndices[i] = n++;
        mesh.mNumVertices = corners;
    }
    return count;
}

// Reading a file and reading from memory alike: Assimp set up as the conversion needs it, read
// (which reads with the flags given), then the post-processing and the conversion. Textures the
// file names are looked for relative to path's folder.
bool ImportScene(const std::function<const aiScene*(Assimp::Importer&, unsigned)>& read, const std::string& path,
                 const ImportOptions& options, ImportResult& result, std::string& error)
{
    ErrorLog log;
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, static_cast<int>(kMaxMeshVertices));
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kCreaseAngle);
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                           aiProcess_SortByPType | aiProcess_SplitLargeMeshes | aiProcess_FlipUVs |
                           aiProcess_FindInvalidData | aiProcess_ValidateDataStructure;
    // Reading first, on its own: what the reader reports as errors is damage in the file. The
    // steps after it only report on data they then repair or drop.
    const aiScene* pScene = read(importer, aiProcess_ValidateDataStructure);
    if (pScene != NULL && !log.Errors().empty())
    {
        error = log.Errors().front();
        return false;
    }
    unsigned withoutNormals = 0;
    if (pScene != NULL)
    {
        // The scene is the importer's own until it is post-processed.
        withoutNormals = UnshareVerticesWithoutNormals(*const_cast<aiScene*>(pScene));
        pScene = importer.ApplyPostProcessing(flags);
    }
    if (pScene == NULL)
    {
        error = importer.GetErrorString();
        if (error.empty())
            error = "the file cannot be read";
        return false;
    }
    for (const std::string& text : log.Unsupported())
        result.warnings.push_back(text);
    if (!log.MissingMaterials().empty())
        result.warnings.push_back(log.MissingMaterials());
    if (withoutNormals > 0)
        result.warnings.push_back(std::to_string(withoutNormals) +
                                  (withoutNormals == 1 ? " mesh has" : " meshes have") +
                                  " no normals; computed smooth ones, sharp where faces meet at more than " +
                                  std::to_string(static_cast<int>(kCreaseAngle)) + " degrees");
    if ((pScene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || pScene->mRootNode == NULL || pScene->mNumMeshes == 0)
    {
        error = "no triangles in the file";
        return false;
    }
    try
    {
        if (!ConvertScene(*pScene, path, options, result, error))
            return false;
        TintByVertexColours(result);
        return true;
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
}

} // namespace

bool ImportFile(const std::string& path, const ImportOptions& options, ImportResult& result, std::string& error)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
    {
        error = fs::exists(path, ec) ? "not a file" : "no such file";
        return false;
    }
    {
        std::ifstream in(path, std::ios::binary);
        if (!PlausibleOffCounts(in, static_cast<double>(fs::file_size(path, ec)), error))
            return false;
    }
    return ImportScene([&](Assimp::Importer& importer, unsigned flags) { return importer.ReadFile(path, flags); }, path,
                       options, result, error);
}

bool ImportMemory(const void* pData, size_t size, const std::string& hint, const ImportOptions& options,
                  ImportResult& result, std::string& error)
{
    std::istringstream in(std::string(static_cast<const char*>(pData), size));
    if (!PlausibleOffCounts(in, static_cast<double>(size), error))
        return false;
    return ImportScene([&](Assimp::Importer& importer,
                           unsigned flags) { return importer.ReadFileFromMemory(pData, size, flags, hint.c_str()); },
                       "", options, result, error);
}

} // namespace Conv
