// The batch at several jobs and the directory call, where POSIX mechanisms
// show what they must get right: links to one directory, a list fed one name
// at a time through a pipe, a fault signal from outside, descriptors and
// stack running short, a closed list, and the signals a case's writes raise.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pointside.h"
#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

using namespace std::string_literals;

const std::string kOk = "0\t00000000\t-\t-\t";
const std::string kMissing = "1\t00010003\tEInOutError\tFile not found\t";

void MakeCase(const ScratchDir& root, const std::string& name) {
  std::filesystem::create_directories(root.File(name));
  root.Write(name + "/original.sol", "0 0 1 0");
  root.Write(name + "/polygon.sol", "0 -1 0 1");
}

RunResult Batch(const ScratchDir& root, const std::string& list, const std::vector<std::string>& more = {},
                RunOptions options = {}) {
  ScratchDir list_dir;
  list_dir.Write("list", list);
  options.argument = "--batch";
  options.arguments = more;
  options.input_file = list_dir.File("list");
  return RunIn(root.path(), kProgram, options);
}

// One directory under many names, listed many times: at four jobs no two
// listings of it may run at once (the second would meet the first one's
// lock on mertol.sol) and each runs after the one before, so the lines are
// one job's, byte for byte.
TEST(BatchJobs, OneDirectoryUnderManyNamesRunsOneListingAtATime) {
  ScratchDir root;
  MakeCase(root, "a");
  MakeCase(root, "b");
  std::filesystem::create_directory_symlink("a", root.File("link to a"));
  std::filesystem::create_directory_symlink(root.File("b"), root.File("absolute link to b"));
  std::string list;
  for (int i = 0; i < 150; ++i) list += "a\nlink to a\n./a/\nb\nabsolute link to b\nmissing\n";
  const RunResult one = Batch(root, list, {"--jobs", "1"});
  EXPECT_EQ(one.exit_status, 1);
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.out.find("I/O error"), std::string::npos);
  for (const char* jobs : {"4", "0"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const RunResult many = Batch(root, list, {"--jobs", jobs});
    EXPECT_EQ(many.exit_status, one.exit_status);
    EXPECT_EQ(many.err, "");
    EXPECT_EQ(many.out, one.out);
  }
  EXPECT_EQ(root.Read("a/mertol.sol"), "1.000 -1.000\r\n");
}

// The words that start a cross build's program through its emulator.
const std::vector<std::string>& EmulatorWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> list;
#if defined(POINTSIDE_EMULATOR)
    std::istringstream text(POINTSIDE_EMULATOR);
    for (std::string word; text >> word;) list.push_back(word);
#endif
    return list;
  }();
  return words;
}

// A child started with pipes on both sides, for a list fed as it goes.
struct Fed {
  pid_t pid = -1;
  int to = -1;    // its standard input
  int from = -1;  // its standard output
  int err = -1;   // its standard error

