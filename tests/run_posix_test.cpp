// The built program, run end to end, meeting the mechanisms of POSIX systems:
// symbolic links, resource limits, advisory locks, umask, named pipes,
// /dev/full, /proc, closed descriptors and signals from another process.  The
// rows of the tables that need them are run here.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

using namespace std::string_literals;

TEST(RunSucceeds, RowsThroughSymbolicLinks) {
  for (const SuccessCase& c : SuccessCases())
    if (NeedsPosix(c)) ExpectSuccess(c);
}

TEST(RunFails, RowsUnderResourceLimitsAndThroughSymbolicLinks) {
  for (const FailureCase& c : FailureCases()) {
    // The sanitizers' own start-up needs more than a page of stack.
    if (!NeedsPosix(c) || (c.options.stack_limit && kSanitized)) continue;
    ExpectFailure(c);
  }
}

// An input is read to the end of the line of its fourth number before it is
// closed: from a pipe whose writer has sent the four numbers but not the
// line's end, the run waits, and "mertol.sol" is not created until the line
// ends.
TEST(RunSucceeds, WaitsForTheEndOfTheFourthNumbersLine) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0");
  ASSERT_EQ(::mkfifo(dir.File("polygon.sol").c_str(), 0600), 0);
  RunOptions options;
  bool waited = false;
  options.while_running = [&](pid_t pid) {
    const int writer = OpenWhenReaderWaits(dir.File("polygon.sol"));
    if (writer < 0) return;
    const std::string numbers = "0 -1 0 1";
    if (::write(writer, numbers.data(), numbers.size()) == static_cast<ssize_t>(numbers.size())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      siginfo_t info{};
      const bool ended =
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      waited = !ended && dir.Read("mertol.sol") == kAbsent;
      if (::write(writer, "\r\n", 2) != 2) waited = false;
    }
    ::close(writer);
  };
  RunResult run = RunIn(dir.path(), kProgram, options);
  EXPECT_TRUE(waited) << "the run went on before the line ended";
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");
}

// A newly created "mertol.sol" gets 0666 less the umask: all of it under 000.
TEST(RunSucceeds, NewResultFileUnderUmaskZeroIsReadableAndWritableByAll) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0");
  dir.Write("polygon.sol", "0 -1 0 1");
  const mode_t previous = ::umask(0);
  RunResult run = RunIn(dir.path(), kProgram);
  ::umask(previous);
  EXPECT_EQ(run.exit_status, 0);
  struct stat result {};
  ASSERT_EQ(::stat(dir.File("mertol.sol").c_str(), &result), 0);
  EXPECT_EQ(result.st_mode & 07777, 0666u);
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

// A signal sent from outside interrupts whatever runs: the program, or in a
// build linked with shared objects any of them, which the report names.
const std::string kSentModule = "(pointside|[^ ']+\\.so[.0-9]*)";
const std::string kSentAccess =
    "Access violation at address [0-9A-F]{8,16}( in module '" + kSentModule + "')?\\. Read of address 00000000\\.";
const std::string kSentInvalidOp = "Invalid floating point operation\\.";
const std::string kSentIllegal = "External exception C000001D\\.";

// The environment of a program that is sent fault signals at moments the
// test does not choose.  In a sanitized build the sanitizers' run-time puts
// handlers of its own on those signals in its start-up, before the program's
// first instruction, and one that lands while that start-up holds its
// allocator's lock spins on the lock for ever.  Turned off, such a signal
// meets the program or the system's default action, as in any other build;
// the program's own handlers replace the run-time's anyway.
std::vector<std::string> WithoutSanitizerFaultHandlers() {
  std::vector<std::string> entries;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    // Options given to the tests stay; a later one of a name wins, and an
    // empty one between colons is skipped.
    const char* given = std::getenv(name);
    entries.push_back(std::string(name) + "=" + (given != nullptr ? given : "") +
                      ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
  }
  return entries;
}

void ExpectOneReportForSentSignals(const SentSignalsCase& c) {
  const std::string head = "Exception (E[A-Za-z]+) in module " + kSentModule + " at [0-9A-F]{8}\\.\r\n";
  for (int round = 0; round < c.rounds; ++round) {
    SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.File("polygon.sol").c_str(), 0600), 0);
    RunOptions options;
    options.environment = WithoutSanitizerFaultHandlers();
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

