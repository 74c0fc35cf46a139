#include "errors/report.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "errors/module.h"

// The bounds of the executable's loaded image, from the linker, under the
// names it gives them.  Weak, because a shared library has no such bounds:
// there they are null and no address lies in the image (the library's
// errors carry failing points, not code addresses).
extern "C" [[gnu::weak]] char __executable_start[];  // NOLINT(bugprone-reserved-identifier)
extern "C" [[gnu::weak]] char _end[];

namespace pointside {

namespace {

bool InImage(std::uintptr_t address) {
  return address >= reinterpret_cast<std::uintptr_t>(__executable_start) &&
         address < reinterpret_cast<std::uintptr_t>(_end);
}

}  // namespace

namespace {

const char* AfterLastSlash(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/') name = p + 1;
  return name;
}

// The path of the running executable as the system tells it, or an empty
// string when the system cannot (a path longer than it gives back).  The
// system marks the path of a file deleted since the start with " (deleted)";
// that mark is no part of the name, unless the path with it still leads to
// the executable itself.  Off the stack, like every page-sized buffer of the
// error path: there is one thread.
const char* ExecutablePath() {
  static char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) n = 0;
  path[n] = '\0';
  constexpr char kDeletedMark[] = " (deleted)";
  constexpr std::size_t kMarkLength = sizeof kDeletedMark - 1;
  std::size_t length = static_cast<std::size_t>(n);
  if (length > kMarkLength && std::strcmp(path + length - kMarkLength, kDeletedMark) == 0) {
    struct stat running {
    }, named{};
    // The running file through a descriptor: a user-mode emulator that runs
    // the program answers the opening of this link with the program, while
    // stat would reach the emulator itself.  Without a descriptor to spare,
    // stat it is.
    const int self = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    const bool known = self >= 0 ? ::fstat(self, &running) == 0 : ::stat("/proc/self/exe", &running) == 0;
    if (self >= 0) ::close(self);
    bool same = known && ::stat(path, &named) == 0 && running.st_dev == named.st_dev && running.st_ino == named.st_ino;
    if (!same) path[length - kMarkLength] = '\0';
  }
  return path;
}

}  // namespace

namespace {

// At most 260 characters, as the report's module name.  A control byte
// would break the report's lines or play tricks on a terminal: each shows
// as '?'.
void CopyModuleName(const char* name, char* buffer, std::size_t room) {
  std::size_t length = std::strlen(name);
  if (length > 260) length = 260;
  if (length > room - 1) length = room - 1;
  for (std::size_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    buffer[i] = byte < 0x20 || byte == 0x7F ? '?' : name[i];
  }
  buffer[length] = '\0';
}

// The module that holds a code address, the executable or a shared object
// mapped from a file: its file name and the address's offset from the
// module's start.
bool FindCodeModule(ErrorAddress address, char* module, std::size_t room, std::uintptr_t* offset) {
  if (!address.is_code_address) return false;
  if (InImage(address.value)) {
    ExecutableName(module, room);
    *offset = address.value - reinterpret_cast<std::uintptr_t>(__executable_start);
    return true;
  }
  char name[261];
  std::uintptr_t start = 0;
  if (!FindMappedFile(address.value, name, sizeof name, &start)) return false;
  CopyModuleName(name, module, room);
  *offset = address.value - start;
  return true;
}

}  // namespace

void ExecutableName(char* buffer, std::size_t room) {
  const char* name = AfterLastSlash(ExecutablePath());
  // Then the path the program was started by, whose last part is the same
  // file name unless it was started through a link to the file.
  if (*name == '\0') {
    // The auxiliary vector hands the address over as an integer.
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));  // NOLINT(performance-no-int-to-ptr)
    if (started != nullptr) name = AfterLastSlash(started);
  }
  // Never empty: the program's own name as the last resort.
  if (*name == '\0') name = "pointside";
  CopyModuleName(name, buffer, room);
}

bool ModuleOfCodeAddress(ErrorAddress address, char* module, std::size_t room) {
  std::uintptr_t offset;
  return FindCodeModule(address, module, room, &offset);
}

std::uintptr_t PrintedAddress(ErrorAddress address) {
  if (!address.is_code_address) return address.value;
  char module[261];
  std::uintptr_t offset;
  if (FindCodeModule(address, module, sizeof module, &offset)) return offset;
  // In no module there is no offset; the old rule (minus the usual image
  // start of 4096) is kept, cut to the eight digits the report has room for.
  return address.value == 0 ? 0 : (address.value - 4096) & 0xFFFFFFFFu;
}

bool WriteStandard(StandardStream stream, const char* bytes, std::size_t length, const char** reason) {
  const int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (reason != nullptr) *reason = written < 0 ? std::strerror(errno) : "nothing was written";
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

// Text is bytes here: there are no code pages to convert between.
void ToConsoleCodePage(char*) {}

void EndProcess(std::int32_t status) { ::_exit(status); }

}  // namespace pointside