  // `nonblocking`: its standard input and output do not block, as some
  // parents hand them on.  `terminal`: its standard error is a terminal.
  // `list`: its standard input is this file instead of a pipe.
  Fed(const std::string& dir, const std::vector<std::string>& arguments, bool nonblocking = false,
      bool terminal = false, const std::string& list = "") {
    int in[2], out[2], error[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    if (terminal) {
      if (::openpty(&error[0], &error[1], nullptr, nullptr, nullptr) != 0) std::abort();
      termios raw{};
      ::tcgetattr(error[1], &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(error[1], TCSANOW, &raw);
      ::fcntl(error[0], F_SETFD, FD_CLOEXEC);
      ::fcntl(error[1], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(error, O_CLOEXEC) != 0) {
      std::abort();
    }
    if (!list.empty()) {
      ::close(in[0]);
      in[0] = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (nonblocking) {
      ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
      ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
    }
    std::vector<const char*> argv;
    for (const std::string& word : EmulatorWords()) argv.push_back(word.c_str());
    argv.push_back(kProgram.c_str());
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::signal(SIGPIPE, SIG_DFL);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(error[1], 2);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(error[1]);
    to = in[1];
    from = out[0];
    err = error[0];
  }

  void Send(const std::string& bytes) const {
    EXPECT_EQ(::write(to, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // The next line of its output, or what came before ten seconds passed.
  std::string Line() const {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.empty() || line.back() != '\n') {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{from, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (::read(from, &c, 1) != 1) break;
      line += c;
    }
    return line;
  }

  static std::string Rest(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }

  // Its exit status (-signal when killed), killed itself after ten seconds.
  int Wait() {
    if (to >= 0) ::close(to);
    to = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the batch did not end";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  ~Fed() {
    if (to >= 0) ::close(to);
    ::close(from);
    ::close(err);
  }
};

// A program that sends a name and waits for its line before the next gets
// each line in time, at one job and at several.
TEST(BatchJobs, ListFedOneNameAtATimeGetsEachLineBeforeTheNext) {
  ScratchDir root;
  MakeCase(root, "a");
  MakeCase(root, "b");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    Fed batch(root.path(), {"--batch", "--jobs", jobs});
    for (const std::string name : {"a", "missing", "b", "a"}) {
      batch.Send(name + "\n");
      EXPECT_EQ(batch.Line(), (name == "missing" ? kMissing : kOk) + name + "\n");
    }
    EXPECT_EQ(batch.Wait(), 1);
    EXPECT_EQ(Fed::Rest(batch.err), "");
  }
}

// A thread of the process other than its first, or 0 when it has none.
pid_t AnotherThread(pid_t pid) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const pid_t task = std::stoi(entry.path().filename().string());
    if (task != pid) return task;
  }
  return 0;
}

// A fault signal from another process stops the batch, whether it waits for
// names or for a case that cannot go on: the lines of the cases complete are
// written, one line says why, and the status is 2, which no case gives.
TEST(BatchStop, FaultSignalFromOutsideStopsTheBatchWithStatusTwo) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator takes a fault signal sent to it as its own";
  ScratchDir root;
  MakeCase(root, "a");
  MakeCase(root, "b");
  std::filesystem::create_directory(root.File("stuck"));
  root.Write("stuck/original.sol", "0 0 1 0");
  ASSERT_EQ(::mkfifo(root.File("stuck/polygon.sol").c_str(), 0600), 0);
  struct Case {
    const char* jobs;
    int signal;
    const char* name;
  } cases[] = {{"1", SIGSEGV, "SIGSEGV"},
               {"4", SIGSEGV, "SIGSEGV"},
               {"1", SIGBUS, "SIGBUS"},
               {"2", SIGFPE, "SIGFPE"},
               {"1", SIGILL, "SIGILL"}};
  for (const Case& c : cases) {
    for (bool while_stuck : {false, true}) {
      SCOPED_TRACE(std::string("--jobs ") + c.jobs + ", " + c.name + (while_stuck ? ", a case stuck" : ", waiting"));
      Fed batch(root.path(), {"--batch", "--jobs", c.jobs});
      batch.Send("a\n");
      ASSERT_EQ(batch.Line(), kOk + "a\n");
      int writer = -1;
      if (while_stuck) {
        // The case opens the pipe and then waits for bytes that never come;
        // the one before it, on another job, has written its result.
        std::filesystem::remove(root.File("b/mertol.sol"));
        batch.Send("b\nstuck\n");
        writer = OpenWhenReaderWaits(root.File("stuck/polygon.sol"));
        ASSERT_GE(writer, 0);
        for (int i = 0; i < 10000 && root.Read("b/mertol.sol") != "1.000 -1.000\r\n"; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Sent to the process, the signal reaches whichever thread the system
      // picks; sent to a worker's thread, it must still stop the batch.
      const pid_t worker = while_stuck ? AnotherThread(batch.pid) : 0;
      if (worker != 0) ::syscall(SYS_tgkill, batch.pid, worker, c.signal);
      else ::kill(batch.pid, c.signal);
      EXPECT_EQ(batch.Wait(), 2);
      EXPECT_EQ(Fed::Rest(batch.from), while_stuck ? kOk + "b\n" : "");
      EXPECT_EQ(Fed::Rest(batch.err), "pointside: the batch was stopped by "s + c.name + " from another process\n");
      if (writer >= 0) ::close(writer);
    }
  }
}

// Stopped by a fault signal while an earlier case is stuck (its input a
// named pipe nobody writes), the batch writes the lines one job would have
// written by then: those of the cases before it, not those of later ones that
// have finished.
TEST(BatchStop, FaultSignalFromOutsideKeepsTheListedOrder) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator takes a fault signal sent to it as its own";
  ScratchDir root;
  for (const char* name : {"a", "b", "c"}) MakeCase(root, name);
  std::filesystem::create_directory(root.File("stuck"));
  root.Write("stuck/original.sol", "0 0 1 0");
  ASSERT_EQ(::mkfifo(root.File("stuck/polygon.sol").c_str(), 0600), 0);
  Fed batch(root.path(), {"--batch", "--jobs", "4"});
  batch.Send("a\nstuck\nb\nc\n");
  // The later cases have written their results, and then their lines.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((root.Read("b/mertol.sol") != "1.000 -1.000\r\n" || root.Read("c/mertol.sol") != "1.000 -1.000\r\n") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(root.Read("c/mertol.sol"), "1.000 -1.000\r\n");
  ASSERT_EQ(root.Read("b/mertol.sol"), "1.000 -1.000\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(batch.pid, SIGSEGV);
  EXPECT_EQ(batch.Wait(), 2);
  EXPECT_EQ(Fed::Rest(batch.from), kOk + "a\n");
  EXPECT_EQ(Fed::Rest(batch.err), "pointside: the batch was stopped by SIGSEGV from another process\n");
}

// Descriptors a test process may have left to its children, closed so that
// a limit counts the program's own.
const std::string kCloseInherited = "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ";

// Out of descriptors, the batch cannot know what a case would give: it ends
// with status 2 and says why, instead of reporting the case's inputs as
// missing.  A single run under the same limit has what it needs.
TEST(BatchStop, RunningOutOfDescriptorsEndsTheBatch) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator needs descriptors of its own under the limit";
  if (kSanitized)
    GTEST_SKIP() << "the sanitized program is linked dynamically, and the loader needs descriptors of its own under "
                    "the limit";
  ScratchDir root;
  MakeCase(root, "a");
  MakeCase(root, "b");
  ScratchDir list_dir;
  list_dir.Write("list", "a\n");
  // Beside the three standard descriptors, no room for a case's directory,
  // or room for it and then none for its first file.
  for (const std::string limit : {"3", "4"}) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE("ulimit -n " + limit + ", --jobs " + jobs);
      RunOptions options;
      options.input_file = list_dir.File("list");
      options.argument = "-c";
      std::string script = kCloseInherited;
      script += "ulimit -n " + limit + " && exec \"$0\" --batch --jobs ";
      script += jobs;
      options.arguments = {script, kProgram};
      RunResult run = RunIn(root.path(), "/bin/sh", options);
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_EQ(run.out, "");
      // Several jobs do not fit either: the batch says it runs one.
      EXPECT_EQ(run.err, std::string(jobs[0] == '1' ? ""
                                                    : "pointside: --jobs 4: running 1 case at a time: the open-files "
                                                      "limit leaves room for no more\n") +
                             "pointside: the system ran out of open files or memory; the batch ends here\n");
      EXPECT_EQ(root.Read("a/mertol.sol"), kAbsent);
    }
  }
  RunOptions single;
  single.argument = "-c";
  single.arguments = {kCloseInherited + "ulimit -n 4 && exec \"$0\"", kProgram};
  RunResult run = RunIn(root.File("a"), "/bin/sh", single);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(root.Read("a/mertol.sol"), "1.000 -1.000\r\n");
}

// A batch that runs out at a later listing still writes the lines of the
// cases listed before it, as one job would.  The batch plans its jobs within
// the open-files limit it starts with, so the limit is lowered once it runs
// (as another process may do): the earlier case, an empty name, needs no
// descriptor, and the later one finds none, at every job count.
TEST(BatchStop, CasesListedBeforeTheOneThatRanOutKeepTheirLines) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator needs descriptors of its own under the limit";
  ScratchDir root;
  MakeCase(root, "a");
  MakeCase(root, "b");
  for (const char* jobs : {"1", "2", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    Fed batch(root.path(), {"--batch", "--jobs", jobs});
    batch.Send("a\n");
    ASSERT_EQ(batch.Line(), kOk + "a\n");
    // No descriptor free below the limit: it is put at the lowest free one.
    std::vector<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(batch.pid) + "/fd"))
      open.push_back(std::stoi(entry.path().filename().string()));
    int lowest_free = 0;
    while (std::find(open.begin(), open.end(), lowest_free) != open.end()) ++lowest_free;
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    ASSERT_EQ(::prlimit(batch.pid, RLIMIT_NOFILE, &limit, nullptr), 0);
    batch.Send("\nb\n");
    EXPECT_EQ(batch.Wait(), 2);
    EXPECT_EQ(Fed::Rest(batch.from), kMissing + "\n");
    EXPECT_EQ(Fed::Rest(batch.err), "pointside: the system ran out of open files or memory; the batch ends here\n");
    EXPECT_EQ(root.Read("b/mertol.sol"), kAbsent);
    std::filesystem::remove(root.File("a/mertol.sol"));
  }
}

