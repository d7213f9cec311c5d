// Shared by the whole-show tests: the show application opened off screen, and a working
// directory holding a copy of the built media, removed again at the end.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "ostin/ostin.h"

// The using lines make the base's device, scene list and show timer public, so the tests can read
// them between updates.
class WholeShowApp : public Ostin
{
public:
    using Ostin::m_pRenderDevice;
    using Ostin::m_pScenes;
    using Ostin::m_pShowTimer;

    bool Open()
    {
        // A 640 by 480 mode is set before the window and device exist; Open is true only when
        // CreateWindowAndDevice returns 0.
        SetDisplayMode(640, 480, false, false);
        return CreateWindowAndDevice() == 0;
    }
    bool IsClosing() const { return m_bClosing; }
    std::string Title() const
    {
        // Starts empty, so a window without text, or a failed read, gives an empty title; longer
        // titles are cut to fit the 256 characters.
        char szTitle[256] = "";
        GetWindowTextA(m_hWnd, szTitle, sizeof(szTitle));
        return szTitle;
    }
};

class ShowFolder
{
public:
    // The working directory changes only after the copy succeeds; on a copy error Make returns
    // false and the previous directory stays current.
    bool Make(const std::filesystem::path& media)
    {
        namespace fs = std::filesystem;
        m_Previous = fs::current_path();
        // The process id in the name keeps runs in different processes apart; a folder left from
        // an earlier run with the same id is removed first.
        m_Folder = fs::temp_directory_path() / ("ostin-show-" + std::to_string(getpid()));
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        std::error_code error;
        fs::copy(media, m_Folder / "media", fs::copy_options::recursive, error);
        if (error)
            return false;
        fs::current_path(m_Folder);
        return true;
    }
    // An empty m_Folder means Make never ran, so nothing is undone. Otherwise the previous
    // directory is made current again before the copy is removed, because after a successful Make
    // the folder is the current directory.
    ~ShowFolder()
    {
        if (m_Folder.empty())
            return;
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Folder);
    }

private:
    std::filesystem::path m_Previous;
    std::filesystem::path m_Folder;
};
