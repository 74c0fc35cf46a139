// The batch's command line: --jobs N after --batch, and what is no such
// request.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

TEST(BatchCommandLine, WrongJobsIsAnsweredWithStatusTwo) {
  ScratchDir dir;
  WriteGoodInputs(dir);
  const std::string answer =
      "pointside: --jobs takes a number of cases at a time from 0 to 4096 (0: one for each processor)\n";
  const std::vector<std::vector<std::string>> wrong = {{"--jobs"},
                                                       {"-j"},
                                                       {"--jobs", "-1"},
                                                       {"--jobs", "x"},
                                                       {"-j", "2x"},
                                                       {"--jobs", ""},
                                                       {"--jobs", "4097"},
                                                       {"--jobs", "99999999999999999999"},
                                                       {"--jobs", "4294967300"},
                                                       {"--jobs=", "2"},
                                                       {"--jobs=-1"},
                                                       {"-j4097"},
                                                       {"--progress", "-j"}};
  for (const auto& arguments : wrong) {
    std::string trace;
    for (const std::string& a : arguments) trace += " '" + a + "'";
    SCOPED_TRACE("--batch" + trace);
    RunOptions options;
    options.argument = "--batch";
    options.arguments = arguments;
    RunResult run = RunIn(dir.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, answer);
    EXPECT_EQ(dir.Read("mertol.sol"), kAbsent);
  }
}

// The count joined to the option, as other tools take it, and --progress in
// any place behind --batch: the same lines as one job; the summary alone
// goes to standard error.  A word that is no option, behind one, is refused.
TEST(BatchCommandLine, OptionsInEveryFormGiveOneJobsLines) {
  ScratchDir root;
  WriteGoodInputs(root);
  std::filesystem::create_directory(root.File("b"));
  root.Write("list", ".\nmissing\nb\n.\n");
  const std::string expected =
      "0\t00000000\t-\t-\t.\n1\t00010003\tEInOutError\tFile not found\tmissing\n"
      "1\t00010003\tEInOutError\tFile not found\tb\n0\t00000000\t-\t-\t.\n";
  const std::regex summary("pointside: 4 cases, 2 failed, [0-9]+\\.[0-9]{3} s, [0-9]+ cases/s\n");
  const std::vector<std::vector<std::string>> forms = {
      {"--jobs=3"}, {"-j3"}, {"-j", "2", "--progress"}, {"--progress", "--jobs", "2"}, {"--progress"}};
  for (const auto& arguments : forms) {
    std::string trace;
    for (const std::string& a : arguments) trace += " " + a;
    SCOPED_TRACE("--batch" + trace);
    RunOptions options;
    options.argument = "--batch";
    options.arguments = arguments;
    options.input_file = root.File("list");
    RunResult run = RunIn(root.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, expected);
    const bool progress = std::find(arguments.begin(), arguments.end(), "--progress") != arguments.end();
    if (progress) EXPECT_TRUE(std::regex_match(run.err, summary)) << run.err;
    else EXPECT_EQ(run.err, "");
  }
  RunOptions options;
  options.argument = "--batch";
  options.arguments = {"--jobs", "2", "more"};
  options.input_file = root.File("list");
  RunResult run = RunIn(root.path(), kProgram, options);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "pointside: --batch takes only --jobs N, --progress and --audit (see pointside --help)\n");
}

