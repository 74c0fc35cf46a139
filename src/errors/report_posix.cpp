#include "errors/report.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "errors/format.h"
#include "errors/messages.h"
#include "errors/raise.h"
#include "float/control.h"
#include "textio/textfile.h"

// The bounds of the executable's loaded image, from the linker, under the
// names it gives them.
extern "C" char __executable_start[];  // NOLINT(bugprone-reserved-identifier)
extern "C" char _end[];

namespace pointside {

bool ConsoleFlag = false;
std::int32_t ExitStatus = 0;
std::uintptr_t RuntimeErrorAddress = 0;
StopHookFn StopHook = nullptr;

namespace {

constexpr std::size_t kReportRoom = 1024;

bool InImage(std::uintptr_t address) {
  return address >= reinterpret_cast<std::uintptr_t>(__executable_start) &&
         address < reinterpret_cast<std::uintptr_t>(_end);
}

// Writes all of `bytes`, going on after a short write; the result is ignored
// by every caller, since a refused report has nowhere else to go.
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (written == 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// A fault inside the handler itself would bring it back here; past a few
// nested passes it stops with the numbered line instead of looping.  Read
// by the signal handler as well.
std::atomic<int> g_handler_depth{0};

}  // namespace

bool HandlerEntered() { return g_handler_depth.load() != 0; }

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
  // At most 260 characters, as the report's module name.  A control byte
  // would break the report's lines or play tricks on a terminal: each shows
  // as '?'.
  std::size_t length = std::strlen(name);
  if (length > 260) length = 260;
  if (length > room - 1) length = room - 1;
  for (std::size_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    buffer[i] = byte < 0x20 || byte == 0x7F ? '?' : name[i];
  }
  buffer[length] = '\0';
}

bool ModuleOfCodeAddress(ErrorAddress address, char* module, std::size_t room) {
  if (!address.is_code_address || !InImage(address.value)) return false;
  ExecutableName(module, room);
  return true;
}

std::uintptr_t PrintedAddress(ErrorAddress address) {
  if (!address.is_code_address) return address.value;
  if (InImage(address.value)) return address.value - reinterpret_cast<std::uintptr_t>(__executable_start);
  // Outside the image there is no offset; the old rule (minus the usual image
  // start of 4096) is kept, cut to the eight digits the report has room for.
  return address.value == 0 ? 0 : (address.value - 4096) & 0xFFFFFFFFu;
}

std::size_t FormatErrorReport(const Exception& error, ErrorAddress address, const char* module_name, char* buffer,
                              std::size_t room) {
  const char* message = error.message_text;
  std::size_t length = error.message_length;
  const char* period = (length != 0 && message[length - 1] != '.') ? "." : "";
  FormatFailure failure;
  FormatInto(buffer, room, text::kReport,
             {FormatArg::Text(error.ClassName()), FormatArg::Text(module_name),
              FormatArg::Pointer(PrintedAddress(address)), FormatArg::Text(message), FormatArg::Text(period)},
             failure);
  return std::strlen(buffer);
}

void WriteErrorReport(Exception* error, ErrorAddress address) {
  char module[261];
  ExecutableName(module, sizeof module);
  char report[kReportRoom];
  std::size_t length = FormatErrorReport(*error, address, module, report, sizeof report);
  FlushFile(StdOutputText);
  // A code still pending here is reported instead: this check raises, and
  // the text above is dropped unwritten.
  IoCheck(Site::kCheckReport);
  // Text is bytes here: no code-page conversion.
  WriteAll(STDERR_FILENO, report, length);
  WriteAll(STDERR_FILENO, "\r\n", 2);
}

void ReportAndStop(Exception* error, ErrorAddress address) {
  WriteErrorReport(error, address);
  Stop(1);
}

void TopLevelHandler(const HandlerRecord& record) {
  if (++g_handler_depth > 4) {
    std::uint32_t code = record.fault != nullptr ? record.fault->code : 0;
    StopWithRuntimeError(record.fault != nullptr ? FaultRuntimeErrorNumber(code) : 217, record.address.value);
  }
  ResetFloatingPoint();
  Exception* error = record.error;
  if (error == nullptr) {
    if (FaultObjectHook != nullptr) error = FaultObjectHook(*record.fault);
    if (error == nullptr)
      StopWithRuntimeError(FaultRuntimeErrorNumber(record.fault->code), record.fault->address.value);
  }
  if (UnhandledErrorHook != nullptr) UnhandledErrorHook(error, record.address);
  StopWithRuntimeError(217, record.address.value);
}

void StopWithRuntimeError(int number, std::uintptr_t code_address) {
  RuntimeErrorAddress = code_address;
  Stop(number);
}

void Stop(std::int32_t status) {
  if (StopHook != nullptr) StopHook(status);
  ExitStatus = status;
  WriteRuntimeErrorLineIfDue();
  ::_exit(ExitStatus);
}

void BuildRuntimeErrorLine(std::int32_t status, std::uintptr_t address, char line[30]) {
  std::memcpy(line, "Runtime error     at 00000000", 30);
  // The number from position 16 leftwards, the address from 28 leftwards.
  std::uint32_t number = static_cast<std::uint32_t>(status);
  int position = 16;
  do {
    line[position--] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 && position >= 0);
  // The eight places of the template's zeros: an address shows as its low
  // 32 bits, so the line keeps its length.
  position = 28;
  while (address != 0 && position > 20) {
    line[position--] = "0123456789ABCDEF"[address & 0xF];
    address >>= 4;
  }
}

void WriteRuntimeErrorLineIfDue() {
  if (RuntimeErrorAddress == 0) return;
  char line[30];
  BuildRuntimeErrorLine(ExitStatus, RuntimeErrorAddress, line);
  RuntimeErrorAddress = 0;
  FlushFile(StdOutputText);
  WriteAll(STDOUT_FILENO, line, sizeof line);
  WriteAll(STDOUT_FILENO, "\r\n", 2);
}

}  // namespace pointside
