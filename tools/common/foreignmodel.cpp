#include "tools/common/foreignmodel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "tools/motionconv/convert.h"

namespace fs = std::filesystem;

ForeignModel::~ForeignModel()
{
    Remove();
}

bool ForeignModel::IsForeign(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension != ".mm";
}

void ForeignModel::Remove()
{
    std::error_code error;
    if (!m_Folder.empty())
        fs::remove_all(m_Folder, error);
    m_Folder.clear();
    m_Model.clear();
    m_Animation.clear();
}

bool ForeignModel::Convert(const std::string& path, const char* szTool)
{
    Remove();
    const fs::path temporary = fs::temp_directory_path();
    std::string pattern = (temporary / (std::string(szTool) + "-model-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::fprintf(stderr, "%s: %s: no scratch folder in %s to convert it in\n", szTool, path.c_str(),
                     temporary.c_str());
        return false;
    }
    m_Folder = pattern;
    // The scratch names come from the user's file, so that the engine's own lines about the
    // converted model still say which file they are about.
    const std::string stem = fs::path(path).stem().string();
    const std::string model = (m_Folder / (stem.empty() ? "model.mm" : stem + ".mm")).string();
    const std::string animation = (m_Folder / (stem.empty() ? "model.ma" : stem + ".ma")).string();
    Conv::Converted converted;
    std::string error;
    const Conv::ConvertStatus status = Conv::ConvertToEngine(path, {model, animation}, {}, converted, error);
    for (const std::string& warning : converted.warnings)
        std::fprintf(stderr, "%s: %s: warning: %s\n", szTool, path.c_str(), warning.c_str());
    if (status != Conv::ConvertStatus::Written)
    {
        const char* szWhat = status == Conv::ConvertStatus::Unreadable ? "cannot be read" : "cannot be converted";
        std::fprintf(stderr, "%s: %s %s: %s\n", szTool, path.c_str(), szWhat, error.c_str());
        Remove();
        return false;
    }
    m_Model = model;
    m_Animation = converted.bAnimationWritten ? animation : "";
    return true;
}

bool ForeignModel::Open(std::string& model, std::string& animation, const char* szTool)
{
    if (!IsForeign(model))
        return true;
    if (!Convert(model, szTool))
        return false;
    model = m_Model;
    if (animation.empty())
        animation = m_Animation;
    return true;
}
