#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "errors/raise.h"
#include "textio/iocode.h"

namespace pointside::testing {

std::string OwnFileName() { return std::filesystem::read_symlink("/proc/self/exe").filename().string(); }

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pointside-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Give back write permission that a test may have taken away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string Slurp(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// The command that starts `program` with the arguments of `options`.  A
// cross build's programs cannot be started directly: its command goes through
// the emulator, whose words (separated by spaces) come first.
std::vector<const char*> ProgramCommand(const std::string& program, const RunOptions& options) {
  std::vector<const char*> command;
#if defined(POINTSIDE_EMULATOR)
  static const std::vector<std::string> emulator = [] {
    std::vector<std::string> words;
    std::istringstream text(POINTSIDE_EMULATOR);
    for (std::string word; text >> word;) words.push_back(word);
    return words;
  }();
  for (const std::string& word : emulator) command.push_back(word.c_str());
#endif
  command.push_back(program.c_str());
  if (!options.argument.empty()) command.push_back(options.argument.c_str());
  for (const std::string& a : options.arguments) command.push_back(a.c_str());
  command.push_back(nullptr);
  return command;
}

// The environment the program starts with: this process's, less what the
// options leave out, with the options' own entries in place of inherited
// ones of the same name.
std::vector<std::string> ProgramEnvironment(const RunOptions& options) {
  std::vector<std::string> entries;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  // Under a stack limit the environment is left out: the system refuses to
  // start a program whose strings take more than a quarter of its stack.
  if (!options.stack_limit) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string inherited = *entry;
      const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                        [&](const std::string& own) { return name_of(own) == name_of(inherited); });
      if (!replaced) entries.push_back(inherited);
    }
  }
  entries.insert(entries.end(), options.environment.begin(), options.environment.end());
  return entries;
}

}  // namespace

int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, const std::string& what) {
  // Polled rather than waited on with a signal, which would take the end of
  // the other children that the tests' threads wait for.  Most runs end within
  // milliseconds, so the pause starts short.
  auto pause = std::chrono::microseconds(20);
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      ADD_FAILURE() << "cannot wait for " << what << ": " << std::strerror(errno);
      return -SIGKILL;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ADD_FAILURE() << what << " hung: it had not ended by its time limit and was killed";
      break;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(1000));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

RunResult RunIn(const std::string& dir, const std::string& program, const RunOptions& options) {
  // Built before the fork: the child only calls what is safe there.
  const std::vector<const char*> command = ProgramCommand(program, options);
  const std::vector<std::string> environment = ProgramEnvironment(options);
  std::vector<char*> environment_pointers;
  environment_pointers.reserve(environment.size() + 1);
  for (const std::string& entry : environment) environment_pointers.push_back(const_cast<char*>(entry.c_str()));
  environment_pointers.push_back(nullptr);
  // Output goes to temporary files, so that neither stream can block the
  // other; under a file-size limit, which would cut those files too, it goes
  // through pipes instead, whose buffers hold far more than a run writes.
  int out_fd, err_fd, out_write, err_write;
  if (options.file_size_limit) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
    out_fd = out_pipe[0], out_write = out_pipe[1];
    err_fd = err_pipe[0], err_write = err_pipe[1];
  } else {
    char out_name[] = "/tmp/pointside-out-XXXXXX";
    char err_name[] = "/tmp/pointside-err-XXXXXX";
    out_fd = out_write = ::mkstemp(out_name);
    err_fd = err_write = ::mkstemp(err_name);
    ::unlink(out_name);
    ::unlink(err_name);
  }
  // Opened here rather than in the child: the emulator of a cross build
  // guards its translation of file names with a lock that another thread may
  // hold at the fork, and a child that opened a file by name would then wait
  // for it forever.
  const int null_fd =
      ::open(options.input_file.empty() ? "/dev/null" : options.input_file.c_str(), O_RDONLY | O_CLOEXEC);
  // Its write end closes when the child starts the program (or fails to).
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) std::abort();
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // A broken pipe ends a program by default, as it does when a shell starts
    // it; the program must cope with that, whatever this process ignores.
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(null_fd, 0);
    if (options.close_stdout) ::close(1);
    else ::dup2(options.stdout_fd >= 0 ? options.stdout_fd : out_write, 1);
    if (options.close_stderr) ::close(2);
    else ::dup2(err_write, 2);
    if (options.file_size_limit) {
      rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.stack_limit) {
      rlimit limit{*options.stack_limit, *options.stack_limit};
      if (::personality(ADDR_NO_RANDOMIZE) == -1 || ::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(125);
    }
    if (options.open_files_limit) {
      rlimit limit{*options.open_files_limit, *options.open_files_limit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    }
    if (options.faults_blocked || options.pending_signal != 0) {
      sigset_t faults;
      sigemptyset(&faults);
      for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaddset(&faults, signal);
      ::sigprocmask(SIG_BLOCK, &faults, nullptr);
      if (options.pending_signal != 0) ::kill(::getpid(), options.pending_signal);
    }
    if (options.run_as_user >= 0) {
      const auto id = static_cast<uid_t>(options.run_as_user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(125);
    }
    ::execve(command[0], const_cast<char* const*>(command.data()), environment_pointers.data());
    ::_exit(127);
  }
  ::close(null_fd);
  ::close(started[1]);
  // A child stuck before it starts the program is as hung as the program.
  pollfd start{started[0], POLLIN, 0};
  bool began = false;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(&start, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    began = ready > 0;
    break;
  }
  ::close(started[0]);
  if (out_write != out_fd) {
    ::close(out_write);
    ::close(err_write);
  }
  if (began && options.while_running) options.while_running(pid);
  RunResult result;
  result.exit_status = WaitForChild(pid, deadline, "the program " + program + " (run in " + dir + ")");
  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  result.out = Slurp(out_fd);
  result.err = Slurp(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return result;
}

int OpenWhenReaderWaits(const std::string& fifo) {
  // Without a reader a non-blocking open for writing fails with ENXIO; a
  // reader waiting in its own open counts as present.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

OwnFileSizeLimit::OwnFileSizeLimit(std::optional<std::uint64_t> bytes) {
  if (!bytes) return;
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  limit.rlim_cur = *bytes;
  set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  EXPECT_TRUE(set_) << "cannot limit this process's file size";
}

OwnFileSizeLimit::~OwnFileSizeLimit() {
  if (!set_) return;
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previous_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace pointside::testing
