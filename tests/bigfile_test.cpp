// A run reads only what it needs: the line that holds the fourth number, in
// requests of 128 bytes.  Neither its time nor its memory may grow with the
// size of an input file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace pointside::testing {
namespace {

const std::string kProgram = POINTSIDE_EXE;

TEST(LargeInput, OneGibibyteFileWhoseFirstLineHoldsTheNumbers) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0\r\n");
  // A sparse file: the first line, then 1 GiB of zero bytes, which are blanks
  // and would be read as such by a reader that went on.
  std::string probe = dir.File("polygon.sol");
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string line = "0 -1 0 1\r\n";
  ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);

  RunResult run = RunIn(dir.path(), kProgram);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");

  // The children's peak resident size stays far below the file's size.
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "KiB";
}

TEST(LargeInput, EndlessPipeIsReadOnlyAsFarAsTheFirstLine) {
  ScratchDir dir;
  dir.Write("original.sol", "0 0 1 0\r\n");
  std::string probe = dir.File("polygon.sol");
  ASSERT_EQ(::mkfifo(probe.c_str(), 0644), 0);

  // A writer that would go on for a gibibyte; it stops when the program has
  // gone and the pipe breaks.  What it got rid of before then is what the
  // program read plus what the pipe holds.
  ::signal(SIGPIPE, SIG_IGN);
  std::atomic<long long> written{0};
  std::thread writer([&] {
    int fd = ::open(probe.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::string chunk = "0 -1 0 1\r\n" + std::string(4096 - 10, ' ');
    const long long limit = 1LL << 30;
    while (written < limit) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n <= 0) break;
      written += n;
      chunk.assign(4096, '7');  // after the first line: one endless token
    }
    ::close(fd);
  });

  RunResult run = RunIn(dir.path(), kProgram);
  writer.join();
  ::signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Read("mertol.sol"), "1.000 -1.000\r\n");
  // A pipe holds at most 1 MiB here; a reader that went on would have drained
  // the whole gibibyte.
  EXPECT_LT(written.load(), 2LL << 20);
}

}  // namespace
}  // namespace pointside::testing
