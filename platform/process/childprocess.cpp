/*
 * Runs a helper program in a forked child with stack and address-space limits and one socket as
 * its standard input and output, and with Collect its error output too. Exec failures come back
 * through a close-on-exec pipe. The parent then writes, reads lines, exact byte counts or
 * everything, and waits, all under one deadline set at start. Each blocking read or write polls
 * against the time left and kills the child when it runs out. ReadLine's extra bytes stay in
 * m_buffered for the next read of any kind.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

extern char** environ;

namespace process {
namespace {

// A sanitizer's runtime reserves terabytes of address space for its shadow memory, so an
// address-space limit would stop every child of a sanitizer build at its start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimits = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceLimits = false;
#else
constexpr bool kAddressSpaceLimits = true;
#endif
#else
constexpr bool kAddressSpaceLimits = true;
#endif

// Installed as the new-handler; it uses only write and _exit, and its exit code is what
// Child::Wait reports as running out of memory.
void OutOfMemory() {
  static const char kText[] = "out of memory\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kText, sizeof(kText) - 1);
  _exit(kOutOfMemoryExit);
}

// The forked child's way to tell why it could not become the program; then it ends.
[[noreturn]] void Refuse(int report) {
  // Saved first, since write may change errno; the parent reads exactly one int from this pipe.
  const int error = errno;
  [[maybe_unused]] ssize_t written = write(report, &error, sizeof(error));
  _exit(127);
}

// Zero means no limit: the inherited limit stays, and that counts as success. Both the soft and
// the hard limit are set.
bool SetLimit(decltype(RLIMIT_AS) resource, uint64_t bytes) {
  const rlimit limit{bytes, bytes};
  return bytes == 0 || setrlimit(resource, &limit) == 0;
}

// Runs in the forked child until it becomes the program, so only calls that are safe between
// fork and exec in a program with threads: the limits are in place before the program's first
// instruction.
[[noreturn]] void BecomeChild(const char* program, char* const* argv, char* const* envp,
                              int channel, Streams streams, const Limits& limits, int report) {
  // The limits are set before the descriptors are redirected and before exec, so the program never
  // runs without them.
  if (!SetLimit(RLIMIT_STACK, limits.stackBytes) ||
      (kAddressSpaceLimits && !SetLimit(RLIMIT_AS, limits.memoryBytes)))
    Refuse(report);
  // With Converse the socket is also standard input; otherwise the child reads /dev/null and sees
  // end of input at once.
  const int input = streams == Streams::Converse ? channel : open("/dev/null", O_RDONLY);
  // dup2'd descriptors lose close-on-exec, so the socket survives exec as descriptors 0 and 1
  // while its SOCK_CLOEXEC original closes.
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(channel, STDOUT_FILENO) < 0 ||
      (streams == Streams::Collect && dup2(channel, STDERR_FILENO) < 0))
    Refuse(report);
  // execve returns only on failure.
  execve(program, argv, envp);
  Refuse(report);
}

// The pointers point into strings, so the strings must outlive their use. They are built before
// fork because the child may not allocate.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment with the given NAME=value entries replacing or adding to it.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  // Entries are matched by the text before '='. For example, with PATH=/bin in the environment and
  // the change PATH=/usr/bin, the old entry is dropped and the change is appended at the end.
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    const std::string_view name = line.substr(0, line.find('='));
    bool replaced = false;
    for (const std::string& change : changes)
      replaced = replaced || std::string_view(change).substr(0, change.find('=')) == name;
    if (!replaced) result.emplace_back(line);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

std::string SignalName(int signal) {
  const char* name = strsignal(signal);
  return "signal " + std::to_string(signal) +
         (name != nullptr ? std::string(" (") + name + ")" : "");
}

// For example, 2500 ms gives "2.5 s".
std::string Seconds(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g s", time.count() / 1000.0);
  return text;
}

}  // namespace

void ExitWhenOutOfMemory() { std::set_new_handler(OutOfMemory); }

std::string Ending::Describe(const Limits& limits) const {
  switch (kind) {
    case Kind::Exited: return "ended with exit code " + std::to_string(code);
    case Kind::Signalled: return "stopped on " + SignalName(code);
    case Kind::TimedOut: return "took longer than " + Seconds(limits.time) + " and was stopped";
    case Kind::OutOfMemory:
      // A shift by 20 gives MiB: 268435456 bytes prints as 256.
      return "ran out of memory (limit " + std::to_string(limits.memoryBytes >> 20) + " MiB)";
  }
  return "ended";
}

std::unique_ptr<Child> Child::Start(const std::string& program,
                                    const std::vector<std::string>& arguments, const Limits& limits,
                                    Streams streams, std::string& error,
                                    const std::vector<std::string>& environment) {
  // A socket rather than pipes: writes to it can refuse SIGPIPE one call at a time.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("no channel to a child process: ") + std::strerror(errno);
    return nullptr;
  }
  // Closed by a successful exec; otherwise the child writes why it failed.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("no channel to a child process: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return nullptr;
  }
  const std::vector<std::string> variables = Environment(environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(variables);
  const pid_t pid = fork();
  if (pid == 0)
    BecomeChild(program.c_str(), argv.data(), envp.data(), ends[1], streams, limits, report[1]);
  // Taken straight after fork, before close can change errno.
  const int forkError = errno;
  // The parent closes its copy of the report pipe's write end, so the read below sees end of file
  // once exec closes the child's copy. Without this, the read would block forever.
  close(ends[1]);
  close(report[1]);
  int childError = pid < 0 ? forkError : 0;
  // Blocks until exec or refusal: a full int arrives only from Refuse, and zero bytes means the
  // exec succeeded.
  const bool refused =
      pid > 0 && read(report[0], &childError, sizeof(childError)) == sizeof(childError);
  close(report[0]);
  if (pid < 0 || refused) {
    // Reaps the refused child so it does not remain a zombie.
    if (refused) waitpid(pid, nullptr, 0);
    close(ends[0]);
    error = "cannot start " + program + ": " + std::strerror(childError);
    return nullptr;
  }
  return std::unique_ptr<Child>(new Child(pid, ends[0], limits));
}

Child::Child(pid_t pid, int channel, const Limits& limits)
    : m_pid(pid),
      m_channel(channel),
      m_limits(limits),
      m_deadline(std::chrono::steady_clock::now() + limits.time) {}

// A child that was never waited for is killed and reaped here.
Child::~Child() {
  if (!m_ending) {
    Kill();
    waitpid(m_pid, nullptr, 0);
  }
  close(m_channel);
}

// -1 is poll's wait forever, used when the limit is zero. Past the deadline this returns 0, so
// poll returns at once and WaitFor treats it as a timeout.
int Child::Remaining() const {
  if (m_limits.time.count() == 0) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      m_deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void Child::Kill() { kill(m_pid, SIGKILL); }

bool Child::WaitFor(short events) {
  for (;;) {
    pollfd entry{m_channel, events, 0};
    const int ready = poll(&entry, 1, Remaining());
    // This also covers hang-up and errors, which the following send or recv then reports.
    if (ready > 0) return true;
    if (ready == 0) {
      m_timedOut = true;
      Kill();
      return false;
    }
    if (errno != EINTR) return false;
  }
}

bool Child::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!WaitFor(POLLOUT)) return false;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. Partial sends
    // loop on the rest.
    const ssize_t written = send(m_channel, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool Child::ReadExact(size_t count, std::string& bytes) {
  // Bytes that ReadLine read ahead are used first. recv asks for no more than is still missing, so
  // nothing past count is taken. A count of 0 returns an empty string.
  bytes = m_buffered.substr(0, count);
  m_buffered.erase(0, bytes.size());
  char chunk[65536];
  while (bytes.size() < count) {
    if (!WaitFor(POLLIN)) return false;
    const ssize_t got = recv(m_channel, chunk, std::min(sizeof(chunk), count - bytes.size()), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

bool Child::ReadLine(std::string& line) {
  char chunk[4096];
  size_t end;
  // Reads whole chunks and keeps what follows the newline. At end of stream, a partial line stays
  // buffered and the call fails.
  while ((end = m_buffered.find('\n')) == std::string::npos) {
    if (!WaitFor(POLLIN)) return false;
    const ssize_t got = recv(m_channel, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    m_buffered.append(chunk, static_cast<size_t>(got));
  }
  line = m_buffered.substr(0, end);
  m_buffered.erase(0, end + 1);
  return true;
}

std::string Child::ReadAll() {
  // Clearing leaves the moved-from buffer in a known empty state. Reading then stops at end of
  // stream, on an error or at the deadline.
  std::string all = std::move(m_buffered);
  m_buffered.clear();
  char chunk[65536];
  while (WaitFor(POLLIN)) {
    const ssize_t got = recv(m_channel, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    all.append(chunk, static_cast<size_t>(got));
  }
  return all;
}

// Half-closes the socket: the child sees end of input but can still write back.
void Child::CloseInput() { shutdown(m_channel, SHUT_WR); }

Ending Child::Wait() {
  // The ending is cached, so later calls return the same result.
  if (m_ending) return *m_ending;
  int status = 0;
  // The child may have closed its output and still be running: poll for its end until the
  // time limit, a little less often as it goes on.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    // After a timeout the child has been killed, so this call blocks. Otherwise the pause doubles
    // from 200 µs up to a 20 ms cap.
    const pid_t ended = waitpid(m_pid, &status, m_timedOut ? 0 : WNOHANG);
    if (ended == m_pid) break;
    if (ended < 0 && errno != EINTR) {
      m_ending = Ending{Ending::Kind::Signalled, SIGKILL};
      return *m_ending;
    }
    // Remaining() is 0 only past a set deadline; with no limit it is -1 and the loop polls without
    // end.
    if (ended == 0 && Remaining() == 0) {
      m_timedOut = true;
      Kill();
      continue;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  // A timeout is checked first, so a child killed at the deadline reports TimedOut, not SIGKILL.
  // Any normal exit with kOutOfMemoryExit counts as out of memory.
  if (m_timedOut)
    m_ending = Ending{Ending::Kind::TimedOut, 0};
  else if (WIFSIGNALED(status))
    m_ending = Ending{Ending::Kind::Signalled, WTERMSIG(status)};
  else if (WEXITSTATUS(status) == kOutOfMemoryExit)
    m_ending = Ending{Ending::Kind::OutOfMemory, kOutOfMemoryExit};
  else
    m_ending = Ending{Ending::Kind::Exited, WEXITSTATUS(status)};
  return *m_ending;
}

// Walks from this executable's folder up to the root, trying each relative path in order at each
// level, so the nearest match wins. For example, /opt/app/bin/game with "hlslc" tries
// /opt/app/bin/hlslc, then /opt/app/hlslc, /opt/hlslc and /hlslc. It returns empty if nothing is
// found.
std::string FindHelper(const std::vector<std::string>& relativePaths) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (fs::path folder = self.parent_path();; folder = folder.parent_path()) {
    for (const std::string& relative : relativePaths) {
      const fs::path candidate = folder / relative;
      if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
        return candidate.string();
    }
    // The root is its own parent, which ends the walk.
    if (folder == folder.parent_path()) return {};
  }
}

}  // namespace process
