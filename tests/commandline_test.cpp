// The requests that the built program answers instead of a run: --help,
// --version and --explain ADDRESS.  Each is made in a directory where a run
// would succeed, so a request that ran the program after all would show in
// "mertol.sol" or on standard error.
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

TEST(Requests, HelpTellsTheFilesTheRequestsAndTheManual) {
  RunResult r = Request({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FirstLine(r.out), "Usage: pointside\n");
  for (const char* needed : {"polygon.sol", "original.sol", "mertol.sol", "--version", "--explain ADDRESS",
                             "Exit status", "man pointside"}) {
    EXPECT_NE(r.out.find(needed), std::string::npos) << "--help does not mention " << needed;
  }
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

TEST(Requests, ExplainRefusesWhatIsNoFailingPointWithOneLineAndStatus2) {
  const char* const not_addresses[] = {
      "00010000",  // eight digits, but no failing point
      "00000000",  // the number of no site
      "FFFFFFFF",
      "0001003",    // seven digits
      "000100030",  // nine
      "0x010003",   // a prefix
      "0001000G",  " 0010003", "", "00010003\n00010004",
  };
  for (const char* argument : not_addresses) {
    SCOPED_TRACE(argument);
    RunResult r = Request({"--explain", argument});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
  }
}

TEST(Requests, AnswerThatCannotBeWrittenGivesStatus2) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"--version"}, {"--explain", "00010003"}}) {
    SCOPED_TRACE(arguments.front());
    RunResult r = Request(arguments, /*close_stdout=*/true);
    EXPECT_EQ(r.exit_status, 2);
  }
}

}  // namespace
}  // namespace pointside::testing
