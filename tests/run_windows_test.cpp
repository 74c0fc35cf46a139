// The built program on Windows, end to end, meeting the file services' own
// conditions: another process holding a file, a read-only result file.
#include <gtest/gtest-spi.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/holder_windows.h"
#include "support/run_cases.h"

namespace pointside::testing {
namespace {

TEST(RunFails, FileHeldByAnotherProcessIsASharingViolation) {
  struct Case {
    const char* what;
    const char* held;
    DWORD access;
    std::string err;
  };
  const Case cases[] = {
      {"probe file open for writing", "polygon.sol", GENERIC_WRITE, Report("EInOutError", "00010003", "I/O error 32.")},
      {"segment file open for writing", "original.sol", GENERIC_WRITE,
       Report("EInOutError", "00010006", "I/O error 32.")},
      {"result file open for reading by one who lets nobody write", "mertol.sol", GENERIC_READ,
       Report("EInOutError", "00010009", "I/O error 32.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteGoodInputs(dir);
    dir.Write("mertol.sol", kPrevious);
    Holder holder(dir.File(c.held), c.access, FILE_SHARE_READ);
    ASSERT_TRUE(holder.holds());
    RunResult run = RunIn(dir.path(), kProgram);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.Read("mertol.sol"), kPrevious);
  }
}

TEST(RunFails, ReadOnlyResultFile) {
  ScratchDir dir;
  WriteGoodInputs(dir);
  dir.Write("mertol.sol", kPrevious);
  const std::string result = dir.File("mertol.sol");
  ASSERT_TRUE(::SetFileAttributesA(result.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE probe = ::CreateFileA(result.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    ::SetFileAttributesA(result.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this user may write a read-only file (Wine run as root): run the tests as another user";
  }
  RunResult run = RunIn(dir.path(), kProgram);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Report("EInOutError", "00010009", "File access denied."));
  ::SetFileAttributesA(result.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dir.Read("mertol.sol"), kPrevious);
}

// With no standard error the report is lost, and the exit status still
// tells; with no standard output nothing changes.
TEST(RunWithoutStandardHandles, OutcomeUnchanged) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0");
  RunResult no_error = RunIn(dir.path(), kProgram, false, true);
  EXPECT_EQ(no_error.exit_status, 1);
  EXPECT_EQ(no_error.out, "");
  dir.Write("polygon.sol", "0 -1 0 1");
  RunResult no_output = RunIn(dir.path(), kProgram, true, false);
  EXPECT_EQ(no_output.exit_status, 0);
  EXPECT_EQ(no_output.err, "");
  EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");
}

// A request whose answer cannot be written (no standard output handle) ends
// with status 2, and standard error says why with the system's number.
TEST(Requests, AnswerWithoutStandardOutputGivesStatus2AndSaysWhy) {
  for (const char* request : {"--help", "--version"}) {
    SCOPED_TRACE(request);
    ScratchDir dir;
    RunResult r = RunIn(dir.path(), kProgram, true, false, request);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "pointside: the answer could not be written to standard output: system error 6\n");
  }
}

// `--version` with `output` as its standard output, which is then closed.
RunResult VersionInto(HANDLE output) {
  ScratchDir dir;
  RunOptions options;
  options.argument = "--version";
  options.stdout_fd = HandleToLong(output);
  RunResult r = RunIn(dir.path(), kProgram, options);
  ::CloseHandle(output);
  return r;
}

// The system's number in the line is GetLastError's value in decimal, as
// here 112 for a full device.
TEST(Requests, AnswerIntoAFullDeviceSaysSystemError112) {
  HANDLE full = ::CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no full device reachable here";
  RunResult r = VersionInto(full);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "pointside: the answer could not be written to standard output: system error 112\n");
}

// A pipe whose reader is gone: the number a write to one gives here, in
// decimal (232 for a pipe of the system's; under Wine a pipe of the host's,
// as a shell pipeline gives, says 233).
TEST(Requests, AnswerIntoAPipeWithoutReaderSaysTheSystemsNumberInDecimal) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  ::CloseHandle(read_end);
  DWORD written = 0;
  ASSERT_FALSE(::WriteFile(write_end, "x", 1, &written, nullptr));
  const DWORD no_reader = ::GetLastError();
  // Above 9, its decimal and hexadecimal forms differ.
  ASSERT_GT(no_reader, 9u);
  RunResult r = VersionInto(write_end);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "pointside: the answer could not be written to standard output: system error " +
                       std::to_string(no_reader) + "\n");
}

// A start that fails for a reason that passes is tried again, a bounded
// number of times; a start that fails for good is not.
TEST(RunIn, StartFailingForAPassingReasonIsTriedAgain) {
  struct Case {
    const char* what;
    std::vector<unsigned long> codes;  // what the attempts give, in turn
    unsigned long last;
    int attempts;
  };
  const std::vector<unsigned long> always_internal(kStartAttempts + 3, ERROR_INTERNAL_ERROR);
  const Case cases[] = {
      {"started at once", {0}, 0, 1},
      {"internal error twice, then started", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, 0}, 0, 3},
      {"out of resources, then started", {ERROR_NO_SYSTEM_RESOURCES, 0}, 0, 2},
      {"no such program", {ERROR_FILE_NOT_FOUND, 0}, ERROR_FILE_NOT_FOUND, 1},
      {"not a program", {ERROR_BAD_EXE_FORMAT, 0}, ERROR_BAD_EXE_FORMAT, 1},
      {"internal error every time", always_internal, ERROR_INTERNAL_ERROR, kStartAttempts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int calls = 0;
    const unsigned long last = StartRetryingPassingFailures([&]() { return c.codes.at(calls++); });
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(calls, c.attempts);
  }
}

// A program that waits past its time limit (here a batch reading a list
// from a pipe nobody writes to) is ended, and the test fails saying so.
TEST(RunIn, ProgramThatOutlivesItsTimeLimitIsKilledAndFailsTheTest) {
  const std::string name = "\\\\.\\pipe\\pointside-silent-" + std::to_string(::GetCurrentProcessId());
  HANDLE pipe =
      ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  ScratchDir dir;
  RunOptions options;
  options.argument = "--batch";
  options.input_file = name;
  options.time_limit = std::chrono::seconds(1);
  DWORD started = 0;
  options.while_running = [&](pid_t pid) { started = static_cast<DWORD>(pid); };
  RunResult run;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NONFATAL_FAILURE(run = RunIn(dir.path(), kProgram, options), "hung");
  const auto took = std::chrono::steady_clock::now() - start;
  ::CloseHandle(pipe);
  EXPECT_EQ(run.exit_status, static_cast<int>(kKilledStatus));
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(20));
  // Ended and waited for: nothing of it is left running.
  ASSERT_NE(started, 0u);
  HANDLE gone = ::OpenProcess(SYNCHRONIZE, FALSE, started);
  if (gone != nullptr) {
    EXPECT_EQ(::WaitForSingleObject(gone, 0), WAIT_OBJECT_0);
    ::CloseHandle(gone);
  }
}

}  // namespace
}  // namespace pointside::testing
