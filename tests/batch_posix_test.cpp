// The batch mode on what only POSIX systems have: symbolic links, a name
// holding a zero byte, a directory without search permission and a
// directory as standard input.  Each name of the list is a case of its own,
// and the exit status sums up the batch.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

// A run of the batch over `list` in `dir`, standard input from a file.
RunResult Batch(const ScratchDir& dir, const std::string& list) {
  ScratchDir list_dir;
  list_dir.Write("list", list);
  RunOptions options;
  options.argument = "--batch";
  options.input_file = list_dir.File("list");
  return RunIn(dir.path(), kProgram, options);
}

void MakeCase(const ScratchDir& root, const std::string& name, const std::string& original,
              const std::string& polygon) {
  std::filesystem::create_directories(root.File(name));
  root.Write(name + "/original.sol", original);
  root.Write(name + "/polygon.sol", polygon);
}

TEST(BatchMode, NamesThatAreNoDirectoryAreFailedCasesOfTheirOwn) {
  ScratchDir root;
  MakeCase(root, "good", "0 0 1 0", "0 -1 0 1");
  root.Write("a file", "not a directory");
  std::filesystem::create_symlink("good", root.File("link"));
  const std::string missing = "\t00010003\tEInOutError\tFile not found\t";
  const std::string ok = "0\t00000000\t-\t-\t";
  // The last name needs no line feed; an empty line and a zero byte name no
  // directory; a link to one is entered as cd enters it; an absolute name
  // does not depend on where the batch runs.
  RunResult run =
      Batch(root, std::string("good\na file\nmissing\n\nno\0where\nlink\n", 35) + root.File("good") + "\ngood");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ok + "good\n" + "1" + missing + "a file\n" + "1" + missing + "missing\n" + "1" + missing + "\n" +
                         "1" + missing + std::string("no\0where", 8) + "\n" + ok + "link\n" + ok + root.File("good") +
                         "\n" + ok + "good\n");
  EXPECT_EQ(root.Read("good/mertol.sol"), "1.000 -1.000\r\n");
  EXPECT_EQ(root.Read("a file"), "not a directory");
  EXPECT_FALSE(std::filesystem::exists(root.File("mertol.sol")));
}

TEST(BatchMode, ExitStatusOfTheWholeBatch) {
  ScratchDir root;
  MakeCase(root, "good", "0 0 1 0", "0 -1 0 1");
  EXPECT_EQ(Batch(root, "").exit_status, 0);
  RunResult all_good = Batch(root, "good\ngood\n");
  EXPECT_EQ(all_good.exit_status, 0);
  EXPECT_EQ(all_good.out, "0\t00000000\t-\t-\tgood\n0\t00000000\t-\t-\tgood\n");
  // A list that cannot be read: standard input is a directory.
  RunOptions options;
  options.argument = "--batch";
  options.input_file = root.File("good");
  RunResult unreadable = RunIn(root.path(), kProgram, options);
  EXPECT_EQ(unreadable.exit_status, 2);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_NE(unreadable.err, "");
}

// A failed case leaves files open, as a failed run does until its process
// ends; the batch must let them go, or a later case that writes the same
// file would meet the first one's lock.
TEST(BatchMode, FilesAFailedCaseLeftOpenAreReleased) {
  ScratchDir root;
  MakeCase(root, "overflow", "0 0 0 1e300", "1e300 0 0 0");
  MakeCase(root, "same result file", "0 0 1 0", "0 -1 0 1");
  std::filesystem::create_symlink("../overflow/mertol.sol", root.File("same result file/mertol.sol"));
  RunResult run = Batch(root, "overflow\nsame result file\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out,
            "1\t00020052\tEOverflow\tFloating point overflow\toverflow\n"
            "0\t00000000\t-\t-\tsame result file\n");
  EXPECT_EQ(root.Read("overflow/mertol.sol"), "1.000 -1.000\r\n");
}

TEST(BatchMode, DirectoryThatCannotBeEntered) {
  ScratchDir root;
  MakeCase(root, "closed", "0 0 1 0", "0 -1 0 1");
  ASSERT_EQ(::chmod(root.File("closed").c_str(), 0), 0);
  // Root enters every directory: as root, the batch runs as the unprivileged
  // user nobody, who may pass through the scratch folder but not into it.
  const bool as_nobody = ::geteuid() == 0;
  if (as_nobody) {
    ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
  }
  ScratchDir list_dir;
  list_dir.Write("list", "closed\n");
  RunOptions options;
  options.argument = "--batch";
  options.input_file = list_dir.File("list");
  if (as_nobody) options.run_as_user = 65534;
  RunResult run = RunIn(root.path(), kProgram, options);
  ::chmod(root.File("closed").c_str(), 0700);
  if (as_nobody && run.exit_status == 127) {
    GTEST_SKIP() << "root enters every directory, and the user nobody cannot start the program where it was built";
  }
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "1\t00010003\tEInOutError\tFile not found\tclosed\n");
  EXPECT_EQ(root.Read("closed/mertol.sol"), kAbsent);
}

}  // namespace
}  // namespace pointside::testing
