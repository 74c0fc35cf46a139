// The requests' answers meeting what POSIX systems do to a standard output:
// closed, a full device, or a pipe whose reader is gone.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace pointside::testing {
namespace {

const std::string kProgram = POINTSIDE_EXE;

// Standard output closed, a full device, or a pipe whose reader is gone: the
// answer is lost, the status is 2 (not death by SIGPIPE), and one line on
// standard error says why.
TEST(Requests, AnswerThatCannotBeWrittenGivesStatus2AndSaysWhy) {
  const std::string head = "pointside: the answer could not be written to standard output: ";
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  ::close(pipe_ends[0]);
  const struct {
    const char* what;
    bool close_stdout;
    int stdout_fd;
    std::string reason;
  } outputs[] = {
      {"closed", true, -1, "Bad file descriptor"},
      {"/dev/full", false, full, "No space left on device"},
      {"a pipe without reader", false, pipe_ends[1], "Broken pipe"},
  };
  for (const auto& output : outputs) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--explain", "00010003"}, {"--audit"}}) {
      SCOPED_TRACE(std::string(output.what) + ", " + arguments.front());
      ScratchDir dir;
      RunOptions options;
      options.close_stdout = output.close_stdout;
      options.stdout_fd = output.stdout_fd;
      options.argument = arguments.front();
      options.arguments.assign(arguments.begin() + 1, arguments.end());
      RunResult r = RunIn(dir.path(), kProgram, options);
      EXPECT_EQ(r.exit_status, 2);
      EXPECT_EQ(r.err, head + output.reason + "\n");
    }
  }
  ::close(full);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace pointside::testing