// Under a stack limit that a single run fits in, so does the batch, at one
// job and at several (whose threads get stacks of that size).
TEST(BatchStop, BatchFitsWhereASingleRunFits) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' run-time needs more stack than the limit leaves";
  if (kUnderEmulator) GTEST_SKIP() << "the emulator keeps the stack limit for itself";
  ScratchDir root;
  MakeCase(root, "a");
  RunOptions single;
  single.stack_limit = 64 * 1024;
  ASSERT_EQ(RunIn(root.File("a"), kProgram, single).exit_status, 0);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RunOptions options;
    options.stack_limit = 64 * 1024;
    RunResult run = Batch(root, "a\nmissing\n", {"--jobs", jobs}, options);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.out, kOk + "a\n" + (kMissing + "missing\n"));
  }
}

// A list closed before the start cannot be read; it is not an empty list.
TEST(BatchStop, ClosedListIsAnErrorNotAnEmptyList) {
  if (kUnderEmulator) GTEST_SKIP() << "the shell starts the program without the emulator";
  ScratchDir root;
  RunOptions options;
  options.argument = "-c";
  options.arguments = {"exec \"$0\" --batch <&-", kProgram};
  RunResult run = RunIn(root.path(), "/bin/sh", options);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "pointside: cannot read the list of directories: standard input is closed\n");
  // An empty list is one.
  EXPECT_EQ(Batch(root, "").exit_status, 0);
}

// Every byte of an outcome, padding included: a call that must change
// nothing changes none.
std::string Bytes(const pointside_outcome& outcome) {
  return {reinterpret_cast<const char*>(&outcome), sizeof outcome};
}

std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    fds.push_back(entry.path().filename().string() + " " +
                  (entry.is_symlink() ? std::filesystem::read_symlink(entry.path()).string() : ""));
  std::sort(fds.begin(), fds.end());
  return fds;
}

