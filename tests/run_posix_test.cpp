// The built program, run end to end, meeting the mechanisms of POSIX systems:
// symbolic links, resource limits, advisory locks, /dev/full, /proc, named
// pipes, closed descriptors and signals from another process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_support.h"

namespace pointside::testing {
namespace {

using namespace std::string_literals;

// Written through the link, as shell redirection writes: the target is
// created and the link stays.
TEST(RunSucceeds, ThroughALinkToAFileNotThereYet) {
  ExpectSuccess(
      {"result file a link to a file not there yet", "0 0 1 0", "0 -1 0 1", "1.000 -1.000\r\n", "result.txt"});
}

RunOptions FileSizeLimit(std::uint64_t bytes) {
  RunOptions options;
  options.file_size_limit = bytes;
  return options;
}

RunOptions StackLimit(std::uint64_t bytes) {
  RunOptions options;
  options.stack_limit = bytes;
  return options;
}

TEST(RunFails, UnderResourceLimitsAndThroughLinks) {
  const FailureCase cases[] = {
      // A file-size limit fails the line's one write like a full disk, with
      // the system's code for a file too large; the file keeps what the
      // write got in.
      {"file-size limit of zero", "0 0 1 0", "0 -1 0 1", Report("EInOutError", "00010013", "I/O error 223."), "",
       FileSizeLimit(0)},
      {"file-size limit of five bytes", "0 0 1 0", "0 -1 0 1", Report("EInOutError", "00010013", "I/O error 223."),
       "1.000", FileSizeLimit(5)},
      // The failed open and its report fit in one page of stack.
      {"probe file missing, a stack of one page", std::nullopt, std::nullopt,
       Report("EInOutError", "00010003", "File not found."), kPrevious, StackLimit(4096)},
      // The link is followed, and the directory its target names is missing.
      {"result file a link into a missing directory",
       "0 0 1 0",
       "0 -1 0 1",
       Report("EInOutError", "00010009", "Invalid filename."),
       kAbsent,
       {},
       "missing/result.sol"},
  };
  for (const FailureCase& c : cases) {
    // The sanitizers' own start-up needs more than a page of stack.
    if (c.options.stack_limit && kSanitized) continue;
    ExpectFailure(c);
  }
}

TEST(RunFails, ResultFileReadOnly) {
  ScratchDir dir;
  WriteGoodInputs(dir);
  dir.Write("mertol.sol", kPrevious);
  ASSERT_EQ(::chmod(dir.File("mertol.sol").c_str(), 0444), 0);
  // Also when the permission bits do not stop the user (root).
  RunResult run = RunIn(dir.path(), kProgram);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Report("EInOutError", "00010009", "File access denied."));
  EXPECT_EQ(dir.Read("mertol.sol"), kPrevious);
}

TEST(RunFails, ResultFileLockedByAnotherProcess) {
  ScratchDir dir;
  WriteGoodInputs(dir);
  dir.Write("mertol.sol", kPrevious);
  int holder = ::open(dir.File("mertol.sol").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  RunResult run = RunIn(dir.path(), kProgram);
  ::close(holder);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Report("EInOutError", "00010009", "I/O error 32."));
  EXPECT_EQ(dir.Read("mertol.sol"), kPrevious);
}

TEST(RunFails, FullDeviceAsResultFile) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ScratchDir dir;
  WriteGoodInputs(dir);
  std::filesystem::create_symlink("/dev/full", dir.File("mertol.sol"));
  // A character device writes the line out at its line end, so the write
  // statement's own check finds the full disk.
  RunResult run = RunIn(dir.path(), kProgram);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Report("EInOutError", "00010012", "I/O error 112."));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("mertol.sol")));
}

