#include "tools/motionconv/importer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "tools/motionconv/import/meshes.h"
#include "tools/motionconv/import/sceneimport.h"

namespace Conv
{
namespace
{

namespace fs = std::filesystem;

// Collects what Assimp reports as errors while it reads. A file it reads only in part (a
// material it cannot find, a face it drops) is refused rather than converted into something
// else; features it says it does not support are only warned about.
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
        const bool bUnsupported =
            lower.find("not supported") != std::string::npos || lower.find("unsupported") != std::string::npos;
        (bUnsupported ? m_Unsupported : m_Errors).push_back(text);
    }
    const std::vector<std::string>& Errors() const { return m_Errors; }
    const std::vector<std::string>& Unsupported() const { return m_Unsupported; }

private:
    std::vector<std::string> m_Errors, m_Unsupported;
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
    if (pScene != NULL)
        pScene = importer.ApplyPostProcessing(flags);
    if (pScene == NULL)
    {
        error = importer.GetErrorString();
        if (error.empty())
            error = "the file cannot be read";
        return false;
    }
    for (const std::string& text : log.Unsupported())
        result.warnings.push_back(text);
    if ((pScene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || pScene->mRootNode == NULL || pScene->mNumMeshes == 0)
    {
        error = "no triangles in the file";
        return false;
    }
    try
    {
        return ConvertScene(*pScene, path, options, result, error);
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