// The directory call leaves every descriptor, the current directory and the
// signal mask as it found them, on success and after each kind of failure
// (failed cases leave files open until their process would end).
TEST(DirectoryCall, LeavesDescriptorsDirectoryAndSignalsAsFound) {
  ScratchDir root;
  MakeCase(root, "good");
  std::filesystem::create_directory(root.File("overflow"));
  root.Write("overflow/original.sol", "0 0 0 1e300");
  root.Write("overflow/polygon.sol", "1e300 0 0 0");
  std::filesystem::create_directory(root.File("bad number"));
  root.Write("bad number/original.sol", "0 0 1 0");
  root.Write("bad number/polygon.sol", "0 x 0 1");  // the second number
  root.Write("a file", "");
  const std::filesystem::path here = std::filesystem::current_path();
  sigset_t mask_before, mask_after;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
  const std::vector<std::string> before = OpenDescriptors();
  struct {
    std::string dir;
    int status;
    unsigned long address;
  } cases[] = {{"good", 0, 0},
               {"overflow", 1, 0x00020052},
               {"bad number", 1, 0x00010004},
               {"a file", 1, 0x00010003},
               {"missing", 1, 0x00010003},
               {"", 1, 0x00010003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    pointside_outcome out;
    const std::string path = c.dir.empty() ? "" : root.File(c.dir);
    EXPECT_EQ(pointside_run_directory(path.c_str(), &out), c.status);
    EXPECT_EQ(out.address, c.address);
    EXPECT_EQ(OpenDescriptors(), before);
  }
  ::pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
  for (int signal = 1; signal < 32; ++signal)
    EXPECT_EQ(sigismember(&mask_after, signal), sigismember(&mask_before, signal)) << signal;
  EXPECT_EQ(std::filesystem::current_path(), here);
  EXPECT_EQ(root.Read("good/mertol.sol"), "1.000 -1.000\r\n");
}

TEST(DirectoryCall, NullArgumentsAndADirectoryInsideTheOutcomeChangeNothing) {
  ScratchDir root;
  MakeCase(root, "good");
  pointside_outcome out;
  std::memset(&out, 0x5A, sizeof out);
  const std::string untouched = Bytes(out);
  EXPECT_EQ(pointside_run_directory(nullptr, &out), -1);
  EXPECT_EQ(pointside_run_directory(root.File("good").c_str(), nullptr), -1);
  // The name passed back in from the outcome's own room.
  const std::string name = root.File("good");
  ASSERT_LT(name.size(), sizeof out.message);
  EXPECT_EQ(Bytes(out), untouched);
  std::copy(name.c_str(), name.c_str() + name.size() + 1, out.message);
  const std::string with_name = Bytes(out);
  EXPECT_EQ(pointside_run_directory(out.message, &out), -1);
  EXPECT_EQ(Bytes(out), with_name);
  EXPECT_EQ(root.Read("good/mertol.sol"), kAbsent);
  // At the edge: a name whose zero byte is the outcome's first byte is
  // inside it; one byte earlier, it is not.
  struct {
    alignas(pointside_outcome) char room[2 * sizeof(pointside_outcome)];
  } memory;
  std::memset(memory.room, 'x', sizeof memory.room);
  auto* placed = reinterpret_cast<pointside_outcome*>(memory.room + sizeof(pointside_outcome));
  char* touching = memory.room + sizeof(pointside_outcome) - name.size();
  std::copy(name.c_str(), name.c_str() + name.size() + 1, touching);
  const std::string placed_before = Bytes(*placed);
  EXPECT_EQ(pointside_run_directory(touching, placed), -1);
  EXPECT_EQ(Bytes(*placed), placed_before);
  EXPECT_EQ(root.Read("good/mertol.sol"), kAbsent);
  std::copy(name.c_str(), name.c_str() + name.size() + 1, touching - 1);
  EXPECT_EQ(pointside_run_directory(touching - 1, placed), 0);
  EXPECT_EQ(root.Read("good/mertol.sol"), "1.000 -1.000\r\n");
}

// Inputs that lie inside the outcome would be cleared before they are read.
TEST(DirectoryCall, ComputeRefusesInputsInsideTheOutcome) {
  pointside_outcome out;
  ASSERT_EQ(pointside_compute("0 -1 0 1", 8, "0 0 1 0", 7, &out), 0);
  const std::string before = Bytes(out);
  // The result line "1.000 -1.000" passed back in as an input.
  EXPECT_EQ(pointside_compute(out.result, out.result_size, "0 0 1 0", 7, &out), -1);
  EXPECT_EQ(pointside_compute("0 -1 0 1", 8, out.report + 3, 4, &out), -1);
  EXPECT_EQ(Bytes(out), before);
  // Next to the outcome is not inside it: the bytes just before it, and
  // one byte more reaches in.
  struct {
    alignas(pointside_outcome) char room[2 * sizeof(pointside_outcome)];
  } memory;
  auto* placed = reinterpret_cast<pointside_outcome*>(memory.room + sizeof(pointside_outcome));
  char* before_it = memory.room + sizeof(pointside_outcome) - 8;
  const std::string probe = "0 -1 0 1";
  std::copy(probe.begin(), probe.end(), before_it);
  EXPECT_EQ(pointside_compute(before_it, 8, "0 0 1 0", 7, placed), 0);
  std::copy(probe.begin(), probe.end(), before_it);
  EXPECT_EQ(pointside_compute(before_it, 9, "0 0 1 0", 7, placed), -1);
  // The bytes just past the outcome are outside it too, and its last byte
  // is inside.
  auto* first = reinterpret_cast<pointside_outcome*>(memory.room);
  char* past_it = memory.room + sizeof(pointside_outcome);
  std::copy(probe.begin(), probe.end(), past_it);
  EXPECT_EQ(pointside_compute(past_it, 8, "0 0 1 0", 7, first), 0);
  EXPECT_EQ(std::string(first->result), "1.000 -1.000\r\n");
  std::copy(probe.begin(), probe.end(), past_it);
  EXPECT_EQ(pointside_compute("0 -1 0 1", 8, past_it - 1, 8, first), -1);
  // An input of size 0 there overlaps nothing: an empty file, whose numbers
  // read as zeros.
  EXPECT_EQ(pointside_compute(out.result, 0, "0 0 1 0", 7, &out), 0);
  EXPECT_EQ(std::string(out.result), "0.000 0.000\r\n");
}

// A directory without search permission is entered by nobody: its case has
// no inputs, as in the batch.  As root, the call runs in a child that has
// become the user nobody.
TEST(DirectoryCall, DirectoryThatCannotBeEnteredHasNoInputs) {
  ScratchDir root;
  MakeCase(root, "closed");
  ASSERT_EQ(::chmod(root.File("closed").c_str(), 0), 0);
  ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    pointside_outcome out;
    const int status = pointside_run_directory(root.File("closed").c_str(), &out);
    const std::string text = std::to_string(status) + " " + Hex8(out.address) + " " + out.message;
    ::write(answer[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  const int status =
      WaitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(60), "the directory call as nobody");
  std::string text = Fed::Rest(answer[0]);
  ::close(answer[0]);
  ::chmod(root.File("closed").c_str(), 0700);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(text, "1 00010003 File not found");
  EXPECT_EQ(root.Read("closed/mertol.sol"), kAbsent);
}

// A mertol.sol that is a pipe whose reader has gone: the write fails with
// the broken pipe's code, as in a run, and the signal it raises never
// reaches this process (whose SIGPIPE would end it).  A reader holds the
// pipe open, so that the call's open goes through, and lets go as soon as it
// sees the call's end connected (a read then finds no data instead of the
// end): the write, which comes later, breaks.  The reader runs on a
// processor of its own where there are two, so that the call cannot take its
// place between the two steps; should the write still come first, the
// attempt is repeated.
TEST(DirectoryCall, BrokenPipeSignalNeverReachesTheCaller) {
  ScratchDir root;
  MakeCase(root, "pipe");
  const std::string fifo = root.File("pipe/mertol.sol");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct sigaction previous {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ASSERT_EQ(::sigaction(SIGPIPE, &default_action, &previous), 0);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  auto pin = [](pthread_t thread, int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ::pthread_setaffinity_np(thread, sizeof one, &one);
  };
  if (cpus.size() == 2) pin(::pthread_self(), cpus[0]);
  int broken = 0;
  for (int attempt = 0; attempt < 50 && broken == 0; ++attempt) {
    const int held = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    std::atomic<bool> done{false};
    std::atomic<bool> watching{false};
    std::thread reader([&] {
      char byte;
      while (!done.load() && ::read(held, &byte, 1) == 0) watching = true;
      ::close(held);
    });
    if (cpus.size() == 2) pin(reader.native_handle(), cpus[1]);
    while (!watching.load()) std::this_thread::yield();
    pointside_outcome out;
    const int status = pointside_run_directory(root.File("pipe").c_str(), &out);
    done = true;
    reader.join();
    if (status == 1) {
      EXPECT_EQ(std::string(out.message), "I/O error 109");
      ++broken;
    } else {
      EXPECT_EQ(status, 0);
    }
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  }
  ::sched_setaffinity(0, sizeof allowed, &allowed);
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_GT(broken, 0) << "the reader was never gone before the write";
}

// How often each write signal reached this process's handler (lock-free,
// so that the handler may count).
std::atomic<int> g_broken_pipes{0};
std::atomic<int> g_size_limits{0};
void CountWriteSignal(int signal) { ++(signal == SIGPIPE ? g_broken_pipes : g_size_limits); }

// While alive, the two write signals reach CountWriteSignal, counted from 0.
class CountedWriteSignals {
 public:
  CountedWriteSignals() {
    struct sigaction counting {};
    counting.sa_handler = CountWriteSignal;
    ::sigemptyset(&counting.sa_mask);
    EXPECT_EQ(::sigaction(SIGPIPE, &counting, &previous_[0]), 0);
    EXPECT_EQ(::sigaction(SIGXFSZ, &counting, &previous_[1]), 0);
    g_broken_pipes = 0;
    g_size_limits = 0;
  }
  ~CountedWriteSignals() {
    ::sigaction(SIGPIPE, &previous_[0], nullptr);
    ::sigaction(SIGXFSZ, &previous_[1], nullptr);
  }
  CountedWriteSignals(const CountedWriteSignals&) = delete;
  CountedWriteSignals& operator=(const CountedWriteSignals&) = delete;
  static int Count(int signal) { return signal == SIGPIPE ? g_broken_pipes : g_size_limits; }

 private:
  struct sigaction previous_[2]{};
};

// A write signal that the caller holds blocked and pending is still pending
// after the call, and reaches its handler once when it lets it through:
// whether it was sent to the caller's thread or to its process, and whether
// or not the case's own write raised the same signal (a write past the
// file-size limit raises SIGXFSZ), which the call takes.
TEST(DirectoryCall, WriteSignalTheCallerHoldsPendingStaysTheCallers) {
  ScratchDir root;
  MakeCase(root, "good");
  const CountedWriteSignals counted;
  struct {
    int signal;
    const char* name;
  } const signals[] = {{SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"}};
  constexpr int kToThread = 1, kToProcess = 2;
  for (const auto& held : signals) {
    for (const int sent_to : {kToThread, kToProcess, kToThread | kToProcess}) {
      // The thread sanitizer's run-time queues the signals it intercepts
      // itself and delivers one held on both only once.
      if (kThreadSanitized && sent_to == (kToThread | kToProcess)) continue;
      for (const bool past_limit : {false, true}) {
        SCOPED_TRACE(std::string(held.name) + " sent to" + ((sent_to & kToThread) != 0 ? " the thread" : "") +
                     ((sent_to & kToProcess) != 0 ? " the process" : "") +
                     (past_limit ? ", the case's write past the file-size limit" : ", the case writes its result"));
        g_broken_pipes = 0;
        g_size_limits = 0;
        sigset_t block, previous;
        ::sigemptyset(&block);
        ::sigaddset(&block, held.signal);
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &previous), 0);
        if ((sent_to & kToThread) != 0) ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), held.signal);
        if ((sent_to & kToProcess) != 0) ::kill(::getpid(), held.signal);
        const std::vector<std::string> descriptors = OpenDescriptors();
        pointside_outcome out;
        int status = -1;
        {
          const OwnFileSizeLimit limit(past_limit ? std::optional<std::uint64_t>(4) : std::nullopt);
          status = pointside_run_directory(root.File("good").c_str(), &out);
        }
        EXPECT_EQ(status, past_limit ? 1 : 0);
        EXPECT_EQ(OpenDescriptors(), descriptors);
        sigset_t pending;
        ::sigpending(&pending);
        EXPECT_TRUE(sigismember(&pending, held.signal));
        EXPECT_EQ(CountedWriteSignals::Count(held.signal), 0);
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        // Held on the thread and on the process, it is pending twice.
        const int times = sent_to == (kToThread | kToProcess) ? 2 : 1;
        EXPECT_EQ(g_broken_pipes, held.signal == SIGPIPE ? times : 0);
        EXPECT_EQ(g_size_limits, held.signal == SIGXFSZ ? times : 0);
      }
    }
  }
}

// Whether the process `pid` waits in the open of a named pipe for the other
// end.
bool WaitsForAPipesOtherEnd(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where == "wait_for_partner";
}

// A write signal that another process sends to the caller while the call
// waits for the reader of a mertol.sol that is a named pipe is the caller's:
// its handler runs once, and the call still writes its result.
TEST(DirectoryCall, WriteSignalFromAnotherProcessDuringTheCallReachesTheCaller) {
  ScratchDir root;
  MakeCase(root, "pipe");
  const std::string fifo = root.File("pipe/mertol.sol");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const CountedWriteSignals counted;
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(signal == SIGPIPE ? "SIGPIPE" : "SIGXFSZ");
    g_broken_pipes = 0;
    g_size_limits = 0;
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t caller = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Once the call waits in its open (or after two seconds, when this
      // system does not say where a process waits), the signal, then the
      // reader that lets the call go on.
      ::close(answer[0]);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!WaitsForAPipesOtherEnd(caller) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::kill(caller, signal);
      const int reader = ::open(fifo.c_str(), O_RDONLY);
      const std::string line = reader >= 0 ? Fed::Rest(reader) : "";
      ::write(answer[1], line.data(), line.size());
      ::_exit(0);
    }
    ::close(answer[1]);
    pointside_outcome out;
    const int status = pointside_run_directory(root.File("pipe").c_str(), &out);
    EXPECT_EQ(WaitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(60), "the pipe's reader"), 0);
    EXPECT_EQ(Fed::Rest(answer[0]), "1.000 -1.000\r\n");
    ::close(answer[0]);
    EXPECT_EQ(status, 0) << out.message;
    EXPECT_EQ(CountedWriteSignals::Count(signal), 1);
    EXPECT_EQ(g_broken_pipes + g_size_limits, 1);
  }
}

