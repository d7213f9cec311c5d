/*
 * Finds a media folder, meaning one holding a shaders folder, and makes it the program's working
 * place. The folder comes from --media or from the first candidate that fits: near the executable
 * or in the install's data folder. EnterMedia changes into the folder's parent, so paths such as
 * media/... resolve. A folder not named media is reached through a link named media in a scratch
 * folder.
 */
#include "tools/common/datafolder.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

#include "tools/common/scratchfolder.h"

namespace fs = std::filesystem;

namespace DataFolder
{
namespace
{

bool IsMediaFolder(const fs::path& folder)
{
    std::error_code error;
    // The error_code form gives false for a missing or unreadable path instead of throwing.
    return fs::is_directory(folder / "shaders", error);
}

std::vector<fs::path> Candidates()
{
    // If the executable's folder cannot be read, it comes back empty and the candidates turn into
    // paths relative to the working folder.
    const fs::path exe = ExecutableFolder();
    return {
        exe.parent_path().parent_path() / "media",       // build/tools/<tool>/<tool>
        exe.parent_path() / "share" / "ostin" / "media", // <prefix>/bin/<tool>
        fs::path(OSTIN_INSTALL_DATADIR) / "media",
    };
}

} // namespace

fs::path ExecutableFolder()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : exe.parent_path();
}

fs::path FindMedia(const std::string& given)
{
    std::error_code error;
    if (!given.empty())
        return IsMediaFolder(given) ? fs::absolute(given, error).lexically_normal() : fs::path();
    for (const fs::path& candidate : Candidates())
        if (IsMediaFolder(candidate))
            return fs::weakly_canonical(candidate, error);
    return {};
}

bool EnterMedia(const fs::path& media, const char* szTool)
{
    fs::path folder = media.parent_path();
    if (media.filename() != "media")
    {
        // A private folder holding only a link named media, for as long as the program runs.
        static std::unique_ptr<ScratchFolder> link;
        std::string error;
        link = ScratchFolder::Make("ostin-media", error);
        std::error_code linked;
        if (link)
            fs::create_directory_symlink(media, link->Path() / "media", linked);
        if (!link || linked)
        {
            std::fprintf(stderr, "%s: cannot make a folder to read %s from\n", szTool, media.c_str());
            return false;
        }
        folder = link->Path();
    }
    if (chdir(folder.c_str()) != 0)
    {
        std::fprintf(stderr, "%s: cannot enter %s\n", szTool, folder.c_str());
        return false;
    }
    return true;
}

std::string Absolute(const std::string& path)
{
    std::error_code error;
    // An empty path stays empty, so an option that was never set still reads as unset afterwards.
    return path.empty() ? path : fs::absolute(path, error).lexically_normal().string();
}

bool UseMedia(const std::string& given, const char* szTool)
{
    const fs::path media = FindMedia(given);
    if (!media.empty())
        return EnterMedia(media, szTool);
    // Says apart a --media folder that was refused from finding none; in the second case it lists
    // every candidate tried.
    if (!given.empty())
    {
        std::fprintf(stderr, "%s: %s is not a media folder (it has no shaders/ folder)\n", szTool, given.c_str());
        return false;
    }
    std::fprintf(stderr, "%s: no media folder found; looked in", szTool);
    for (const fs::path& candidate : Candidates())
        std::fprintf(stderr, " %s", candidate.c_str());
    std::fprintf(stderr, "; give one with --media DIR\n");
    return false;
}

} // namespace DataFolder
