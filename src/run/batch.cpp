#include "run/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "errors/report.h"
#include "run/case.h"
#include "run/program.h"

namespace pointside {

namespace {

// Outcomes are handed on in pieces of this size, and whenever the batch is
// about to wait for more names, so that a caller that feeds names one at a
// time gets each outcome before it sends the next.
constexpr std::size_t kOutputChunk = std::size_t{64} * 1024;
constexpr std::size_t kInputChunk = std::size_t{64} * 1024;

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

void Complain(const char* text) { WriteStandard(StandardStream::kError, text, std::strlen(text)); }

// Enters the directory `name` as cd would, relative to the directory the
// batch started in.  A name with a zero byte, or too long for the system,
// names no directory.
bool Enter(int start, const char* name, std::size_t length) {
  if (length >= PATH_MAX || std::memchr(name, '\0', length) != nullptr) return false;
  char path[PATH_MAX];
  std::memcpy(path, name, length);
  path[length] = '\0';
  int dir = ::openat(start, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool entered = ::fchdir(dir) == 0;
  ::close(dir);
  return entered;
}

class Batch {
 public:
  explicit Batch(int start) : start_(start) {}

  // One case in the directory `name`, left again after the run.
  bool Run(const char* name, std::size_t length) {
    const bool entered = Enter(start_, name, length);
    RunVariables v;
    RunFiles files;
    CaseOutcome outcome = RunCase(entered ? CurrentFileOps() : kNothingHere, arena_, StartupControlWord, v, files);
    if (entered && ::fchdir(start_) != 0) {
      Complain("pointside: cannot return to the directory the batch started in\n");
      return false;
    }
    bool added;
    if (outcome.error == nullptr) {
      added = AppendOutcomeLine(name, length, 0, 0, "-", "-", out_);
    } else {
      any_failed_ = true;
      added = AppendOutcomeLine(name, length, outcome.status, static_cast<std::uint32_t>(outcome.address.value),
                                outcome.error->ClassName(), outcome.error->message_text, out_);
    }
    if (!added) {
      Complain("pointside: out of memory\n");
      return false;
    }
    return out_.size() < kOutputChunk || Flush();
  }

  bool Flush() {
    bool written = WriteStandard(StandardStream::kOutput, out_.data(), out_.size());
    out_.Clear();
    if (!written) Complain("pointside: cannot write the outcomes\n");
    return written;
  }

  bool any_failed() const { return any_failed_; }
  void Free() { out_.Free(); }

 private:
  int start_;
  ByteBuffer out_;
  bool any_failed_ = false;
  alignas(16) unsigned char arena_memory_[4096] = {};
  ErrorArena arena_{arena_memory_, sizeof arena_memory_, 0, sizeof arena_memory_};
};

// Reads names, one a line, and runs each; the status of the whole batch.
int ReadAndRun(Batch& batch, ByteBuffer& pending) {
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
    const char* data = chunk;
    std::size_t left = static_cast<std::size_t>(n);
    while (const void* found = std::memchr(data, '\n', left)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      bool ok;
      if (pending.size() == 0) {
        ok = batch.Run(data, length);
      } else {
        ok = pending.Append(data, length) && batch.Run(pending.data(), pending.size());
        pending.Clear();
      }
      if (!ok) return 2;
      data += length + 1;
      left -= length + 1;
    }
    if (!pending.Append(data, left)) {
      Complain("pointside: out of memory\n");
      return 2;
    }
  }
  // A last name without its line feed is a name all the same.
  if (pending.size() != 0 && !batch.Run(pending.data(), pending.size())) return 2;
  if (!batch.Flush()) return 2;
  return batch.any_failed() ? 1 : 0;
}

int RunAll(Batch& batch) {
  ByteBuffer pending;  // the start of a line whose end has not come yet
  int status = ReadAndRun(batch, pending);
  pending.Free();
  batch.Free();
  return status;
}

}  // namespace

void ByteBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool ByteBuffer::Append(const void* bytes, std::size_t length) {
  if (length == 0) return true;
  if (capacity_ - size_ < length) {
    std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity - size_ < length) capacity *= 2;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes, length);
  size_ += length;
  return true;
}

bool ByteBuffer::Append(const char* text) { return Append(text, std::strlen(text)); }

bool AppendOutcomeLine(const char* directory, std::size_t length, int status, std::uint32_t address,
                       const char* class_name, const char* message, ByteBuffer& out) {
  char head[11];
  head[0] = static_cast<char>('0' + status);
  head[1] = '\t';
  for (int i = 9; i >= 2; --i, address >>= 4) head[i] = "0123456789ABCDEF"[address & 0xF];
  head[10] = '\t';
  return out.Append(head, sizeof head) && out.Append(class_name) && out.Append("\t") && out.Append(message) &&
         out.Append("\t") && out.Append(directory, length) && out.Append("\n");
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
