// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/raise.h"
#include "float/checked.h"
#include "float/control.h"
#include "float/extended.h"

namespace pointside::testing {

// What would have reached the outermost handler: the error object (for a
// fault, the one MakeFaultError made) and its address.
struct Raised {
  Exception* error;
  ErrorAddress address;
};

// While alive, raised errors and faults are thrown as Raised instead of
// ending the process; the floating-point unit is reset under `control_word`
// and the pending I/O code cleared.  Everything is put back afterwards.
class RaiseCatcher {
 public:
  explicit RaiseCatcher(std::uint16_t control_word = kDefaultControlWord);
  ~RaiseCatcher();
  RaiseCatcher(const RaiseCatcher&) = delete;
  RaiseCatcher& operator=(const RaiseCatcher&) = delete;

 private:
  ErrorDispatch previous_;
  std::uint16_t previous_word_;
};

// Runs `body` and returns what it raised; fails the test if nothing was.
template <typename Body>
Raised ExpectRaise(Body&& body) {
  try {
    body();
  } catch (const Raised& raised) {
    return raised;
  }
  ADD_FAILURE() << "nothing was raised";
  return Raised{nullptr, ErrorAddress::At(Site::kNone)};
}

// A double, widened exactly.
inline Extended X(double d) { return WidenExactly(d); }

// An extended value from its sign and exponent field and its significand,
// in the order they are printed.
constexpr Extended Bits80(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

inline std::string Hex(const Extended& bits) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

// An address as "%p" prints it: capitals, at least eight digits.
inline std::string Hex8(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// The file name of the running test executable, as the report names it.
std::string OwnFileName();

// A fresh scratch directory under the system's temporary directory, removed
// with its content when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes, or "<absent>" when it does not exist.
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// The outcome of running a program in a directory.
struct RunResult {
  int exit_status;  // -signal when killed by a signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// How long a process that a test starts may take before it counts as hung:
// far beyond what any run needs, even under the sanitizers or the emulator,
// and well within CTest's own limit for the test.
inline constexpr std::chrono::milliseconds kChildTimeLimit = std::chrono::seconds(60);

// Waits for the child `pid` to end, at most until `deadline`.  Its status as
// RunResult gives it; past the deadline it is killed, the test fails naming
// `what` as hung, and the status is that of the kill.  POSIX systems only.
int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, const std::string& what);

// How a program is started by RunIn.
struct RunOptions {
  // Start it with these descriptors closed.
  bool close_stdout = false;
  bool close_stderr = false;
  // Standard output to this descriptor (such as /dev/full, or a pipe whose
  // reader is gone) instead of the captured file; out is then empty.  On
  // Windows a handle, as HandleToLong gives it.
  int stdout_fd = -1;
  std::string argument;                // its one argument, if not empty
  std::string input_file;              // its standard input; /dev/null if empty
  std::vector<std::string> arguments;  // further arguments, behind it
  // Resource limits set for it alone (POSIX systems only).  Under a stack
  // limit the address space is not randomized, so that the room left is the
  // same on every run.
  std::optional<std::uint64_t> file_size_limit;
  std::optional<std::uint64_t> stack_limit;
  // At most this many open descriptors (RLIMIT_NOFILE; POSIX systems only).
  std::optional<std::uint64_t> open_files_limit;
  // Started with the four fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL)
  // blocked, as a process may inherit them; and with this one of them, if
  // not 0, pending: sent to it before its first instruction (POSIX systems
  // only).
  bool faults_blocked = false;
  int pending_signal = 0;
  // Run under this user and group id instead of the test's, when not -1
  // (POSIX systems only): a test run as root can meet what others meet.
  int run_as_user = -1;
  // Entries NAME=VALUE put into its environment, each in place of an
  // inherited one of that name (POSIX systems only).
  std::vector<std::string> environment;
  // Called with its process id once it has been started (the program image
  // replaced the test's), before it is waited for.
  std::function<void(pid_t)> while_running;
  // How long it may take from its start, the call above included: past this
  // it is killed and the test fails, saying that it hung.
  std::chrono::milliseconds time_limit = kChildTimeLimit;
};

// Windows: the exit status of a process that outlived its time limit.
inline constexpr unsigned kKilledStatus = 0xC000013A;
// Windows: calls `start`, which starts a process and returns 0 or the
// system's error code, until it succeeds, fails for good, or has failed
// kStartAttempts times for a reason that passes; returns its last code.
inline constexpr int kStartAttempts = 5;
unsigned long StartRetryingPassingFailures(const std::function<unsigned long()>& start);

// Runs `program` in `dir`, standard input from the null device unless the
// options name a file.
RunResult RunIn(const std::string& dir, const std::string& program, const RunOptions& options);
// The same with no arguments (or the one `argument`).
RunResult RunIn(const std::string& dir, const std::string& program, bool close_stdout = false,
                bool close_stderr = false, const std::string& argument = "");
// The same with any list of arguments.
RunResult RunWithArguments(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& arguments, bool close_stdout = false,
                           bool close_stderr = false);

// Waits until a process has opened the named pipe `fifo` for reading, and
// returns the descriptor of its writing end (held open, so that the reader
// then waits for data until it is closed), or -1 after ten seconds.  POSIX
// systems only.
int OpenWhenReaderWaits(const std::string& fifo);

// While alive, this process's own file-size limit is `bytes`, when given,
// as a library caller may have set it; afterwards it is what it was.  POSIX
// systems only: elsewhere a given limit fails the test.
class OwnFileSizeLimit {
 public:
  explicit OwnFileSizeLimit(std::optional<std::uint64_t> bytes);
  ~OwnFileSizeLimit();
  OwnFileSizeLimit(const OwnFileSizeLimit&) = delete;
  OwnFileSizeLimit& operator=(const OwnFileSizeLimit&) = delete;

 private:
  bool set_ = false;
  std::uint64_t previous_ = 0;
};

// True in a build with the address and undefined-behaviour sanitizers, whose
// run-time needs more stack than a tight limit leaves.
constexpr bool kSanitized = POINTSIDE_SANITIZED != 0;
// True in a build with the thread sanitizer, whose run-time does not start
// under the resource limits that some rows set.
constexpr bool kThreadSanitized = POINTSIDE_THREAD_SANITIZED != 0;

// True in a cross build, whose programs run under a user-mode emulator
// (POINTSIDE_EMULATOR, the words of its command).
#if defined(POINTSIDE_EMULATOR)
constexpr bool kUnderEmulator = true;
#else
constexpr bool kUnderEmulator = false;
#endif

}  // namespace pointside::testing
