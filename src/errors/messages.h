// The message tables of the error layer, and the texts of every message.
#pragma once

#include <cstdint>

#include "errors/classes.h"

namespace pointside {

// Every message of the program, named as in messages.def, whose numbers
// are those of the executable's string resources on Windows.
enum class MessageId : std::uint16_t {
#define MESSAGE(number, name, text) name = (number),
#include "errors/messages.def"
#undef MESSAGE
};
inline constexpr int kMessageCount = 41;

// The text of a message, zero-terminated and never null: compiled in on
// POSIX systems; on Windows loaded from the executable's string resources
// (once: LoadMessageTexts at start-up loads them all).
const char* MessageText(MessageId id);
void LoadMessageTexts();

struct TErrorRec {
  std::int32_t code;
  MessageId message;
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
  MessageId message;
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

}  // namespace pointside
