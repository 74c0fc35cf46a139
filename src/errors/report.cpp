#include "errors/report.h"

#include <atomic>
#include <cstring>

#include "errors/format.h"
#include "errors/messages.h"
#include "errors/raise.h"
#include "float/control.h"
#include "textio/textfile.h"

namespace pointside {

bool ConsoleFlag = false;
std::int32_t ExitStatus = 0;
std::uintptr_t RuntimeErrorAddress = 0;
StopHookFn StopHook = nullptr;

namespace {

constexpr std::size_t kReportRoom = 1024;

// A fault inside the handler itself would bring it back here; past a few
// nested passes it stops with the numbered line instead of looping.  Read
// by the signal handler as well.
std::atomic<int> g_handler_depth{0};

}  // namespace

bool HandlerEntered() { return g_handler_depth.load() != 0; }

std::size_t FormatErrorReport(const Exception& error, ErrorAddress address, const char* module_name, char* buffer,
                              std::size_t room) {
  const char* message = error.message_text;
  std::size_t length = error.message_length;
  const char* period = (length != 0 && message[length - 1] != '.') ? "." : "";
  FormatFailure failure;
  FormatInto(buffer, room, MessageText(MessageId::kReport),
             {FormatArg::Text(error.ClassName()), FormatArg::Text(module_name),
              FormatArg::Pointer(PrintedAddress(address)), FormatArg::Text(message), FormatArg::Text(period)},
             failure);
  return std::strlen(buffer);
}

void WriteErrorReport(Exception* error, ErrorAddress address) {
  // The module that holds the address; for a failing point of the run, and
  // for an address in no module, the executable.
  char module[261];
  if (!ModuleOfCodeAddress(address, module, sizeof module)) ExecutableName(module, sizeof module);
  char report[kReportRoom];
  std::size_t length = FormatErrorReport(*error, address, module, report, sizeof report);
  FlushFile(StdOutputText);
  // A code still pending here is reported instead: this check raises, and
  // the text above is dropped unwritten.
  IoCheck(Site::kCheckReport);
  // Two requests, the text and then one more CR LF; a refused report has
  // nowhere else to go, so their results are ignored.
  ToConsoleCodePage(report);
  WriteStandard(StandardStream::kError, report, length);
  WriteStandard(StandardStream::kError, "\r\n", 2);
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
  EndProcess(ExitStatus);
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
  WriteStandard(StandardStream::kOutput, line, sizeof line);
  WriteStandard(StandardStream::kOutput, "\r\n", 2);
}

}  // namespace pointside
