// The built program on Windows, end to end, meeting the file services' own
// conditions: another process holding a file, a read-only result file.
#include <windows.h>

#include <string>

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

}  // namespace
}  // namespace pointside::testing