// The batch's own cases, one job: names that are no directory, the exit
// status, files a failed case left open, and a directory without search
// permission.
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

// Empty when the user nobody can start the program in `dir`, else why not:
// the program (and in a cross build the emulator) may lie where nobody
// cannot reach it, as in a checkout under a folder only root may enter; the
// same start that answers its version decides.
std::string NobodyCannotStart(const std::string& dir) {
  RunOptions options;
  options.run_as_user = 65534;
  options.argument = "--version";
  const RunResult reached = RunIn(dir, kProgram, options);
  if (reached.exit_status == 0 && reached.out.rfind("pointside ", 0) == 0) return "";
  std::string why = "the user nobody cannot start the program where it was built (--version as nobody: status ";
  why += std::to_string(reached.exit_status);
  why += ", standard error '";
  why += reached.err;
  why += "')";
  return why;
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
  if (as_nobody) {
    options.run_as_user = 65534;
    if (const std::string why = NobodyCannotStart(root.path()); !why.empty()) {
      ::chmod(root.File("closed").c_str(), 0700);
      GTEST_SKIP() << "root enters every directory, and " << why;
    }
  }
  options.argument = "--batch";
  options.input_file = list_dir.File("list");
  RunResult run = RunIn(root.path(), kProgram, options);
  ::chmod(root.File("closed").c_str(), 0700);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "1\t00010003\tEInOutError\tFile not found\tclosed\n");
  EXPECT_EQ(root.Read("closed/mertol.sol"), kAbsent);
}

