#include "tools/common/scratchfolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace
{

// A line from this process means "removed already, nothing to do"; the end of input without
// one means this process has ended without removing the folder.
const char* const kWatcherScript = "read -r _ || exec rm -rf -- \"$1\"";

// Starts the watcher of path; -1 when it cannot be started. The tool's end of the channel is
// close-on-exec, so that the programs the tool starts (the converter) do not hold it open.
pid_t StartWatcher(const fs::path& path, int& channel)
{
    channel = -1;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    // Nothing of the caller's: a test that reads the tool's output to its end would otherwise
    // wait for the watcher too.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    const std::string folder = path.string();
    std::vector<char*> arguments = {const_cast<char*>("sh"),           const_cast<char*>("-c"),
                                    const_cast<char*>(kWatcherScript), const_cast<char*>("ostin-scratch-watcher"),
                                    const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0)
    {
        close(ends[0]);
        return -1;
    }
    channel = ends[0];
    return pid;
}

} // namespace

std::unique_ptr<ScratchFolder> ScratchFolder::Make(const std::string& name, std::string& error)
{
    std::error_code ec;
    fs::path temporary = fs::temp_directory_path(ec);
    if (ec)
        temporary = "/tmp";
    temporary = fs::absolute(temporary, ec);
    std::string pattern = (temporary / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        error = "cannot make a folder in " + temporary.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    int channel = -1;
    const pid_t watcher = StartWatcher(pattern, channel);
    return std::unique_ptr<ScratchFolder>(new ScratchFolder(pattern, channel, watcher));
}

ScratchFolder::ScratchFolder(fs::path path, int watcherChannel, pid_t watcher)
    : m_Path(std::move(path)),
      m_WatcherChannel(watcherChannel),
      m_Watcher(watcher)
{
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    fs::remove_all(m_Path, error);
    if (m_Watcher <= 0)
        return;
    // A watcher that has gone already must not cost this process a SIGPIPE.
    [[maybe_unused]] const ssize_t sent = send(m_WatcherChannel, "\n", 1, MSG_NOSIGNAL);
    close(m_WatcherChannel);
    while (waitpid(m_Watcher, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