// --audit among the batch's options: each case's audit line with its name,
// in the listed order at any jobs, the batch's status (1 when a run fails),
// the progress summary, and no file created or changed anywhere.
TEST(BatchCommandLine, AuditWritesALineForEachCaseAndNoFile) {
  ScratchDir root;
  const struct {
    const char* name;
    const char* polygon;
    const char* original;
    const char* line;
  } cases[] = {
      {"good", "0 -1 0 1", "0 0 1 0", "same\t1.000\t-1.000\t1.000\t-1.000"},
      {"on the line", "0.2 0.6 0.3 0.9", "0 0 0.1 0.3", "side\t0.000\t-0.000\t0.000\t0.000"},
      {"rejected", "0 -1 x 1", "0 0 1 0", "failed\t-\t-\t-\t-"},
      {"missing", nullptr, nullptr, "failed\t-\t-\t-\t-"},
  };
  std::string list, expected;
  for (const auto& c : cases) {
    if (c.polygon != nullptr) {
      std::filesystem::create_directory(root.File(c.name));
      root.Write(std::string(c.name) + "/polygon.sol", c.polygon);
      root.Write(std::string(c.name) + "/original.sol", c.original);
    }
    list += c.name;
    list += "\n";
    expected += c.line;
    expected += "\t";
    expected += c.name;
    expected += "\n";
  }
  root.Write("good/mertol.sol", "previous\r\n");
  root.Write("list", list + list);
  const std::regex summary("pointside: 8 cases, 4 failed, [0-9]+\\.[0-9]{3} s, [0-9]+ cases/s\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--audit"}, {"--jobs", "3", "--audit"}, {"--audit", "--progress", "-j2"}}) {
    SCOPED_TRACE(arguments.size());
    RunOptions options;
    options.argument = "--batch";
    options.arguments = arguments;
    options.input_file = root.File("list");
    RunResult run = RunIn(root.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, expected + expected);
    if (arguments.back() == "-j2") EXPECT_TRUE(std::regex_match(run.err, summary)) << run.err;
    else EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(root.Read("good/mertol.sol"), "previous\r\n");
  EXPECT_EQ(root.Read("on the line/mertol.sol"), kAbsent);
  EXPECT_EQ(root.Read("rejected/mertol.sol"), kAbsent);
  // Every case succeeding: status 0.
  root.Write("list", "good\non the line\n");
  RunOptions options;
  options.argument = "--batch";
  options.arguments = {"--audit"};
  options.input_file = root.File("list");
  EXPECT_EQ(RunIn(root.path(), kProgram, options).exit_status, 0);
}

// The top of the range is a count like any other: 4096 threads start and the
// lines come back in the listed order (4097 is refused above).
TEST(BatchCommandLine, MostJobsIsAccepted) {
  ScratchDir root;
  std::filesystem::create_directory(root.File("good"));
  root.Write("good/original.sol", "0 0 1 0");
  root.Write("good/polygon.sol", "0 -1 0 1");
  root.Write("list", "good\nmissing\n");
  RunOptions options;
  options.argument = "--batch";
  options.arguments = {"--jobs", "4096"};
  options.input_file = root.File("list");
  RunResult run = RunIn(root.path(), kProgram, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "0\t00000000\t-\t-\tgood\n1\t00010003\tEInOutError\tFile not found\tmissing\n");
  EXPECT_EQ(root.Read("good/mertol.sol"), "1.000 -1.000\r\n");
}

// --jobs without a leading --batch, and --batch followed by anything else,
// are command lines like any other: ignored, and the run goes on.
TEST(BatchCommandLine, JobsWithoutBatchIsIgnored) {
  const std::vector<std::vector<std::string>> ignored = {
      {"--jobs", "4"}, {"-j", "2", "--batch"}, {"--batch", "4"}, {"--progress", "--batch"}};
  for (const auto& arguments : ignored) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    ScratchDir dir;
    WriteGoodInputs(dir);
    RunResult run = RunWithArguments(dir.path(), kProgram, arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");
  }
}

// Names listed at several jobs come back in the order listed, whichever
// case finishes first, the last one too.
TEST(BatchCommandLine, JobsKeepTheListedOrder) {
  ScratchDir root;
  std::string list, expected;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "case " + std::to_string(i);
    if (i % 3 != 2) {
      std::filesystem::create_directory(root.File(name));
      root.Write(name + "/original.sol", "0 0 1 0");
      root.Write(name + "/polygon.sol", i % 3 == 0 ? "0 -1 0 1" : "0 -1 x 1");
    }
    list += name + "\n";
    expected += (i % 3 == 0   ? "0\t00000000\t-\t-\t"
                 : i % 3 == 1 ? "1\t00010004\tEInOutError\tInvalid numeric input\t"
                              : "1\t00010003\tEInOutError\tFile not found\t") +
                name + "\n";
  }
  // The last name needs no line feed.
  list.pop_back();
  root.Write("list", list);
  RunOptions options;
  options.argument = "--batch";
  options.arguments = {"--jobs", "3"};
  options.input_file = root.File("list");
  RunResult run = RunIn(root.path(), kProgram, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
}

}  // namespace
}  // namespace pointside::testing