// A list of `count` cases, every fifth failing; the directories' names.
std::vector<std::string> ManyCases(const ScratchDir& root, int count, std::string& list) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::to_string(i));
    names.back().insert(0, 1, 'c');
    if (i % 5 == 4) std::filesystem::create_directory(root.File(names.back()));
    else MakeCase(root, names.back());
    list += names.back() + "\n";
  }
  return names;
}

// Any --jobs runs where one job runs: under a limit of 16 open files the
// batch takes no more descriptors than it leaves a case, and runs fewer
// cases at a time, saying so only when the count was asked for.
TEST(BatchScale, AnyJobsRunUnderATightOpenFilesLimit) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator needs descriptors of its own under the limit";
  if (kSanitized || kThreadSanitized)
    GTEST_SKIP() << "the sanitized program's loader needs descriptors of its own under the limit";
  ScratchDir root;
  std::string list;
  ManyCases(root, 300, list);
  const RunResult one = Batch(root, list, {"--jobs", "1"});
  ASSERT_EQ(one.exit_status, 1);
  for (const char* jobs : {"2", "8", "256", "4096", "0"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RunOptions options;
    options.open_files_limit = 16;
    const RunResult many = Batch(root, list, {"--jobs", jobs}, options);
    EXPECT_EQ(many.exit_status, 1);
    EXPECT_EQ(many.out, one.out);
    const std::regex fewer("pointside: --jobs "s + jobs +
                           ": running [0-9]+ cases at a time: the open-files limit leaves room for no more\n");
    if (std::strcmp(jobs, "2") == 0 || std::strcmp(jobs, "0") == 0) EXPECT_EQ(many.err, "");
    else EXPECT_TRUE(std::regex_match(many.err, fewer)) << many.err;
  }
  // Room for one case at a time beside the standard three: one for each
  // processor takes that, without a word.
  ScratchDir list_dir;
  list_dir.Write("list", list);
  RunOptions options;
  options.input_file = list_dir.File("list");
  options.argument = "-c";
  options.arguments = {kCloseInherited + "ulimit -n 6 && exec \"$0\" --batch --jobs 0", kProgram};
  const RunResult fitted = RunIn(root.path(), "/bin/sh", options);
  EXPECT_EQ(fitted.exit_status, 1);
  EXPECT_EQ(fitted.out, one.out);
  EXPECT_EQ(fitted.err, "");
}

// Under an address-space limit that one job runs in, eight jobs run too:
// their threads take small stacks.
TEST(BatchScale, EightJobsRunUnderAnAddressSpaceLimit) {
  if (kUnderEmulator) GTEST_SKIP() << "the emulator maps its own translation under the limit";
  if (kSanitized || kThreadSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any such limit";
  ScratchDir root;
  std::string list;
  ManyCases(root, 100, list);
  ScratchDir list_dir;
  list_dir.Write("list", list);
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RunOptions options;
    options.input_file = list_dir.File("list");
    options.argument = "-c";
    options.arguments = {"ulimit -v 65536 && exec \"$0\" --batch --jobs "s + jobs, kProgram};
    const RunResult run = RunIn(root.path(), "/bin/sh", options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    const RunResult one = Batch(root, list, {"--jobs", "1"});
    EXPECT_EQ(run.out, one.out);
  }
}

// Whether `text` holds a line for each directory of `names` that has a
// mertol.sol, and none for the others, in the listed order, each once and
// whole.
void ExpectALineForEveryCaseThatRan(const ScratchDir& root, const std::vector<std::string>& names,
                                    const std::string& out) {
  ASSERT_TRUE(out.empty() || out.back() == '\n') << "a line is cut";
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (root.Read(names[i] + "/mertol.sol") != kAbsent) expected += kOk + names[i] + "\n";
    else if (out.find("\t" + names[i] + "\n") != std::string::npos) expected += kMissing + names[i] + "\n";
  }
  EXPECT_EQ(out, expected);
}