// The report names the executable by its own file name, whatever that is
// and wherever it lies.  Each run reads zeros from a named pipe and then fails
// to open the missing segment file.
TEST(RunFails, ReportNamesTheExecutableByItsFileName) {
  enum class Where { kPlain, kDeletedWhileRunning, kPathLongerThanAPage };
  struct Case {
    const char* what;
    std::string file_name;
    Where where;
    std::string module;  // as the report shows it
  };
  const Case cases[] = {
      // Control bytes would break the report's lines: each shows as '?'.
      {"control bytes in the name", "point\r\nside\x1b[0m\x7f", Where::kPlain, "point??side?[0m?"},
      {"a name that ends like a deleted file's", "pointside (deleted)", Where::kPlain, "pointside (deleted)"},
      {"deleted while it runs", "pointside-copy", Where::kDeletedWhileRunning, "pointside-copy"},
      {"a path longer than the system gives back", "pointside-deep", Where::kPathLongerThanAPage, "pointside-deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.File("polygon.sol").c_str(), 0600), 0);
    // The directories of the long path are made and removed through their
    // descriptors, since the path as a whole is too long for the system.
    std::vector<int> levels{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    std::string program = dir.File(c.file_name);
    if (c.where == Where::kPathLongerThanAPage) {
      // Seventeen levels of 250 bytes, reached through two links of half as
      // many levels each, so that the path started is short.
      const std::string level(250, 'd');
      std::string half;
      for (int i = 0; i < 17; ++i) {
        ASSERT_EQ(::mkdirat(levels.back(), level.c_str(), 0700), 0);
        levels.push_back(::openat(levels.back(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        half += (half.empty() ? "" : "/") + level;
        if (i == 8 || i == 16) {
          ASSERT_EQ(::symlinkat(half.c_str(), i == 8 ? levels.front() : levels[9], i == 8 ? "upper" : "lower"), 0);
          half.clear();
        }
      }
      program = dir.File("upper/lower/" + c.file_name);
    }
    {
      std::ifstream from(kProgram, std::ios::binary);
      int fd = ::openat(levels.back(), c.file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
      ASSERT_GE(fd, 0);
      std::string bytes((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
      ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
    RunOptions options;
    options.while_running = [&](pid_t) {
      int writer = OpenWhenReaderWaits(dir.File("polygon.sol"));
      if (c.where == Where::kDeletedWhileRunning) ::unlinkat(levels.back(), c.file_name.c_str(), 0);
      if (writer >= 0) ::close(writer);
    };
    RunResult run = RunIn(dir.path(), program, options);
    // The sanitizers' run-time warns in a line of its own when it cannot read
    // the executable's path either.
    if (kSanitized && run.err.rfind("==", 0) == 0) run.err.erase(0, run.err.find('\n') + 1);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Report("EInOutError", "00010006", "File not found.", c.module));
    ::unlinkat(levels.back(), c.file_name.c_str(), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
      ::unlinkat(levels[i], "lower", 0);
      ::close(levels[i]);
      ::unlinkat(levels[i - 1], std::string(250, 'd').c_str(), AT_REMOVEDIR);
    }
    ::unlinkat(levels.front(), "upper", 0);
    ::close(levels.front());
  }
}

// Fault signals that another process sends while the run waits on a named
// pipe.  They carry no target: an access violation reads "address 00000000",
// never the sender's data.  However many arrive, and of whichever kinds, the
// run ends once, with one report and status 1.
struct SentSignalsCase {
  const char* what;
  std::vector<int> signals;  // sent in turn
  long count;                // at most, by each sender, while the run lasts
  int senders;
  int rounds;
  std::string message;  // a regular expression
};

const std::string kSentAccess =
    "Access violation at address [0-9A-F]{8,16}( in module 'pointside')?\\. Read of address 00000000\\.";
const std::string kSentInvalidOp = "Invalid floating point operation\\.";
const std::string kSentIllegal = "External exception C000001D\\.";

void ExpectOneReportForSentSignals(const SentSignalsCase& c) {
  const std::string head = "Exception (E[A-Za-z]+) in module pointside at [0-9A-F]{8}\\.\r\n";
  for (int round = 0; round < c.rounds; ++round) {
    SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.File("polygon.sol").c_str(), 0600), 0);
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      int writer = OpenWhenReaderWaits(dir.File("polygon.sol"));
      std::atomic<bool> ended{false};
      auto send = [&](std::size_t first) {
        for (long i = 0; i < c.count && !ended; ++i) {
          ::kill(pid, c.signals[(first + static_cast<std::size_t>(i)) % c.signals.size()]);
          // Stop once the run has ended (it stays to be waited for).
          siginfo_t info{};
          if (i % 256 == 255 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
              info.si_pid == pid)
            ended = true;
        }
      };
      std::vector<std::thread> others;
      for (int k = 1; k < c.senders; ++k) others.emplace_back(send, static_cast<std::size_t>(k));
      send(0);
      ended = true;
      for (std::thread& other : others) other.join();
      // A run still waiting now reads zeros, and its report shows it.
      if (writer >= 0) ::close(writer);
    };
    RunResult run = RunIn(dir.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::regex_match(run.err, std::regex(head + c.message + "\r\n\r\n"))) << run.err;
  }
}

TEST(RunInterrupted, FaultSignalsFromAnotherProcessEndTheRunWithOneReport) {
  const SentSignalsCase cases[] = {
      {"SIGSEGV", {SIGSEGV}, 1, 1, 1, kSentAccess},
      {"SIGBUS", {SIGBUS}, 1, 1, 1, kSentAccess},
      {"SIGFPE", {SIGFPE}, 1, 1, 1, kSentInvalidOp},
      {"SIGILL", {SIGILL}, 1, 1, 1, kSentIllegal},
  };
  for (const SentSignalsCase& c : cases) ExpectOneReportForSentSignals(c);
}

// Two senders at full speed: signals arrive faster than a handler could
// return, and nest unless they are held off.
TEST(RunInterrupted, StormOfFaultSignalsEndsTheRunWithOneReport) {
  if (kUnderEmulator)
    GTEST_SKIP() << "the user-mode emulator itself dies of a storm of signals, whatever program it runs";
  const std::string any = "(" + kSentAccess + "|" + kSentInvalidOp + "|" + kSentIllegal + ")";
  ExpectOneReportForSentSignals({"a storm of all four", {SIGSEGV, SIGFPE, SIGBUS, SIGILL}, 2000000, 2, 50, any});
}

// A closed standard stream: the run goes on as usual, a report to a closed
// standard error is lost with the status still 1, and nothing meant for a
// standard stream may land in a file that the run happens to have open (the
// lowest free descriptor goes to the next file opened).
TEST(RunWithClosedStreams, OutcomeUnchangedAndNoFileReceivesTheReport) {
  struct Case {
    const char* name;
    bool close_stdout;
    bool close_stderr;
    std::string original;
    std::optional<std::string> polygon;
    int exit_status;
    std::string err;
    std::string result;  // "mertol.sol" afterwards; it holds kPrevious before
  };
  const std::string overflow = Report("EOverflow", "00020052", "Floating point overflow.");
  const Case cases[] = {
      {"stderr closed, probe file missing", false, true, "0 0 1 0", std::nullopt, 1, "", kPrevious},
      {"stderr closed, invalid token (the probe file is open at the report)", false, true, "0 0 1 0", "0 x 0 1", 1, "",
       kPrevious},
      {"stderr closed, Side1 beyond double (the result file is open at the report)", false, true, "0 0 0 1e300",
       "1e300 0 0 0", 1, "", ""},
      {"stdout closed, success", true, false, "0 0 1 0", "0 -1 0 1", 0, "", "1.000 -1.000\r\n"},
      {"stdout closed, Side1 beyond double", true, false, "0 0 0 1e300", "1e300 0 0 0", 1, overflow, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("original.sol", c.original);
    WriteIfGiven(dir, "polygon.sol", c.polygon);
    dir.Write("mertol.sol", kPrevious);
    RunResult run = RunIn(dir.path(), kProgram, c.close_stdout, c.close_stderr);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.Read("mertol.sol"), c.result);
    EXPECT_EQ(dir.Read("original.sol"), c.original);
    EXPECT_EQ(dir.Read("polygon.sol"), c.polygon.value_or(kAbsent));
  }
}

// Two runs started together in one directory: the one that creates the
// result file second while the first still holds it is refused with a
// sharing violation; the file always ends holding one complete line.
TEST(RunConcurrently, TwoRunsInOneDirectory) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string refused = Report("EInOutError", "00010009", "I/O error 32.");
  for (int i = 1; i <= 200 && std::chrono::steady_clock::now() < deadline; ++i) {
    // A different line each round, so that a stale line shows.
    dir.Write("polygon.sol", "0 -" + std::to_string(i) + " 0 0");
    const std::string expected = std::to_string(i) + ".000 0.000\r\n";
    RunResult runs[2];
    std::thread other([&] { runs[1] = RunIn(dir.path(), kProgram); });
    runs[0] = RunIn(dir.path(), kProgram);
    other.join();
    int successes = 0;
    for (const RunResult& run : runs) {
      EXPECT_EQ(run.out, "") << "round " << i;
      if (run.exit_status == 0) {
        ++successes;
        EXPECT_EQ(run.err, "") << "round " << i;
      } else {
        EXPECT_EQ(run.exit_status, 1) << "round " << i;
        EXPECT_EQ(run.err, refused) << "round " << i;
      }
    }
    EXPECT_GE(successes, 1) << "round " << i;
    ASSERT_EQ(dir.Read("mertol.sol"), expected) << "round " << i;
  }
}

}  // namespace
}  // namespace pointside::testing
