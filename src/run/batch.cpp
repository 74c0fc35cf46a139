#include "run/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "errors/report.h"
#include "run/case.h"
#include "run/program.h"

namespace pointside {

namespace {

// Outcomes are handed on in pieces of this size, and whenever the batch is
// about to wait for more names, so that a caller that feeds names one at a
// time gets each outcome before it sends the next.
constexpr std::size_t kOutputChunk = 64 * 1024;
constexpr std::size_t kInputChunk = 64 * 1024;

// The inputs of a directory that cannot be entered count as missing.
std::int32_t NothingToOpen(const char*, Handle*) { return kErrorFileNotFound; }
std::int32_t NothingToRead(Handle, void*, std::uint32_t, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  return 6;  // invalid handle
}
std::int32_t NothingToWrite(Handle, const void*, std::uint32_t) { return 6; }
std::int32_t NothingToClose(Handle) { return 6; }
FileType NoFileType(Handle) { return FileType::kUnknown; }
Handle NoStandardHandle(int) { return kInvalidHandle; }
constexpr SysFileOps kNothingHere{&NothingToOpen,  &NothingToOpen, &NothingToRead,   &NothingToWrite,
                                  &NothingToClose, &NoFileType,    &NoStandardHandle};

bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

void Complain(const char* text) { WriteAll(STDERR_FILENO, text, std::strlen(text)); }

class Batch {
 public:
  explicit Batch(int start) : start_(start) {}

  // One case: the directory is entered as `cd` would enter it, relative to
  // where the batch started, and left again after the run.
  bool Run(std::string_view name) {
    bool entered = false;
    // A name with a zero byte names no directory.
    if (name.find('\0') == std::string_view::npos) {
      const std::string path(name);
      int dir = ::openat(start_, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      entered = dir >= 0 && ::fchdir(dir) == 0;
      if (dir >= 0) ::close(dir);
    }
    RunVariables v;
    RunFiles files;
    CaseOutcome outcome = RunCase(entered ? CurrentFileOps() : kNothingHere, arena_, StartupControlWord, v, files);
    if (entered && ::fchdir(start_) != 0) {
      Complain("pointside: cannot return to the directory the batch started in\n");
      return false;
    }
    if (outcome.error == nullptr) {
      AppendOutcomeLine(name, 0, 0, "-", "-", out_);
    } else {
      any_failed_ = true;
      AppendOutcomeLine(name, outcome.status, static_cast<std::uint32_t>(outcome.address.value),
                        outcome.error->ClassName(), outcome.error->message_text, out_);
    }
    return out_.size() < kOutputChunk || Flush();
  }

  bool Flush() {
    bool written = WriteAll(STDOUT_FILENO, out_.data(), out_.size());
    out_.clear();
    if (!written) Complain("pointside: cannot write the outcomes\n");
    return written;
  }

  bool any_failed() const { return any_failed_; }

 private:
  int start_;
  std::string out_;
  bool any_failed_ = false;
  alignas(16) unsigned char arena_memory_[4096] = {};
  ErrorArena arena_{arena_memory_, sizeof arena_memory_, 0, sizeof arena_memory_};
};

// Reads names, one a line, and runs each; the status of the whole batch.
int RunAll(Batch& batch) {
  std::string pending;  // the start of a line whose end has not come yet
  char chunk[kInputChunk];
  for (;;) {
    if (!batch.Flush()) return 2;
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Complain("pointside: cannot read the list of directories\n");
      return 2;
    }
    if (n == 0) break;
    std::string_view data(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = data.find('\n')) != std::string_view::npos; data.remove_prefix(end + 1)) {
      bool ok;
      if (pending.empty()) {
        ok = batch.Run(data.substr(0, end));
      } else {
        pending.append(data.substr(0, end));
        ok = batch.Run(pending);
        pending.clear();
      }
      if (!ok) return 2;
    }
    pending.append(data);
  }
  // A last name without its line feed is a name all the same.
  if (!pending.empty() && !batch.Run(pending)) return 2;
  if (!batch.Flush()) return 2;
  return batch.any_failed() ? 1 : 0;
}

}  // namespace

void AppendOutcomeLine(std::string_view directory, int status, std::uint32_t address, const char* class_name,
                       const char* message, std::string& out) {
  char digits[8];
  for (int i = 7; i >= 0; --i, address >>= 4) digits[i] = "0123456789ABCDEF"[address & 0xF];
  out.push_back(static_cast<char>('0' + status));
  out.push_back('\t');
  out.append(digits, sizeof digits);
  out.push_back('\t');
  out.append(class_name);
  out.push_back('\t');
  out.append(message);
  out.push_back('\t');
  out.append(directory);
  out.push_back('\n');
}

void RunBatch(const PlatformSettings& platform) {
  StartProgram(platform);
  int status = 2;
  int start = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (start < 0) {
    Complain("pointside: cannot open the current directory\n");
  } else {
    Batch batch(start);
    status = RunAll(batch);
    ::close(start);
  }
  StopProgram(status);
}

}  // namespace pointside
