// Runs a helper program of ours in a process of its own, so that an outside library it drives
// (a shader compiler, a model importer) can crash, hang or run out of memory without taking the
// caller with it. The child gets a time, memory and stack limit; how it ended is told in words
// for the user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process {

struct Limits {
  std::chrono::milliseconds time{0};  // wall-clock time from the start; 0: none
  uint64_t memoryBytes = 0;           // address space; 0: none
  uint64_t stackBytes = 0;            // main thread's stack; 0: the inherited limit
};

// A helper program that runs out of memory under its limit ends with this exit status (see
// ExitWhenOutOfMemory), so that the caller can say so instead of "exit code N".
constexpr int kOutOfMemoryExit = 86;

// Called first in a helper program's main: a failed allocation ends the process at once with
// kOutOfMemoryExit, rather than unwinding through an outside library.
void ExitWhenOutOfMemory();

struct Ending {
  enum class Kind { Exited, Signalled, TimedOut, OutOfMemory };
  Kind kind = Kind::Exited;
  int code = 0;  // the exit status, or the signal's number

  bool Succeeded() const { return kind == Kind::Exited && code == 0; }
  // "ended with exit code 3", "stopped on signal 11 (Segmentation fault)", "took longer than
  // 20 s and was stopped", "ran out of memory (limit 1024 MiB)"
  std::string Describe(const Limits& limits) const;
};

// Where the child's standard streams go.
enum class Streams {
  Converse,  // input and output are a channel to this process; errors go to ours
  Collect,   // no input; output and errors both come to this process, in the order written
};

class Child {
 public:
  // Starts program with arguments (argument 0 is the program), its limits in place from its
  // first instruction. Null, with the reason in error, when it cannot be started.
  static std::unique_ptr<Child> Start(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const Limits& limits, Streams streams, std::string& error,
                                      const std::vector<std::string>& environment = {});
  ~Child();  // a child still running is killed and reaped
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Each stops at the time limit, or when the child has closed its end. Writing to a child
  // that has ended fails; it never raises SIGPIPE in this process.
  bool Write(std::string_view bytes);
  bool ReadExact(size_t count, std::string& bytes);
  bool ReadLine(std::string& line);
  // Everything the child writes until it closes its output.
  std::string ReadAll();
  void CloseInput();

  // Waits until the child ends; at the time limit it is killed and the ending says so.
  Ending Wait();

  const Limits& GetLimits() const { return m_limits; }

 private:
  Child(pid_t pid, int channel, const Limits& limits);
  // Milliseconds left before the time limit, -1 for none; 0 once it has passed.
  int Remaining() const;
  bool WaitFor(short events);
  void Kill();

  pid_t m_pid;
  int m_channel;
  Limits m_limits;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_timedOut = false;
  std::optional<Ending> m_ending;
  std::string m_buffered;  // read past the end of the last line
};

// A helper program of ours: the first of relativePaths that names an executable file, relative
// to the running program's folder or, failing that, to each folder above it in turn (so a
// program finds helpers from anywhere in the build tree, and in an install by its prefix).
// Empty when there is none.
std::string FindHelper(const std::vector<std::string>& relativePaths);

}  // namespace process
