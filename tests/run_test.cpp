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

#include "support/run_support.h"

namespace pointside::testing {
namespace {

using namespace std::string_literals;

TEST(RunSucceeds, WritesBothSideValuesOnOneLine) {
  const SuccessCase cases[] = {
      {"quadrant", "0 0 1 0", "0 -1 0 1", "1.000 -1.000\r\n"},
      // The line holding the fourth number ends the reading: a fifth number
      // and anything on later lines (even text that is no number) is ignored.
      {"one number per line", "0\r\n0\r\n1\r\n0\r\nnot a number\r\n", "0\n-1\r\n0\r\n1 5 junk\r\nmore junk\r\n",
       "1.000 -1.000\r\n"},
      {"empty probe file", "1 2 4 6", "", "2.000 2.000\r\n"},
      {"segment file with two numbers", "1 2", "3 5 -1 0", "-1.000 2.000\r\n"},
      // (2^27+1)^2 - 2^26*(2^28+4) = 1 only if both products keep 64 bits.
      {"products kept in extended precision", "0 0 268435460 134217729", "134217729 67108864 0 0", "1.000 0.000\r\n"},
      // (+0)(-3) - (+0)(5) is -0; the second point gives -3 - 5.
      {"negative zero side value", "0 0 5 -3", "0 0 1 1", "-0.000 -8.000\r\n"},
      {"probe points on the line", "1 1 3 5", "2 3 -1 -3", "0.000 0.000\r\n"},
      {"infinite probe coordinates", "0 0 0 1", "1e5120 0 -1e6000 0", "+Inf -Inf\r\n"},
      {"scientific form from 2^120 on", "0 0 0 1152921504606846976", "1152921504606846976 0 1152921504606846848 0",
       " 1.3E+0036 1329227995784915725000000000000000000.000\r\n"},
      {"scientific form, both signs", "0 0 0 1", "1e300 0 -1.5e37 0", " 1.0E+0300 -1.5E+0037\r\n"},
      // +0 - 1e-320 keeps its minus sign only if 1e-320 was stored as a
      // subnormal; (-0 - 0)(+0) - 0 is -0 only if -1e-400 was stored as -0.
      {"subnormal and negative zero read", "0 0 1 0", "0 1e-320 -1e-400 0", "-0.000 -0.000\r\n"},
      // 70 digits: the first 64 give 3, the last six give 100.
      {"a run of 70 digits is two numbers", "0 0 1 2", Padded("3", 64) + "000100 1 1", "-94.000 1.000\r\n"},
      {"control bytes separate numbers",
       "0\x00\x01"s
       "0\x02\x1f"
       "1\x7\x08"
       "0\x10",
       "\t0\x00-1\x0e\x10"s
       "0\x19\x0b"
       "1\x00"s,
       "1.000 -1.000\r\n"},
      {"Ctrl-Z ends the probe file", "0 0 1 0",
       "0 -1\x1a"
       "5 7",
       "1.000 0.000\r\n"},
      {"token of 64 bytes", "0 0 1 0", "0 -" + Padded("1", 63) + " 0 1", "1.000 -1.000\r\n"},
      // The 65th byte starts a token of its own: P1 = (0, 5), P2 = (3, 4).
      {"token of 65 bytes", "0 0 1 2", Padded("5", 65) + " 3 4", "-5.000 2.000\r\n"},
      // 200 bytes are four tokens: 2, 3, 1 and the last eight bytes, 4.
      {"token of 200 bytes", "0 0 1 2", Padded("2", 64) + Padded("3", 64) + Padded("1", 64) + Padded("4", 8),
       "1.000 -2.000\r\n"},
  };
  for (const SuccessCase& c : cases) ExpectSuccess(c);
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
  const std::string bad_input = "Invalid numeric input.";
  const std::string overflow = "Floating point overflow.";
  const std::string invalid_op = "Invalid floating point operation.";
  const FailureCase cases[] = {
      {"probe file missing (the segment file is not needed)", std::nullopt, std::nullopt,
       Report("EInOutError", "00010003", "File not found."), kPrevious},
      {"segment file missing", std::nullopt, "0 -1 0 1", Report("EInOutError", "00010006", "File not found."),
       kPrevious},
      {"invalid token in the probe file", "0 0 1 0", "0 1,5 0 1", Report("EInOutError", "00010004", bad_input),
       kPrevious},
      {"invalid token in the segment file", "0 0 x 0", "0 -1 0 1", Report("EInOutError", "00010007", bad_input),
       kPrevious},
      // The overflow of 1e400 ends the run, but the code of the bad token is
      // still pending, and the report's own check reports it instead.
      {"invalid token, then a number beyond double", "0 0 1 0", "x 1e400 0 0",
       Report("EInOutError", "000100FF", bad_input), kPrevious},
      // The bad token behind 2e308 is never read, or its code would be reported.
      {"2e308 stored as P1x", "0 0 1 0", "2e308 x 0 0", Report("EOverflow", "00020021", overflow), kPrevious},
      {"1e5000 read as P1y", "0 0 1 0", "1 1e5000 0 0", Report("EOverflow", "00020012", overflow), kPrevious},
      {"1e400 stored as Ax", "1e400 0 1 0", "0 -1 0 1", Report("EOverflow", "00020041", overflow), kPrevious},
      {"Side1 beyond double", "0 0 0 1e300", "1e300 0 0 0", Report("EOverflow", "00020052", overflow), ""},
      {"Side2 beyond double", "0 0 0 1e300", "0 0 1e300 0", Report("EOverflow", "00020062", overflow), ""},
      {"infinity times zero in Side1", "0 0 1 0", "1e5120 0 0 0", Report("EInvalidOp", "00020051", invalid_op), ""},
      {"infinity minus infinity in Side1", "1e5120 0 0 1", "1e5120 0 0 0", Report("EInvalidOp", "00020051", invalid_op),
       ""},
      {"infinity times zero in Side2", "0 0 0 1", "0 0 0 1e5120", Report("EInvalidOp", "00020061", invalid_op), ""},
  };
  for (const FailureCase& c : cases) ExpectFailure(c);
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
