// The batch on Windows: lists written with CR LF, and the names that lead
// to no directory a case can be joined to.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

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
// case.  The drive Y: is made for the test; Wine makes none that way, and
// tests/windows/wine_ctest.sh gives its prefix a drive Y: of its own, whose
// root the test then uses.
TEST(BatchWindows, DriveAloneIsACaseWithoutInputs) {
  ScratchDir root;
  std::string target = root.path();
  for (char& c : target)
    if (c == '/') c = '\\';
  root.Write("original.sol", "0 0 1 0");
  root.Write("polygon.sol", "0 -1 0 1");
  std::string drive_root = target;
  const bool defined =
      ::DefineDosDeviceA(0, "Y:", target.c_str()) && ::GetFileAttributesA("Y:\\polygon.sol") != INVALID_FILE_ATTRIBUTES;
  if (!defined) {
    ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, "Y:", nullptr);
    const DWORD attributes = ::GetFileAttributesA("Y:\\");
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      GTEST_SKIP() << "no drive Y: could be made for the test, and there is none (tests/windows/wine_ctest.sh maps one "
                      "under Wine)";
    drive_root = "Y:";
    std::ofstream("Y:\\original.sol", std::ios::binary) << "0 0 1 0";
    std::ofstream("Y:\\polygon.sol", std::ios::binary) << "0 -1 0 1";
  }
  const std::string result = drive_root + "\\mertol.sol";
  ::DeleteFileA(result.c_str());
  ASSERT_NE(::GetFileAttributesA("Y:\\polygon.sol"), INVALID_FILE_ATTRIBUTES);
  std::string expected = kMissing + "Y:\n";
  expected += kOk + "Y:\\\n";
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RunResult run = Batch(root, "Y:\r\nY:\\\r\n", jobs);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.exit_status, 1);
    std::ifstream written(result, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()),
              "1.000 -1.000\r\n");
  }
  if (defined) {
    ::DefineDosDeviceA(DDD_REMOVE_DEFINITION, "Y:", nullptr);
  } else {
    for (const char* file : {"Y:\\original.sol", "Y:\\polygon.sol", "Y:\\mertol.sol"}) ::DeleteFileA(file);
  }
}

// The joined path of a case's longest file ("\original.sol") must fit the
// 259 bytes of the ANSI calls: a directory name of 247 bytes is one too
// long and is a case without inputs; one of 246 runs.  A name that ends in
// its separator may be one byte longer.  The inputs are written by way of
// the long-path prefix, which takes any length.
TEST(BatchWindows, NameOneByteTooLongForTheAnsiCallsIsACaseWithoutInputs) {
  ScratchDir root;
  std::string base = root.path();
  for (char& c : base)
    if (c == '/') c = '\\';
  ASSERT_LT(base.size(), 200u);
  const std::string too_long = base + "\\" + std::string(247 - base.size() - 1, 'd');
  const std::string fits = too_long.substr(0, 246);
  ASSERT_EQ(too_long.size(), 247u);
  for (const std::string& dir : {too_long, fits}) {
    const std::filesystem::path long_path = "\\\\?\\" + dir;
    std::filesystem::create_directory(long_path);
    std::ofstream(long_path / "original.sol", std::ios::binary) << "0 0 1 0";
    std::ofstream(long_path / "polygon.sol", std::ios::binary) << "0 -1 0 1";
    ASSERT_TRUE(std::filesystem::exists(long_path / "polygon.sol"));
  }
  const std::pair<std::string, std::string> names[] = {
      {too_long, kMissing}, {fits, kOk}, {too_long + "\\", kMissing}, {fits + "\\", kOk}};
  std::string list, expected;
  for (const auto& [name, outcome] : names) {
    list += name + "\r\n";
    expected += outcome;
    expected += name + "\n";
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RunResult run = Batch(root, list, jobs);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("\\\\?\\" + too_long) / "mertol.sol"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path("\\\\?\\" + fits) / "mertol.sol"));
  }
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
