#include "tools/common/outputpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// strerror's text as the middle of a sentence: "permission denied".
std::string Reason(int iError)
{
    std::string text = std::strerror(iError);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The folder a new entry at path goes into; "." for a bare name.
fs::path FolderOf(const fs::path& path)
{
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Why a new entry cannot be made in the existing folder, from the error of the attempt.
std::string CreationProblem(const fs::path& folder, int iError, const char* szWhat)
{
    // /proc and the like refuse a new name as if the folder were not there.
    if (iError == ENOENT)
        return folder.string() + " takes no new " + szWhat;
    return Reason(iError);
}

// Makes an entry with a name of its own in the folder and removes it again.
std::string TryFolder(const fs::path& folder)
{
    std::string pattern = (folder / ".ostin-write-test-XXXXXX").string();
    char* szMade = mkdtemp(pattern.data());
    if (szMade == nullptr)
        return CreationProblem(folder, errno, "folders");
    rmdir(szMade);
    return "";
}

} // namespace

namespace OutputPath
{

std::string FileProblem(const std::string& path)
{
    if (path.empty())
        return "no file name";
    const fs::path file(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (fs::is_directory(status))
        return "it is a folder";
    if (fs::exists(status))
    {
        // A pipe or a device takes what it takes; opening one could block or start something.
        if (!fs::is_regular_file(status))
            return access(path.c_str(), W_OK) == 0 ? "" : Reason(errno);
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return Reason(errno);
        close(fd);
        return "";
    }
    // A name ending in "/" stands for a folder.
    if (!path.empty() && path.back() == '/')
        return "it names a folder";
    const fs::path folder = FolderOf(file);
    const fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus))
        return "the folder " + folder.string() + " does not exist";
    if (!fs::is_directory(folderStatus))
        return folder.string() + " is not a folder";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        // A link to nothing is there already: the write follows it, as this check cannot.
        return errno == EEXIST ? "" : CreationProblem(folder, errno, "files");
    close(fd);
    unlink(path.c_str());
    return "";
}

std::string FolderProblem(const std::string& dir)
{
    if (dir.empty())
        return "no folder name";
    std::error_code error;
    fs::path folder(dir);
    fs::file_status status = fs::status(folder, error);
    if (fs::exists(status))
        return fs::is_directory(status) ? TryFolder(folder) : "it is not a folder";
    // The nearest folder that is there has to take the missing ones.
    while (!fs::exists(status))
    {
        const fs::path parent = FolderOf(folder.lexically_normal());
        if (parent == folder)
            return "the folder " + folder.string() + " does not exist";
        folder = parent;
        status = fs::status(folder, error);
    }
    if (!fs::is_directory(status))
        return folder.string() + " is not a folder";
    return TryFolder(folder);
}

bool HasExtension(const std::string& path, const std::vector<std::string>& extensions)
{
    const std::string extension = Lower(fs::path(path).extension().string());
    return std::any_of(extensions.begin(), extensions.end(),
                       [&extension](const std::string& wanted) { return Lower(wanted) == extension; });
}

bool CheckFile(const std::string& path, const char* szTool)
{
    const std::string problem = FileProblem(path);
    if (problem.empty())
        return true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", szTool, path.c_str(), problem.c_str());
    return false;
}

bool CheckFolder(const std::string& dir, const char* szTool)
{
    const std::string problem = FolderProblem(dir);
    if (problem.empty())
        return true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", szTool, dir.c_str(), problem.c_str());
    return false;
}

} // namespace OutputPath