// A fault signal that arrives before the error layer can report it waits
// until it can: here it is pending, with the four blocked, from before the
// program's first instruction.  Start-up lets them through once its hooks
// are in place, and the run ends with the one report before its first step;
// no run (mertol.sol untouched), no "Runtime error" line, no death by the
// signal.
TEST(RunInterrupted, FaultSignalPendingAtStartIsReportedOnceTheHooksAreInPlace) {
  if (kUnderEmulator)
    GTEST_SKIP() << "the user-mode emulator keeps a signal pending from before its own start to itself: the program "
                    "never sees it";
  const struct {
    const char* what;
    int signal;
    const char* class_name;
    const std::string& message;
  } cases[] = {
      {"SIGSEGV", SIGSEGV, "EAccessViolation", kSentAccess},
      {"SIGBUS", SIGBUS, "EAccessViolation", kSentAccess},
      {"SIGFPE", SIGFPE, "EInvalidOp", kSentInvalidOp},
      {"SIGILL", SIGILL, "EExternalException", kSentIllegal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("original.sol", "0 0 1 0");
    dir.Write("polygon.sol", "0 -1 0 1");
    dir.Write("mertol.sol", kPrevious);
    RunOptions options;
    options.pending_signal = c.signal;
    RunResult run = RunIn(dir.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::regex_match(run.err, std::regex("Exception "s + c.class_name + " in module " + kSentModule +
                                                     " at [0-9A-F]{8}\\.\r\n" + c.message + "\r\n\r\n")))
        << run.err;
    EXPECT_EQ(dir.Read("mertol.sol"), kPrevious);
  }
}

// SIGSEGV sent once at a random moment from the program's start until a
// little after its run would have ended, to a program started as a shell
// starts it and to one started with the fault signals blocked.  Whenever it
// lands, the process ends with the report and status 1, or with a completed
// run (status 0, nothing on either stream) when it came after the run had
// stopped taking such signals.  Only where nothing blocks it before the
// program's first instruction can it end the process by its default action,
// before the program could hold it.  Never the last-resort line.
TEST(RunInterrupted, FaultSignalAtARandomMomentOfStartUpGivesTheReportOrNothing) {
  if (kUnderEmulator)
    GTEST_SKIP() << "under the user-mode emulator a signal at a random moment mostly lands in the emulator's own "
                    "start-up, which is not the program's";
  constexpr int kTrials = 150;
  std::mt19937 random(20261217);
  for (bool blocked : {false, true}) {
    int reports = 0, completed = 0, killed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE(std::string(blocked ? "started blocked" : "started unblocked") + ", trial " + std::to_string(trial));
      ScratchDir dir;
      dir.Write("original.sol", "0 0 1 0");
      dir.Write("polygon.sol", "0 -1 0 1");
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(random));
      RunOptions options;
      options.faults_blocked = blocked;
      options.environment = WithoutSanitizerFaultHandlers();
      options.while_running = [&](pid_t pid) {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
        }
        ::kill(pid, SIGSEGV);
      };
      RunResult run = RunIn(dir.path(), kProgram, options);
      if (run.exit_status == 1) {
        ++reports;
        EXPECT_TRUE(std::regex_match(
            run.err,
            std::regex("Exception EAccessViolation in module [^ ]+ at [0-9A-F]{8}\\.\r\n" + kSentAccess + "\r\n\r\n")))
            << run.err;
        EXPECT_EQ(run.out, "");
      } else if (run.exit_status == 0) {
        ++completed;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");
      } else if (run.exit_status == -SIGSEGV && !blocked) {
        ++killed;
      } else {
        ADD_FAILURE() << "status " << run.exit_status << ", standard output '" << run.out << "', standard error '"
                      << run.err << "'";
      }
    }
    // Started blocked, a signal that came before the run's stop waited and
    // was reported: some of them did.
    if (blocked) {
      EXPECT_GT(reports, 0);
    }
    std::printf("%s, %d trials: %d reports, %d completed runs, %d ended by the signal before the program ran\n",
                blocked ? "started with the fault signals blocked" : "started as a shell starts it", kTrials, reports,
                completed, killed);
  }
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

// A program that never ends fails the test that started it, once its time
// is up, instead of holding the test (and every test after it) for ever: here
// a run waiting for a writer of its named-pipe input that never comes.
TEST(RunIn, ProgramThatOutlivesItsTimeLimitIsKilledAndFailsTheTest) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0");
  ASSERT_EQ(::mkfifo(dir.File("polygon.sol").c_str(), 0600), 0);
  RunOptions options;
  options.time_limit = std::chrono::seconds(1);
  pid_t started = 0;
  options.while_running = [&](pid_t pid) { started = pid; };
  RunResult run;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NONFATAL_FAILURE(run = RunIn(dir.path(), kProgram, options), "hung");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exit_status, -SIGKILL);
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(10));
  // Killed and waited for: nothing of it is left.
  ASSERT_GT(started, 0);
  EXPECT_NE(::kill(started, 0), 0);
  EXPECT_EQ(dir.Read("mertol.sol"), kAbsent);
}

// The program's environment is this process's, with the options' entries in
// place of inherited ones of their names.
TEST(RunIn, EnvironmentEntriesTakeThePlaceOfInheritedOnes) {
  if (kUnderEmulator) GTEST_SKIP() << "the emulator starts only programs of the target, and the shell is none";
  ASSERT_EQ(::setenv("POINTSIDE_TEST_KEPT", "inherited", 1), 0);
  ASSERT_EQ(::setenv("POINTSIDE_TEST_REPLACED", "inherited", 1), 0);
  ScratchDir dir;
  RunOptions options;
  options.argument = "-c";
  options.arguments = {"env | grep '^POINTSIDE_TEST_' | sort"};
  options.environment = {"POINTSIDE_TEST_REPLACED=own", "POINTSIDE_TEST_ADDED=own"};
  RunResult run = RunIn(dir.path(), "/bin/sh", options);
  ::unsetenv("POINTSIDE_TEST_KEPT");
  ::unsetenv("POINTSIDE_TEST_REPLACED");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "POINTSIDE_TEST_ADDED=own\nPOINTSIDE_TEST_KEPT=inherited\nPOINTSIDE_TEST_REPLACED=own\n");
}

}  // namespace
}  // namespace pointside::testing