// SIGINT, SIGTERM and SIGHUP stop the batch after the cases under way,
// while it waits for names, while it runs, and while a case waits for a
// named pipe nobody writes to (given up): every case that changed its
// mertol.sol has its line, none other does, and the batch ends by the
// signal, as the parent would see it without the batch.
TEST(BatchInterrupt, EveryCaseThatRanHasItsLineAndTheSignalEndsTheBatch) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator handles these signals itself";
  struct Signal {
    int number;
    const char* name;
  };
  for (const Signal signal : {Signal{SIGINT, "SIGINT"}, Signal{SIGTERM, "SIGTERM"}, Signal{SIGHUP, "SIGHUP"}}) {
    for (const char* jobs : {"1", "2"}) {
      for (const char* when : {"waiting", "running", "stuck"}) {
        SCOPED_TRACE(std::string(signal.name) + ", --jobs " + jobs + ", " + when);
        ScratchDir root;
        std::string list;
        const std::vector<std::string> names = ManyCases(root, std::strcmp(when, "running") == 0 ? 4000 : 3, list);
        Fed batch(root.path(), {"--batch", "--jobs", jobs});
        int writer = -1;
        if (std::strcmp(when, "waiting") == 0) {
          batch.Send(list);
          for (const std::string& name : names) EXPECT_NE(batch.Line(), "") << name;
        } else if (std::strcmp(when, "running") == 0) {
          batch.Send(list);
          // Signalled once the first cases have run.
          for (int i = 0; i < 5000 && root.Read("c10/mertol.sol") == kAbsent; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
          std::filesystem::create_directory(root.File("stuck"));
          root.Write("stuck/original.sol", "0 0 1 0");
          ASSERT_EQ(::mkfifo(root.File("stuck/polygon.sol").c_str(), 0600), 0);
          batch.Send(list + "stuck\nc0\n");
          writer = OpenWhenReaderWaits(root.File("stuck/polygon.sol"));
          ASSERT_GE(writer, 0);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(batch.pid, signal.number);
        const int status = batch.Wait();
        std::string out = Fed::Rest(batch.from);
        EXPECT_EQ(status, -signal.number);
        EXPECT_EQ(Fed::Rest(batch.err),
                  "pointside: the batch was stopped by "s + signal.name + "; every case that ran has its line\n");
        if (std::strcmp(when, "waiting") == 0) {
          EXPECT_EQ(out, "");
        } else if (std::strcmp(when, "stuck") == 0) {
          std::string expected;
          for (const char* name : {"c0", "c1", "c2"}) expected += kOk + name + "\n";
          // Listed after the stuck one, c0 may run again at two jobs, on the
          // thread that is not stuck.
          if (jobs[0] == '2' && out.size() > expected.size()) expected += kOk + "c0\n";
          EXPECT_EQ(out, expected);
        } else {
          ExpectALineForEveryCaseThatRan(root, names, out);
        }
        if (std::strcmp(when, "running") == 0) {
          EXPECT_NE(out, "") << "no case ran before the signal";
        }
        if (writer >= 0) ::close(writer);
      }
    }
  }
}

// A second stop while the first cannot finish (its lines wait for a reader
// that does not read) ends the batch at once, by that signal, without its
// last words.
TEST(BatchInterrupt, SecondSignalEndsTheBatchAtOnce) {
  if (kUnderEmulator) GTEST_SKIP() << "the user-mode emulator handles these signals itself";
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ScratchDir root;
    std::string list;
    ManyCases(root, 2000, list);
    // Many more lines than the pipe holds: the batch waits to write them.
    ScratchDir list_dir;
    std::string four;
    for (int pass = 0; pass < 4; ++pass) four += list;
    list_dir.Write("list", four);
    Fed batch(root.path(), {"--batch", "--jobs", jobs}, false, false, list_dir.File("list"));
    int unread = 0;
    for (int i = 0; i < 10000 && (::ioctl(batch.from, FIONREAD, &unread) != 0 || unread < 60000); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(unread, 60000) << "the pipe never filled";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(batch.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    EXPECT_EQ(::waitpid(batch.pid, &status, WNOHANG), 0) << "the first stop did not wait for its lines";
    ::kill(batch.pid, SIGTERM);
    EXPECT_EQ(batch.Wait(), -SIGTERM);
    EXPECT_EQ(Fed::Rest(batch.err), "");
  }
}

// Standard input and output that do not block: the batch waits on them and
// writes the same lines, fed a name at a time or read long after.
TEST(BatchPipes, NonBlockingListAndOutputGiveTheSameLines) {
  ScratchDir root;
  std::string list;
  const std::vector<std::string> names = ManyCases(root, 3000, list);
  const RunResult one = Batch(root, list, {"--jobs", "1"});
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    Fed fed(root.path(), {"--batch", "--jobs", jobs}, true);
    for (const std::string name : {"c0", "c4"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      fed.Send(name + "\n");
      EXPECT_EQ(fed.Line(), (name == "c4" ? kMissing : kOk) + name + "\n");
    }
    EXPECT_EQ(fed.Wait(), 1);
    EXPECT_EQ(Fed::Rest(fed.err), "");

    // More than a pipe holds, read only after a while.
    Fed full(root.path(), {"--batch", "--jobs", jobs}, true);
    full.Send(list);
    ::close(full.to);
    full.to = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Fed::Rest(full.from), one.out);
    EXPECT_EQ(full.Wait(), 1);
    EXPECT_EQ(Fed::Rest(full.err), "");
  }
}

// An output file that reaches the file-size limit ends with a whole line,
// every one of them one job's: no reader meets half a name.
TEST(BatchPipes, CappedOutputFileEndsWithAWholeLine) {
  ScratchDir root;
  std::string list;
  ManyCases(root, 200, list);
  const RunResult one = Batch(root, list, {"--jobs", "1"});
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    ScratchDir out_dir;
    const int out = ::open(out_dir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    RunOptions options;
    options.stdout_fd = out;
    options.file_size_limit = 1000;
    const RunResult run = Batch(root, list, {"--jobs", jobs}, options);
    // The offset the output shares with this process is put back too: what
    // comes next follows the last whole line.
    EXPECT_EQ(::write(out, "next\n", 5), 5);
    ::close(out);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "pointside: cannot write the outcomes\n");
    std::string written = out_dir.Read("out");
    ASSERT_GT(written.size(), 5u);
    EXPECT_EQ(written.substr(written.size() - 5), "next\n");
    written.resize(written.size() - 5);
    EXPECT_LE(written.size(), 1000u);
    EXPECT_EQ(written.back(), '\n');
    EXPECT_EQ(one.out.substr(0, written.size()), written);
  }
}

