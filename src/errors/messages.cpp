/*
 * Constant tables that tie error codes to classes, messages and run-time error numbers, with two
 * lookups for processor faults. An error kind is an index into both ErrorKindTable and
 * RuntimeErrorNumbers, so the order of their rows carries meaning. A fault code is instead
 * searched for in kFaultRows, whose row gives the kind and the number together; a code without a
 * row gets a fallback from each lookup.
 */
#include "errors/messages.h"

namespace pointside {

constexpr TErrorRec IoErrorTable[7] = {
    {2, MessageId::kFileNotFound},          {3, MessageId::kInvalidFilename}, {4, MessageId::kTooManyOpenFiles},
    {5, MessageId::kFileAccessDenied},      {100, MessageId::kReadBeyondEnd}, {101, MessageId::kDiskFull},
    {106, MessageId::kInvalidNumericInput},
};

namespace {
// Compares each pair of rows once, at compile time, which is why the table is constexpr. In a
// search from the first row, a second row with the same code would never be reached. Both bounds
// repeat the table's size and must grow with it, or added rows go unchecked.
constexpr bool CodesUnique() {
  for (int i = 0; i < 7; ++i)
    for (int j = i + 1; j < 7; ++j)
      if (IoErrorTable[i].code == IoErrorTable[j].code) return false;
  return true;
}
}  // namespace

// The position is the kind, so a row inserted in the middle would shift all later kinds. Kinds 15
// to 20 share EVariantError and differ only in their message.
const TExceptRec ErrorKindTable[kKindCount] = {
    {nullptr, {}},  // 0: made from the pending I/O code
    {nullptr, {}},  // 1: the preallocated out-of-memory error
    {nullptr, {}},  // 2: the preallocated invalid-pointer error
    {&classes::EDivByZero, MessageId::kDivisionByZero},
    {&classes::ERangeError, MessageId::kRangeCheckError},
    {&classes::EIntOverflow, MessageId::kIntegerOverflow},
    {&classes::EInvalidOp, MessageId::kInvalidFloatingPointOperation},
    {&classes::EZeroDivide, MessageId::kFloatingPointDivisionByZero},
    {&classes::EOverflow, MessageId::kFloatingPointOverflow},
    {&classes::EUnderflow, MessageId::kFloatingPointUnderflow},
    {&classes::EInvalidCast, MessageId::kInvalidClassTypecast},
    {&classes::EAccessViolation, MessageId::kAccessViolationKind},
    {&classes::EPrivilege, MessageId::kPrivilegedInstruction},
    {&classes::EControlC, MessageId::kControlCHit},
    {&classes::EStackOverflow, MessageId::kStackOverflow},
    {&classes::EVariantError, MessageId::kInvalidVariantTypeConversion},
    {&classes::EVariantError, MessageId::kInvalidVariantOperation},
    {&classes::EVariantError, MessageId::kVariantMethodCalls},
    {&classes::EVariantError, MessageId::kErrorCreatingVariant},
    {&classes::EVariantError, MessageId::kInvalidArgument},
    {&classes::EVariantError, MessageId::kVariantIndexOutOfBounds},
    {&classes::EAssertionFailed, MessageId::kAssertionFailed},
    {&classes::EExternalException, MessageId::kExternalException},
    {&classes::EIntfCastError, MessageId::kInterfaceNotSupported},
    {&classes::ESafecallException, MessageId::kSafecallException},
};

// Indexed by kind like the table above: entry 3 is 200 and entry 14 is 202. Kinds 3 and 7, the
// integer and floating-point divisions by zero, share 200.
const std::uint8_t RuntimeErrorNumbers[kKindCount] = {
    0,   203, 204, 200, 201, 215, 207, 200, 205, 206, 219, 216, 218,
    217, 202, 220, 221, 222, 223, 224, 225, 227, 0,   228, 229,
};

namespace {

struct FaultRow {
  std::uint32_t code;
  std::uint8_t kind;
  std::uint8_t runtime_number;
};

// Several codes may lead to one kind: three floating-point conditions give kind 6. Each
// runtime_number equals the RuntimeErrorNumbers entry of its kind, so a change to one belongs in
// the other too.
constexpr FaultRow kFaultRows[] = {
    {kStatusAccessViolation, 11, 216},    {kStatusArrayBoundsExceeded, 4, 201}, {kStatusFloatDenormalOperand, 9, 206},
    {kStatusFloatDivideByZero, 7, 200},   {kStatusFloatInexactResult, 6, 207},  {kStatusFloatInvalidOperation, 6, 207},
    {kStatusFloatOverflow, 8, 205},       {kStatusFloatStackCheck, 6, 207},     {kStatusFloatUnderflow, 9, 206},
    {kStatusIntegerDivideByZero, 3, 200}, {kStatusIntegerOverflow, 5, 215},     {kStatusPrivilegedInstruction, 12, 218},
    {kStatusStackOverflow, 14, 202},      {kStatusControlCExit, 13, 217},
};

// Returns null for a code without a row, which both callers turn into their own fallback.
const FaultRow* FindFault(std::uint32_t code) {
  for (const FaultRow& row : kFaultRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace

static_assert(CodesUnique(), "IoErrorTable holds a code twice");

int MapFaultCode(std::uint32_t fault_code) {
  const FaultRow* row = FindFault(fault_code);
  return row ? row->kind : kKindExternalException;
}

// An unlisted fault gives 255 here, not the 0 that RuntimeErrorNumbers holds for kind 22.
int FaultRuntimeErrorNumber(std::uint32_t fault_code) {
  const FaultRow* row = FindFault(fault_code);
  return row ? row->runtime_number : 255;
}

}  // namespace pointside
