// Where an error counts as raised, and what a processor fault reports.
#pragma once

#include <cstdint>

#include "float/sites.h"

namespace pointside {

// Either a failing point of the run (a Site number, printed as it is) or a
// real code address (a processor fault, printed as its offset in the
// executable's image).
struct ErrorAddress {
  std::uintptr_t value;
  bool is_code_address;

  static constexpr ErrorAddress At(Site site) { return {static_cast<std::uintptr_t>(site), false}; }
  static constexpr ErrorAddress Code(std::uintptr_t address) { return {address, true}; }
};

// The fault codes, with the numbers of the old system so that the messages and
// run-time error numbers come out the same.
constexpr std::uint32_t kStatusAccessViolation = 0xC0000005;
constexpr std::uint32_t kStatusIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kStatusArrayBoundsExceeded = 0xC000008C;
constexpr std::uint32_t kStatusFloatDenormalOperand = 0xC000008D;
constexpr std::uint32_t kStatusFloatDivideByZero = 0xC000008E;
constexpr std::uint32_t kStatusFloatInexactResult = 0xC000008F;
constexpr std::uint32_t kStatusFloatInvalidOperation = 0xC0000090;
constexpr std::uint32_t kStatusFloatOverflow = 0xC0000091;
constexpr std::uint32_t kStatusFloatStackCheck = 0xC0000092;
constexpr std::uint32_t kStatusFloatUnderflow = 0xC0000093;
constexpr std::uint32_t kStatusIntegerDivideByZero = 0xC0000094;
constexpr std::uint32_t kStatusIntegerOverflow = 0xC0000095;
constexpr std::uint32_t kStatusPrivilegedInstruction = 0xC0000096;
constexpr std::uint32_t kStatusStackOverflow = 0xC00000FD;
constexpr std::uint32_t kStatusControlCExit = 0xC000013A;

struct FaultRecord {
  std::uint32_t code;
  ErrorAddress address;  // where the fault arose
  std::uint32_t parameter_count;
  // For an access violation: [0] is 0 for a read and 1 for a write, [1] the
  // address the instruction tried to reach.
  std::uintptr_t parameters[2];
};

}  // namespace pointside