// --progress: on a terminal a line redrawn in place, with how much of a
// listed file is done; elsewhere no carriage return; both end with the
// summary, and standard output is the same as without it.  A case that
// waits for its input makes the batch take longer than a redraw.
TEST(BatchProgress, ShownOnATerminalAndOffOneWithTheSameLines) {
  ScratchDir root;
  MakeCase(root, "a");
  MakeCase(root, "b");
  std::filesystem::create_directory(root.File("slow"));
  root.Write("slow/original.sol", "0 0 1 0");
  ASSERT_EQ(::mkfifo(root.File("slow/polygon.sol").c_str(), 0600), 0);
  ScratchDir list_dir;
  list_dir.Write("list", "a\nslow\nb\n");
  const std::string lines = kOk + "a\n" + kOk + "slow\n" + kOk + "b\n";
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "on a terminal, the list a file" : "off one, the list a pipe");
    Fed batch(root.path(), {"--batch", "--progress"}, false, terminal, terminal ? list_dir.File("list") : "");
    if (!terminal) batch.Send("a\nslow\nb\n");
    ::close(batch.to);
    batch.to = -1;
    const int writer = OpenWhenReaderWaits(root.File("slow/polygon.sol"));
    ASSERT_GE(writer, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(::write(writer, "0 -1 0 1", 8), 8);
    ::close(writer);
    EXPECT_EQ(batch.Wait(), 0);
    EXPECT_EQ(Fed::Rest(batch.from), lines);
    const std::string err = Fed::Rest(batch.err);
    const std::string summary = "pointside: 3 cases, 0 failed, [0-9]+\\.[0-9]{3} s, [0-9]+ cases/s\n";
    if (terminal)
      EXPECT_TRUE(std::regex_match(
          err, std::regex("\rpointside: 2 cases, 0 failed, [0-9]+ cases/s, 0 s, 77% of the list, about 0 s "
                          "left\x1b\\[K\r\x1b\\[K" +
                          summary)))
          << err;
    else EXPECT_TRUE(std::regex_match(err, std::regex(summary))) << err;
  }
}

// A case directory the user may search but not read runs as a single run
// there runs: an input that may be read is read, one that may not is "File
// access denied", not missing, and so is the result file where the user may
// not write.  One the user may also write runs as any case.  At one job, at
// several, and through the directory call.  As root, all of them run as the
// user nobody, to whom the scratch folder is open for passing through only.
TEST(BatchMode, DirectoryThatMayBeSearchedButNotRead) {
  ScratchDir root;
  const bool as_nobody = ::geteuid() == 0;
  // The modes that leave the user who runs the cases search (and write)
  // permission alone: the others' bits for nobody, the owner's otherwise.
  const mode_t search_only = as_nobody ? 0711 : 0111;
  const mode_t unreadable = as_nobody ? 0600 : 0200;
  struct Case {
    const char* name;
    mode_t mode;
    bool polygon_readable;
    int status;
    const char* line;
    std::string result;
  } const cases[] = {
      {"search only", search_only, true, 1, "1\t00010009\tEInOutError\tFile access denied\t", kAbsent},
      {"search only, an input unreadable", search_only, false, 1, "1\t00010003\tEInOutError\tFile access denied\t",
       kAbsent},
      {"search and write", 0333, true, 0, "0\t00000000\t-\t-\t", "1.000 -1.000\r\n"},
  };
  std::string list;
  for (const Case& c : cases) {
    MakeCase(root, c.name);
    ASSERT_EQ(::chmod(root.File(std::string(c.name) + "/original.sol").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(root.File(std::string(c.name) + "/polygon.sol").c_str(), c.polygon_readable ? 0644 : unreadable),
              0);
    ASSERT_EQ(::chmod(root.File(c.name).c_str(), c.mode), 0);
    list += std::string(c.name) + "\n";
  }
  if (as_nobody) {
    ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
  }
  const auto restore = [&] {
    for (const Case& c : cases) ::chmod(root.File(c.name).c_str(), 0700);
  };
  RunOptions options;
  if (as_nobody) {
    options.run_as_user = 65534;
    if (const std::string why = NobodyCannotStart(root.path()); !why.empty()) {
      restore();
      GTEST_SKIP() << why;
    }
  }
  const auto result_of = [&](const Case& c) {
    ::chmod(root.File(c.name).c_str(), 0700);
    std::string result = root.Read(std::string(c.name) + "/mertol.sol");
    std::filesystem::remove(root.File(std::string(c.name) + "/mertol.sol"));
    ::chmod(root.File(c.name).c_str(), c.mode);
    return result;
  };
  std::string lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("a single run, ") + c.name);
    options.argument.clear();
    const RunResult run = RunIn(root.File(c.name), kProgram, options);
    EXPECT_EQ(run.exit_status, c.status);
    const std::string line = c.line;
    const std::size_t message = line.rfind('\t', line.size() - 2) + 1;
    if (c.status != 0) {
      EXPECT_EQ(run.err, "Exception EInOutError in module pointside at " + line.substr(2, 8) + ".\r\n" +
                             line.substr(message, line.size() - 1 - message) + ".\r\n\r\n");
    }
    EXPECT_EQ(result_of(c), c.result);
    lines += c.line + std::string(c.name) + "\n";
  }
  ScratchDir list_dir;
  list_dir.Write("list", list);
  ASSERT_EQ(::chmod(list_dir.path().c_str(), 0755), 0);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    options.argument = "--batch";
    options.arguments = {"--jobs", jobs};
    options.input_file = list_dir.File("list");
    const RunResult run = RunIn(root.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, lines);
    for (const Case& c : cases) {
      EXPECT_EQ(result_of(c), c.result) << c.name;
    }
  }
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (as_nobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    std::string text;
    for (const Case& c : cases) {
      pointside_outcome out;
      const int status = pointside_run_directory(root.File(c.name).c_str(), &out);
      text += std::to_string(status) + "\t" + Hex8(out.address) + "\t" + (status != 0 ? out.error_class : "-") + "\t" +
              (status != 0 ? out.message : "-") + "\t" + c.name + "\n";
    }
    ::write(answer[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  const int status =
      WaitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(60), "the directory calls");
  const std::string text = Fed::Rest(answer[0]);
  ::close(answer[0]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, lines);
  for (const Case& c : cases) {
    EXPECT_EQ(result_of(c), c.result) << "directory call: " << c.name;
  }
  restore();
}

}  // namespace
}  // namespace pointside::testing
