// The outermost handler, the error report on standard error, the last-resort
// "Runtime error" line on standard output, and the exit status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "errors/address.h"
#include "errors/classes.h"

namespace pointside {

// True for the whole run: the report takes its console form.
extern bool ConsoleFlag;
extern std::int32_t ExitStatus;
// 0 unless StopProgram is to write the "Runtime error" line.
extern std::uintptr_t RuntimeErrorAddress;

// What reaches the outermost handler: a raised error object with its address,
// or a fault record (error == nullptr).
struct HandlerRecord {
  Exception* error;
  ErrorAddress address;
  const FaultRecord* fault;
};

[[noreturn]] void TopLevelHandler(const HandlerRecord& record);
// True once an error or a fault has reached the outermost handler: the run
// is ending.  Safe to call from a signal handler.
bool HandlerEntered();
[[noreturn]] void ReportAndStop(Exception* error, ErrorAddress address);
void WriteErrorReport(Exception* error, ErrorAddress address);
// The two report lines, cut to room - 1 characters and zero-terminated.
std::size_t FormatErrorReport(const Exception& error, ErrorAddress address, const char* module_name, char* buffer,
                              std::size_t room);
[[noreturn]] void StopWithRuntimeError(int number, std::uintptr_t code_address);

// How the error layer ends the process: the run installs its stop (its
// finalization, then the exit) at start-up.  Without it, Stop still writes a
// due "Runtime error" line and ends the process with the status.
using StopHookFn = void (*)(std::int32_t status);
extern StopHookFn StopHook;
[[noreturn]] void Stop(std::int32_t status);

// The 30 bytes of the line (its 29 characters and a zero byte) for a status
// and a raw address.
void BuildRuntimeErrorLine(std::int32_t status, std::uintptr_t address, char line[30]);
// Writes the line and its CR LF to standard output when RuntimeErrorAddress
// is set, and clears it.
void WriteRuntimeErrorLineIfDue();

// The platform side of the report.  Writes all of `bytes` to standard output
// or error; false when they did not all get there, and then, when `reason`
// is given, a text that says why.
enum class StandardStream : std::uint8_t { kOutput, kError };
bool WriteStandard(StandardStream stream, const char* bytes, std::size_t length, const char** reason = nullptr);
// From here on a write to a pipe whose reader went away fails with a code
// instead of ending the process (Windows has nothing to change for it).
void IgnoreBrokenPipes();
// Converts the report text in place to the code page of the console, where
// the system has one.
void ToConsoleCodePage(char* text);
// Ends the process with `status`, at once.
[[noreturn]] void EndProcess(std::int32_t status);

// The executable's file name without its directory.
void ExecutableName(char* buffer, std::size_t room);
// Fills `module` with the file name of the module that holds `address`, when
// it is a code address inside the executable's image or a shared object.
bool ModuleOfCodeAddress(ErrorAddress address, char* module, std::size_t room);
// The value the report prints for an address: a failing point as it is, a
// code address as its offset from the start of the module that holds it.
std::uintptr_t PrintedAddress(ErrorAddress address);

}  // namespace pointside
