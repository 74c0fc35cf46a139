// The batch mode end to end, through `pointside --batch`: how it takes the
// names of its list (a zero byte, a name that comes in two reads) and that a
// long run of failed cases leaves no file open behind it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

using namespace std::string_literals;

const std::string kOk = "0\t00000000\t-\t-\t";
const std::string kMissing = "1\t00010003\tEInOutError\tFile not found\t";

void MakeCase(const ScratchDir& root, const std::string& name, const std::string& original,
              const std::string& polygon) {
  std::filesystem::create_directories(root.File(name));
  root.Write(name + "/original.sol", original);
  root.Write(name + "/polygon.sol", polygon);
}

RunOptions BatchOptions(const std::string& list) {
  RunOptions options;
  options.argument = "--batch";
  options.input_file = list;
  return options;
}

// A run of the batch in `root` over `list`, standard input from a file.
RunResult Batch(const ScratchDir& root, const std::string& list, RunOptions options = {}) {
  ScratchDir list_dir;
  list_dir.Write("list", list);
  options.argument = "--batch";
  options.input_file = list_dir.File("list");
  return RunIn(root.path(), kProgram, options);
}

// A name is the whole line: one with a zero byte names no directory, even
// when the bytes before the zero name one that holds a good case.
TEST(BatchNames, ANameWithAZeroByteIsAFailedCaseNotTheNameCutAtTheZero) {
  ScratchDir root;
  MakeCase(root, "good", "0 0 1 0", "0 -1 0 1");
  const std::string names[] = {"good\0where"s, "good\0"s, "\0good"s, "\0"s};
  std::string list, expected;
  for (const std::string& name : names) {
    list += name + "\n";
    expected += kMissing + name + "\n";
  }
  RunResult run = Batch(root, list);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(root.Read("good/mertol.sol"), kAbsent);
}

// Writes `parts` one after the other into the named pipe `fifo`, each only
// once the reader has taken every byte of the one before, so that each comes
// in a read of its own; then closes it.  Gives up after ten seconds.
void FeedInParts(const std::string& fifo, const std::vector<std::string>& parts) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const std::string& part : parts) {
    if (::write(fd, part.data(), part.size()) != static_cast<ssize_t>(part.size())) break;
    int unread = 1;
    while (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Let the reader finish the names it has and wait for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fd);
}

// A name whose bytes come in two or more reads of the list is one name: it
// runs once, whole, and the name behind it starts afresh.
TEST(BatchNames, ANameSplitAcrossReadsRunsOnceAndTheNextIsNotGluedToIt) {
  struct Case {
    const char* what;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"split inside the name, the next one in the same read", {"ca", "se1\ncase2\n"}},
      {"split right before the line feed", {"case1", "\ncase2\n"}},
      {"three reads, the last name without a line feed", {"ca", "se", "1\ncase2"}},
      {"the second name split as well", {"case1\nca", "se2\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir root;
    MakeCase(root, "case1", "0 0 1 0", "0 -1 0 1");
    MakeCase(root, "case2", "0 0 1 0", "0 1 0 -1");
    ScratchDir list_dir;
    const std::string fifo = list_dir.File("list");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The batch's standard input is opened before it starts, which waits for
    // the writer.
    std::thread feeder(FeedInParts, fifo, c.parts);
    RunResult run = RunIn(root.path(), kProgram, BatchOptions(fifo));
    feeder.join();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "0\t00000000\t-\t-\tcase1\n0\t00000000\t-\t-\tcase2\n");
    EXPECT_EQ(root.Read("case1/mertol.sol"), "1.000 -1.000\r\n");
    EXPECT_EQ(root.Read("case2/mertol.sol"), "-1.000 1.000\r\n");
  }
}

// A failed case leaves files open as a failed run leaves them to the end of
// its process; the batch closes every one of them.  Under a limit of 16
// descriptors, 40 failed cases in a row that each left one open would run
// the process out of them long before the good case behind.
TEST(BatchResources, EveryFileAFailedCaseOpenedIsClosed) {
  struct Kind {
    const char* name;  // its directory
    const char* original;
    const char* polygon;
    std::string line;  // the outcome, without the name
  };
  const Kind kinds[] = {
      {"probe left open", "0 0 1 0", "x 0 0 0", "1\t00010004\tEInOutError\tInvalid numeric input\t"},
      {"segment left open", "0 0 x 0", "0 -1 0 1", "1\t00010007\tEInOutError\tInvalid numeric input\t"},
      {"result left open", "0 0 0 1e300", "1e300 0 0 0", "1\t00020052\tEOverflow\tFloating point overflow\t"},
  };
  ScratchDir root;
  MakeCase(root, "good", "0 0 1 0", "0 -1 0 1");
  std::string list;
  std::vector<std::string> expected;
  for (const Kind& kind : kinds) {
    MakeCase(root, kind.name, kind.original, kind.polygon);
    for (int i = 0; i < 40; ++i) {
      list += kind.name + "\n"s;
      expected.push_back(kind.line + kind.name);
    }
    list += "good\n";
    expected.push_back(kOk + "good");
  }
  RunOptions options;
  options.open_files_limit = 16;
  RunResult run = Batch(root, list, options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  // Line by line, so that a failure shows the first case that went wrong
  // rather than 123 lines.
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(run.out.substr(start, end - start));
  EXPECT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size() && i < expected.size(); ++i) {
    if (lines[i] != expected[i]) {
      ADD_FAILURE() << "line " << i + 1 << " is \"" << lines[i] << "\" instead of \"" << expected[i] << "\"";
      break;
    }
  }
  EXPECT_EQ(root.Read("good/mertol.sol"), "1.000 -1.000\r\n");
}

}  // namespace
}  // namespace pointside::testing
