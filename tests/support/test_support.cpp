#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "errors/raise.h"
#include "textio/iocode.h"

namespace pointside::testing {

namespace {

void ThrowRaise(Exception* error, ErrorAddress address) { throw Raised{error, address}; }
void ThrowFault(const FaultRecord& fault) {
  ResetFloatingPoint();
  throw Raised{MakeFaultError(fault), fault.address};
}

}  // namespace

RaiseCatcher::RaiseCatcher(std::uint16_t control_word)
    : previous_(SetErrorDispatch(ErrorDispatch{&ThrowRaise, &ThrowFault})), previous_word_(StartupControlWord) {
  SetStartupControlWord(control_word);
  ResetFloatingPoint();
  IoErrorCode = 0;
  ResetErrorArena();
  InstallErrorHooks();
}

RaiseCatcher::~RaiseCatcher() {
  RemoveErrorHooks();
  ResetErrorArena();
  SetErrorDispatch(previous_);
  SetStartupControlWord(previous_word_);
  ResetFloatingPoint();
  IoErrorCode = 0;
}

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

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  if (!in) return "<absent>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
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

// The command that starts `program` with `arguments`.  A cross build's
// programs cannot be started directly: its command goes through the emulator,
// whose words (separated by spaces) come first.
std::vector<const char*> ProgramCommand(const std::string& program, const std::vector<std::string>& arguments) {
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
  for (const std::string& a : arguments) command.push_back(a.c_str());
  command.push_back(nullptr);
  return command;
}

}  // namespace

RunResult RunIn(const std::string& dir, const std::string& program, bool close_stdout, bool close_stderr,
                const std::string& argument) {
  std::vector<std::string> arguments;
  if (!argument.empty()) arguments.push_back(argument);
  return RunWithArguments(dir, program, arguments, close_stdout, close_stderr);
}

RunResult RunWithArguments(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& arguments, bool close_stdout, bool close_stderr) {
  // Built before the fork: the child only calls what is safe there.
  const std::vector<const char*> command = ProgramCommand(program, arguments);
  // Output goes to temporary files, so that neither stream can block the other.
  char out_name[] = "/tmp/pointside-out-XXXXXX";
  char err_name[] = "/tmp/pointside-err-XXXXXX";
  int out_fd = ::mkstemp(out_name);
  int err_fd = ::mkstemp(err_name);
  ::unlink(out_name);
  ::unlink(err_name);
  // Opened here rather than in the child: the emulator of a cross build
  // guards its translation of file names with a lock that another thread may
  // hold at the fork, and a child that opened a file by name would then wait
  // for it forever.
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(null_fd, 0);
    if (close_stdout) ::close(1);
    else ::dup2(out_fd, 1);
    if (close_stderr) ::close(2);
    else ::dup2(err_fd, 2);
    ::execv(command[0], const_cast<char* const*>(command.data()));
    ::_exit(127);
  }
  ::close(null_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  result.out = Slurp(out_fd);
  result.err = Slurp(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return result;
}

}  // namespace pointside::testing
