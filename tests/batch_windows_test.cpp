// The batch on Windows: lists written with CR LF, and the names that lead
// to no directory a case can be joined to.
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/run_cases.h"

namespace pointside::testing {
namespace {

const std::string kOk = "0\t00000000\t-\t-\t";
const std::string kMissing = "1\t00010003\tEInOutError\tFile not found\t";

RunResult Batch(const ScratchDir& root, const std::string& list, const char* jobs) {
  ScratchDir list_dir;
  list_dir.Write("list", list);
  RunOptions options;
  options.argument = "--batch";
  options.arguments = {"--jobs", jobs};
  options.input_file = list_dir.File("list");
  return RunIn(root.path(), kProgram, options);
}

// A CR before the LF ends the name and is not echoed; lines end in LF alone.
// An empty name, a file, a missing name and a name whose join with a case's
// file would pass what the ANSI calls take are each a case without inputs.
TEST(BatchWindows, CarriageReturnsEndNamesAndNoDirectoryIsACaseWithoutInputs) {
  ScratchDir root;
  std::filesystem::create_directory(root.File("good"));
  root.Write("good/original.sol", "0 0 1 0");
  root.Write("good/polygon.sol", "0 -1 0 1");
  root.Write("a file", "not a directory");
  // A directory whose path leaves no room for "\original.sol" within the
  // 259 bytes of the ANSI calls.
  std::string deep = root.path();
  while (deep.size() < 250) {
    deep += "\\d";
    std::filesystem::create_directory(deep);
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RunResult run = Batch(root, "good\r\n\r\na file\r\nmissing\r\n" + deep + "\r\ngood\\\r\ngood", jobs);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (const std::string& line : {kOk + "good", kMissing, kMissing + "a file", kMissing + "missing", kMissing + deep,
                                    kOk + "good\\", kOk + "good"})
      expected += line + "\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(root.Read("good/mertol.sol"), "1.000 -1.000\r\n");
    EXPECT_FALSE(std::filesystem::exists(root.File("mertol.sol")));
  }
}

// A drive alone names that drive's current directory, which is no directory
// of the list's: a case without inputs, even where the drive's root holds a
// case.
TEST(BatchWindows, DriveAloneIsACaseWithoutInputs) {
  ScratchDir root;
  root.Write("original.sol", "0 0 1 0");
  root.Write("polygon.sol", "0 -1 0 1");
  std::string target = root.path();
  for (char& c : target)
    if (c == '/') c = '\\';
  if (!::DefineDosDeviceA(0, "Y:", target.c_str())) GTEST_SKIP() << "no drive Y: could be made for the test";
  if (::GetFileAttributesA("Y:\\polygon.sol") == INVALID_FILE_ATTRIBUTES) {
    ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, "Y:", nullptr);
    GTEST_SKIP() << "the drive Y: made for the test does not reach the scratch directory here";
  }
  RunResult run = Batch(root, "Y:\r\nY:\\\r\n", "1");
  ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, "Y:", nullptr);
  EXPECT_EQ(run.out, kMissing + "Y:\n" + kOk + "Y:\\\n");
  EXPECT_EQ(run.exit_status, 1);
}

// A directory listed twice under two names at several jobs is never run by
// two threads at once: a second run at the same time would meet the first
// one's share mode on mertol.sol.
TEST(BatchWindows, OneDirectoryUnderTwoNamesRunsOneListingAtATime) {
  ScratchDir root;
  std::filesystem::create_directory(root.File("a"));
  root.Write("a/original.sol", "0 0 1 0");
  root.Write("a/polygon.sol", "0 -1 0 1");
  std::string list;
  for (int i = 0; i < 100; ++i) list += "a\r\n.\\a\\\r\n" + root.File("a") + "\r\n";
  RunResult one = Batch(root, list, "1");
  RunResult many = Batch(root, list, "4");
  EXPECT_EQ(one.exit_status, 0);
  EXPECT_EQ(many.exit_status, 0);
  EXPECT_EQ(many.out, one.out);
}

}  // namespace
}  // namespace pointside::testing
