// The built program, run end to end in scratch directories with small input
// files: the exact bytes it leaves in "mertol.sol", its exit status, and the
// exact report on standard error.  These run on every platform; the tests of
// a platform's own mechanisms are in run_posix_test.cpp and
// run_windows_test.cpp.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

TEST(RunSucceeds, WritesBothSideValuesOnOneLine) {
  for (const SuccessCase& c : SuccessCases())
    if (!NeedsPosix(c)) ExpectSuccess(c);
}

// Every example in examples/ gives exactly its expected.sol; a cross build
// runs this on the other processor, where the bytes must be the same.
TEST(RunSucceeds, EveryExampleGivesItsExpectedFile) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(POINTSIDE_SOURCE_DIR) + "/examples")) {
    if (!entry.is_directory()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++examples;
    ScratchDir dir;
    for (const char* input : {"original.sol", "polygon.sol"})
      std::filesystem::copy_file(entry.path() / input, dir.File(input));
    std::ifstream expected_file(entry.path() / "expected.sol", std::ios::binary);
    ASSERT_TRUE(expected_file) << "no expected.sol";
    const std::string expected{std::istreambuf_iterator<char>(expected_file), std::istreambuf_iterator<char>()};
    RunResult run = RunIn(dir.path(), kProgram);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.Read("mertol.sol"), expected);
  }
  EXPECT_GT(examples, 0) << "no example found";
}

TEST(RunSucceeds, ReplacesWhatAnEarlierRunLeft) {
  ScratchDir dir;
  dir.Write("mertol.sol", "a much longer line left by someone else\r\nand a second one\r\n");
  dir.Write("original.sol", "0 0 1 0");
  dir.Write("polygon.sol", "0 -1 0 1");
  RunResult first = RunIn(dir.path(), kProgram);
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");

  dir.Write("polygon.sol", "0 -25 0 3");
  RunResult second = RunIn(dir.path(), kProgram);
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(dir.Read("mertol.sol"), "25.000 -3.000\r\n");
}

TEST(RunSucceeds, IgnoresItsArguments) {
  struct Case {
    const char* name;
    std::optional<std::string> polygon;
    int exit_status;
    std::string err;
    std::string result;
  };
  const Case cases[] = {
      {"success", "0 -1 0 1", 0, "", "1.000 -1.000\r\n"},
      {"failure", std::nullopt, 1, Report("EInOutError", "00010003", "File not found."), kAbsent},
  };
  // Only a command line that is exactly one request is answered instead of
  // a run; near misses of one are arguments like any other.
  const std::vector<std::string> command_lines[] = {
      {"polygon.sol"},
      {"-h"},
      {"--HELP"},
      {"--help", "--version"},
      {"--version", ""},
      {"--explain"},
      {"--explain=00010003"},
      {"--explain", "00010003", "00010004"},
      {"", "--help"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& arguments : command_lines) {
      std::string shown;
      for (const std::string& a : arguments) shown += " '" + a + "'";
      SCOPED_TRACE(std::string(c.name) + " with arguments" + shown);
      ScratchDir dir;
      dir.Write("original.sol", "0 0 1 0");
      WriteIfGiven(dir, "polygon.sol", c.polygon);
      RunResult run = RunWithArguments(dir.path(), kProgram, arguments);
      EXPECT_EQ(run.exit_status, c.exit_status);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(dir.Read("mertol.sol"), c.result);
    }
  }
}

TEST(RunFails, ReportsTheFailingPointAndLeavesTheResultFileAsTheStepLeftIt) {
  for (const FailureCase& c : FailureCases())
    if (!NeedsPosix(c)) ExpectFailure(c);
}

TEST(RunFails, ResultFileIsADirectory) {
  ScratchDir dir;
  WriteGoodInputs(dir);
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("mertol.sol")));
  RunResult run = RunIn(dir.path(), kProgram);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Report("EInOutError", "00010009", "File access denied."));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("mertol.sol")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("mertol.sol")));
}

}  // namespace
}  // namespace pointside::testing
