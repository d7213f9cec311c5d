// A private folder for a tool's intermediate files (a converted model, a soft copy), in the
// temporary folder ($TMPDIR, else /tmp). It goes with this object, and also when the process
// ends any other way: a signal's default action, a crash, SIGKILL. No signal handler could
// promise that, and one would have to share SIGINT and SIGTERM with the program's own; instead a
// watcher process (a shell, in a session of its own so that signals meant for the tool's
// process group miss it) waits on a socket that only this process holds open. When this object
// goes it tells the watcher so and the watcher ends; when the process ends first, the kernel
// closes the socket and the watcher removes the folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

class ScratchFolder
{
public:
    // Makes TEMP/NAME-XXXXXX (an absolute path, so that it stays valid when the program changes
    // its working folder). Null, with the reason in error, when the folder cannot be made. A
    // watcher that cannot be started costs only the removal after an abnormal end.
    static std::unique_ptr<ScratchFolder> Make(const std::string& name, std::string& error);

    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    ScratchFolder(std::filesystem::path path, int watcherChannel, pid_t watcher);

    std::filesystem::path m_Path;
    int m_WatcherChannel; // -1: no watcher
    pid_t m_Watcher;
};
