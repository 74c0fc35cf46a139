// The requests that the built program answers instead of a run: --help,
// --version and --explain ADDRESS.  Each is made in a directory where a run
// would succeed, so a request that ran the program after all would show in
// "mertol.sol" or on standard error.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/addresses.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

const std::string kProgram = POINTSIDE_EXE;

// Every file of a directory with its bytes.
std::map<std::string, std::string> Contents(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    files[name] = dir.Read(name);
  }
  return files;
}

// A directory ready for a run, with an earlier result in it.
void WriteReadyInputs(const ScratchDir& dir) {
  dir.Write("original.sol", "0 0 1 0");
  dir.Write("polygon.sol", "0 -1 0 1");
  dir.Write("mertol.sol", "previous\r\n");
}

// Makes the request in a ready directory and checks that no file changed.
RunResult Request(const std::vector<std::string>& arguments, bool close_stdout = false) {
  ScratchDir dir;
  WriteReadyInputs(dir);
  const auto before = Contents(dir);
  RunResult result = RunWithArguments(dir.path(), kProgram, arguments, close_stdout);
  EXPECT_EQ(Contents(dir), before) << "a request changed the directory";
  return result;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

// --audit: the run's texts beside the exact ones, and the files as they were,
// mertol.sol included, whether it was there or not and whether the run
// succeeds or fails.
TEST(Requests, AuditWritesItsLineAndTouchesNoFile) {
  RunResult r = Request({"--audit"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "same\t1.000\t-1.000\t1.000\t-1.000\n");
  EXPECT_EQ(r.err, "");
  const struct {
    const char* polygon;
    const char* original;
    const char* line;
  } cases[] = {
      {"0.2 0.6 0.3 0.9", "0 0 0.1 0.3", "side\t0.000\t-0.000\t0.000\t0.000\n"},
      {"0.0625 0 -0.0625 0", "0 0 0 1", "digits\t0.063\t-0.063\t0.062\t-0.062\n"},
      {"1e300 0 0 0", "0 0 0 1e300", "failed\t-\t-\t 1.0E+0600\t0.000\n"},
      {"1e30000 0 0 0", "0 0 0 1", "beyond\t+Inf\t0.000\t?\t?\n"},
      {nullptr, "0 0 0 1", "failed\t-\t-\t-\t-\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.polygon != nullptr) dir.Write("polygon.sol", c.polygon);
    dir.Write("original.sol", c.original);
    const auto before = Contents(dir);
    RunResult audit = RunWithArguments(dir.path(), kProgram, {"--audit"});
    EXPECT_EQ(audit.exit_status, 0);
    EXPECT_EQ(audit.out, c.line);
    EXPECT_EQ(audit.err, "");
    EXPECT_EQ(Contents(dir), before) << "the audit changed the directory";
  }
}

TEST(Requests, HelpTellsTheFilesTheRequestsAndTheManual) {
  RunResult r = Request({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FirstLine(r.out), "Usage: pointside\n");
  for (const char* needed :
       {"polygon.sol", "original.sol", "mertol.sol", "--version", "--explain ADDRESS", "Exit status", "--audit",
        "VERDICT TAB SIDE1 TAB SIDE2 TAB EXACT1 TAB EXACT2", "--batch --audit"}) {
    EXPECT_NE(r.out.find(needed), std::string::npos) << "--help does not mention " << needed;
  }
  // Where the manual is differs by system (the package tests hold each
  // build's line to what its package ships); it is the last line, and the
  // page in the source tree is named alike.
  const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_EQ(last.rfind("Manual: ", 0), 0u) << last;
  EXPECT_NE(last.find(" man/pointside.1)\n"), std::string::npos) << last;
}

TEST(Requests, VersionIsTheProjectVersion) {
  RunResult r = Request({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FirstLine(r.out), "pointside " POINTSIDE_PROJECT_VERSION "\n");
}

TEST(Requests, ExplainPrintsTheRowOfEveryFailingPointInEitherCase) {
  for (const FailingPoint& row : FailingPoints()) {
    const std::string digits = Hex8(static_cast<std::uint32_t>(row.site));
    std::string lower = digits;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string expected =
        digits + ": " + row.step + "\nCause: " + row.cause + "\nmertol.sol afterwards: " + row.afterwards + "\n";
    for (const std::string& written : {digits, lower}) {
      SCOPED_TRACE(written);
      RunResult r = Request({"--explain", written});
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, expected);
    }
  }
}

// What is not written as a report prints an address, and eight digits that
// are no failing point, each get their own one-line refusal.
TEST(Requests, ExplainRefusesWhatIsNoFailingPointWithOneLineAndStatus2) {
  const std::string not_an_address =
      "' is not an address as an error report prints it; give its eight hexadecimal digits, such as 00010003\n";
  // The manual named as --help's last line names it, on each system.
  const std::string help = Request({"--help"}).out;
  const std::string manual_line = help.substr(help.rfind("\nManual: ") + 9);
  const std::string manual = manual_line.substr(0, std::min(manual_line.find(" ("), manual_line.find(',')));
  const std::string no_failing_point =
      "' is no failing point of this program; the manual lists them all (" + manual + ")\n";
  const struct {
    std::string argument;
    std::string shown;  // as the refusal quotes it
    const std::string& refusal;
  } cases[] = {
      {"00010010", "00010010", no_failing_point},  // between the file steps' points
      {"00010000", "00010000", no_failing_point},
      {"00000000", "00000000", no_failing_point},  // the number of no site
      {"FFFFFFFF", "FFFFFFFF", no_failing_point},
      {"10003", "10003", not_an_address},          // 00010003 without its leading zeros
      {"0001003", "0001003", not_an_address},      // seven digits
      {"000100030", "000100030", not_an_address},  // nine
      {"0x010003", "0x010003", not_an_address},    // a prefix
      {"0001000G", "0001000G", not_an_address},
      {" 0010003", " 0010003", not_an_address},
      {"", "", not_an_address},
      {"00010003\n00010004", "00010003?00010004", not_an_address},  // a line break shows as '?'
      {std::string(50, '1'), std::string(40, '1') + "...", not_an_address},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    RunResult r = Request({"--explain", c.argument});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pointside: '" + c.shown + c.refusal);
  }
}

}  // namespace
}  // namespace pointside::testing
