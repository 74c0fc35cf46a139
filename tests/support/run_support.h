// The end-to-end tests' shared pieces: the built program, the exact report
// it writes, and the runners of the tables of successful and failed runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace pointside::testing {

inline const std::string kProgram = POINTSIDE_EXE;
inline const std::string kAbsent = "<absent>";
inline const std::string kPrevious = "previous\r\n";
// The module the report names: the executable's file name, "pointside.exe"
// on Windows.
inline const std::string kProgramModule = std::filesystem::path(kProgram).filename().string();

// The two lines of a report and the empty line behind them.
inline std::string Report(const std::string& class_name, const std::string& digits, const std::string& message_line,
                          const std::string& module = kProgramModule) {
  return "Exception " + class_name + " in module " + module + " at " + digits + ".\r\n" + message_line + "\r\n\r\n";
}

// A token of `width` bytes: zeros in front of `digits`.
inline std::string Padded(const std::string& digits, std::size_t width) {
  return std::string(width - digits.size(), '0') + digits;
}

inline void WriteIfGiven(const ScratchDir& dir, const std::string& name, const std::optional<std::string>& bytes) {
  if (bytes) dir.Write(name, *bytes);
}

// A directory ready for a successful run except for what the test does to
// "mertol.sol".
inline void WriteGoodInputs(const ScratchDir& dir) {
  dir.Write("original.sol", "0 0 1 0");
  dir.Write("polygon.sol", "0 -1 0 1");
}

struct SuccessCase {
  const char* name;
  std::string original;
  std::string polygon;
  std::string result;  // the whole of "mertol.sol"
  // When set, "mertol.sol" is a symbolic link to this name, which does not
  // exist yet.
  const char* result_link = nullptr;
};

inline void ExpectSuccess(const SuccessCase& c) {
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

struct FailureCase {
  const char* name;
  std::optional<std::string> original;  // nullopt: the file does not exist
  std::optional<std::string> polygon;
  std::string err;
  std::string result;  // "mertol.sol" afterwards; it holds kPrevious before
  RunOptions options = {};
  // When set, "mertol.sol" is instead a symbolic link to this name, which
  // does not exist; `result` is then what reading through the link gives.
  const char* result_link = nullptr;
};

inline void ExpectFailure(const FailureCase& c) {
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
