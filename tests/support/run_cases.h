// The end-to-end cases of a run: the inputs, and what the program leaves
// behind.  The tests of the program itself and the differential test of the
// library and the batch mode run the same rows.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "support/test_support.h"

namespace pointside::testing {

inline const std::string kAbsent = "<absent>";
inline const std::string kPrevious = "previous\r\n";

// The built program, and the module its report names: its file name,
// "pointside.exe" on Windows.
inline const std::string kProgram = POINTSIDE_EXE;
std::string ProgramModule();

// The two lines of a report and the empty line behind them.
std::string Report(const std::string& class_name, const std::string& digits, const std::string& message_line,
                   const std::string& module = ProgramModule());

// A run that succeeds.
struct SuccessCase {
  const char* name;
  std::string original;
  std::string polygon;
  std::string result;  // the whole of "mertol.sol"
  // When set, "mertol.sol" is a symbolic link to this name, which does not
  // exist yet.
  const char* result_link = nullptr;
};

// The rows of a run that succeeds, and of one that fails; each table is
// made once.
std::span<const SuccessCase> SuccessCases();

// A run that fails.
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

std::span<const FailureCase> FailureCases();

// Whether a row needs what only POSIX systems have: a symbolic link, a
// resource limit.
bool NeedsPosix(const SuccessCase& c);
bool NeedsPosix(const FailureCase& c);

void WriteIfGiven(const ScratchDir& dir, const std::string& name, const std::optional<std::string>& bytes);
// A directory ready for a successful run except for what the test does to
// "mertol.sol".
void WriteGoodInputs(const ScratchDir& dir);

// Runs the program on a row and checks all it leaves behind.
void ExpectSuccess(const SuccessCase& c);
void ExpectFailure(const FailureCase& c);

}  // namespace pointside::testing
