#include "support/run_cases.h"

#include <filesystem>
#include <string>

namespace pointside::testing {

namespace {

using namespace std::string_literals;

// A token of `width` bytes: zeros in front of `digits`.
std::string Padded(const std::string& digits, std::size_t width) {
  return std::string(width - digits.size(), '0') + digits;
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

}  // namespace

std::string ProgramModule() { return std::filesystem::path(kProgram).filename().string(); }

std::string Report(const std::string& class_name, const std::string& digits, const std::string& message_line,
                   const std::string& module) {
  return "Exception " + class_name + " in module " + module + " at " + digits + ".\r\n" + message_line + "\r\n\r\n";
}

std::span<const SuccessCase> SuccessCases() {
  static const SuccessCase cases[] = {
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
      // An exponent far beyond the scale's range, still within the 32 bits it
      // is gathered in, gives infinity.
      {"exponent of ten digits", "0 0 0 1", "1e3000000000 0 0 0", "+Inf 0.000\r\n"},
      // From 2^63 on an integer token is still read digit by digit.
      {"integer token of 2^63", "0 0 0 1", "9223372036854775808 0 0 0", "9223372036854775810.000 0.000\r\n"},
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
      // Written through the link, as shell redirection writes: the target is
      // created and the link stays.
      {"result file a link to a file not there yet", "0 0 1 0", "0 -1 0 1", "1.000 -1.000\r\n", "result.txt"},
  };
  return cases;
}

std::span<const FailureCase> FailureCases() {
  const std::string bad_input = "Invalid numeric input.";
  const std::string overflow = "Floating point overflow.";
  const std::string invalid_op = "Invalid floating point operation.";
  static const FailureCase cases[] = {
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
  return cases;
}

bool NeedsPosix(const SuccessCase& c) { return c.result_link != nullptr; }

bool NeedsPosix(const FailureCase& c) {
  return c.result_link != nullptr || c.options.file_size_limit || c.options.stack_limit;
}

void WriteIfGiven(const ScratchDir& dir, const std::string& name, const std::optional<std::string>& bytes) {
  if (bytes) dir.Write(name, *bytes);
}

void WriteGoodInputs(const ScratchDir& dir) {
  dir.Write("original.sol", "0 0 1 0");
  dir.Write("polygon.sol", "0 -1 0 1");
}

void ExpectSuccess(const SuccessCase& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  dir.Write("original.sol", c.original);
  dir.Write("polygon.sol", c.polygon);
  if (c.result_link != nullptr) std::filesystem::create_symlink(c.result_link, dir.File("mertol.sol"));
  RunResult run = RunIn(dir.path(), kProgram);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Read("mertol.sol"), c.result);
  if (c.result_link != nullptr) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("mertol.sol")));
    EXPECT_EQ(dir.Read(c.result_link), c.result);
  }
}

void ExpectFailure(const FailureCase& c) {
  SCOPED_TRACE(c.name);
  ScratchDir dir;
  WriteIfGiven(dir, "original.sol", c.original);
  WriteIfGiven(dir, "polygon.sol", c.polygon);
  if (c.result_link != nullptr) std::filesystem::create_symlink(c.result_link, dir.File("mertol.sol"));
  else dir.Write("mertol.sol", kPrevious);
  RunResult run = RunIn(dir.path(), kProgram, c.options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(dir.Read("mertol.sol"), c.result);
}

}  // namespace pointside::testing
