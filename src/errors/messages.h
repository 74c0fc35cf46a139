// Every message text of the program, in one place.
#pragma once

#include <cstdint>

#include "errors/classes.h"

namespace pointside {

struct TErrorRec {
  std::int32_t code;
  const char* text;
};

// Searched from the first row to the last; a code without a row gets
// kIoErrorFormat.
extern const TErrorRec IoErrorTable[7];

// Error kinds 0 to 24, signalled by the lower layers without knowing classes.
constexpr int kKindInOutError = 0;
constexpr int kKindOutOfMemory = 1;
constexpr int kKindInvalidPointer = 2;
constexpr int kKindAccessViolation = 11;
constexpr int kKindExternalException = 22;
constexpr int kKindCount = 25;

struct TExceptRec {
  const ClassInfo* error_class;
  const char* text;
};

// Rows for kinds 3 to 24 (rows 0 to 2 are made otherwise and stay empty).
extern const TExceptRec ErrorKindTable[kKindCount];

// Exit status of the last-resort line, by kind; kind 0 uses the low 8 bits of
// the pending I/O code instead, and kind 22 is made only from faults.
extern const std::uint8_t RuntimeErrorNumbers[kKindCount];

// The kind of a fault code; any code without a row gives kind 22.
int MapFaultCode(std::uint32_t fault_code);
// The run-time error number of a fault for which no error object is made.
int FaultRuntimeErrorNumber(std::uint32_t fault_code);

namespace text {
inline constexpr const char kOutOfMemory[] = "Out of memory";
inline constexpr const char kInvalidPointer[] = "Invalid pointer operation";
inline constexpr const char kIoErrorFormat[] = "I/O error %d";
inline constexpr const char kExternalException[] = "External exception %x";
inline constexpr const char kAccessViolationInModule[] =
    "Access violation at address %p in module '%s'. %s of address %p";
inline constexpr const char kAccessViolation[] = "Access violation at address %p. %s of address %p";
inline constexpr const char kRead[] = "Read";
inline constexpr const char kWrite[] = "Write";
inline constexpr const char kInvalidFormat[] = "Format '%s' invalid or incompatible with argument";
inline constexpr const char kNoArgument[] = "No argument for format '%s'";
inline constexpr const char kAssertion[] = "%s (%s, line %d)";
inline constexpr const char kAssertionFailed[] = "Assertion failed";
inline constexpr const char kAbstractError[] = "Abstract Error";
// The error report: class, module, address, message, period.
inline constexpr const char kReport[] = "Exception %s in module %s at %p.\r\n%s%s\r\n";
}  // namespace text

}  // namespace pointside
