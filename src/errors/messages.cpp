#include "errors/messages.h"

namespace pointside {

constexpr TErrorRec IoErrorTable[7] = {
    {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
    {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
    {106, "Invalid numeric input"},
};

namespace {
constexpr bool CodesUnique() {
  for (int i = 0; i < 7; ++i)
    for (int j = i + 1; j < 7; ++j)
      if (IoErrorTable[i].code == IoErrorTable[j].code) return false;
  return true;
}
}  // namespace

const TExceptRec ErrorKindTable[kKindCount] = {
    {nullptr, nullptr},  // 0: made from the pending I/O code
    {nullptr, nullptr},  // 1: the preallocated out-of-memory error
    {nullptr, nullptr},  // 2: the preallocated invalid-pointer error
    {&classes::EDivByZero, "Division by zero"},
    {&classes::ERangeError, "Range check error"},
    {&classes::EIntOverflow, "Integer overflow"},
    {&classes::EInvalidOp, "Invalid floating point operation"},
    {&classes::EZeroDivide, "Floating point division by zero"},
    {&classes::EOverflow, "Floating point overflow"},
    {&classes::EUnderflow, "Floating point underflow"},
    {&classes::EInvalidCast, "Invalid class typecast"},
    {&classes::EAccessViolation, "Access violation"},
    {&classes::EPrivilege, "Privileged instruction"},
    {&classes::EControlC, "Control-C hit"},
    {&classes::EStackOverflow, "Stack overflow"},
    {&classes::EVariantError, "Invalid variant type conversion"},
    {&classes::EVariantError, "Invalid variant operation"},
    {&classes::EVariantError, "Variant method calls not supported"},
    {&classes::EVariantError, "Error creating variant or safe array"},
    {&classes::EVariantError, "Invalid argument"},
    {&classes::EVariantError, "Variant or safe array index out of bounds"},
    {&classes::EAssertionFailed, "Assertion failed"},
    {&classes::EExternalException, "External exception %x"},
    {&classes::EIntfCastError, "Interface not supported"},
    {&classes::ESafecallException, "Exception in safecall method"},
};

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

constexpr FaultRow kFaultRows[] = {
    {kStatusAccessViolation, 11, 216},    {kStatusArrayBoundsExceeded, 4, 201}, {kStatusFloatDenormalOperand, 9, 206},
    {kStatusFloatDivideByZero, 7, 200},   {kStatusFloatInexactResult, 6, 207},  {kStatusFloatInvalidOperation, 6, 207},
    {kStatusFloatOverflow, 8, 205},       {kStatusFloatStackCheck, 6, 207},     {kStatusFloatUnderflow, 9, 206},
    {kStatusIntegerDivideByZero, 3, 200}, {kStatusIntegerOverflow, 5, 215},     {kStatusPrivilegedInstruction, 12, 218},
    {kStatusStackOverflow, 14, 202},      {kStatusControlCExit, 13, 217},
};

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

int FaultRuntimeErrorNumber(std::uint32_t fault_code) {
  const FaultRow* row = FindFault(fault_code);
  return row ? row->runtime_number : 255;
}

}  // namespace pointside
