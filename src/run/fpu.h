// The floating-point environment: the x87 control word the run works under,
// and the checked operations through which every rounded result of the run
// passes.
//
// The unit itself always runs with all six conditions masked, so that an
// operation never traps late, at some later x87 instruction.  The control word
// that the run asks for (StartupControlWord) decides instead which of the
// status flags end the run: every checked operation reads the status word
// right after it and raises the error of a flag whose mask bit is clear.  The
// flags are sticky, but a flag whose condition raises never survives its
// check, so whatever a check finds was set since the previous one.
#pragma once

#include <cstdint>
#include <limits>

#include "float/sites.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "pointside needs long double to be the x87 80-bit extended format");

namespace pointside {

constexpr std::uint16_t kDefaultControlWord = 0x1332;
constexpr std::uint16_t kMaskBits = 0x003F;

// x87 status and mask bits, in the order the unit gives them priority.
constexpr std::uint16_t kInvalidFlag = 0x01;
constexpr std::uint16_t kDenormalFlag = 0x02;
constexpr std::uint16_t kZeroDivideFlag = 0x04;
constexpr std::uint16_t kOverflowFlag = 0x08;
constexpr std::uint16_t kUnderflowFlag = 0x10;
constexpr std::uint16_t kPrecisionFlag = 0x20;

extern std::uint16_t StartupControlWord;
// The conditions that end the run: the mask bits of StartupControlWord that
// are clear.  Kept beside it so that a check costs one AND.
extern std::uint16_t UnmaskedConditions;

// Puts the unit into its initial state (empty stack, no pending flags) and
// loads the precision and rounding of StartupControlWord with every condition
// masked in the hardware.
void ResetFloatingPoint();

// Sets StartupControlWord (tests use it to run the conversions under the
// override's masks; start-up calls it once).
void SetStartupControlWord(std::uint16_t word);

// The keyboard test and the machine-wide mask setting behind one seam.
struct PlatformSettings {
  // Keyboard type (argument 0) and OEM subtype (argument 1).
  int (*keyboard_type)(int which);
  // Reads the value FPUMaskValue into `buffer` (at most `size` bytes);
  // returns false when the key cannot be opened.  A missing value or a
  // shorter one leaves the rest of the buffer as it was.
  bool (*query_mask_value)(unsigned char* buffer, std::uint32_t size);
};
const PlatformSettings& LinuxPlatformSettings();

bool IsJapaneseOemKeyboard(const PlatformSettings& platform);
void ApplyMaskOverride(const PlatformSettings& platform);
// Start-up: keyboard test, optional override, ResetFloatingPoint.
void InitializeFloatingPoint(const PlatformSettings& platform);

// Raises the error of the highest-priority condition among `unmasked`
// (a non-empty set of status flags whose masks are clear) at `site`.
[[noreturn]] void RaiseFloatingPointCondition(std::uint16_t unmasked, Site site);

// The status word, read after `x` has been computed.
inline std::uint16_t StatusAfter(long double& x) {
  std::uint16_t status;
  asm volatile("fnstsw %0" : "=a"(status), "+t"(x));
  return status;
}

// An extended result is tiny when its exponent field is zero and it is not a
// zero: the unit then flags underflow only when it also lost bits, but an
// unmasked underflow counts every tiny result.
bool IsTinyExtended(long double x);

inline void CheckResult(std::uint16_t status, long double result, Site site) {
  std::uint16_t raised = status & UnmaskedConditions;
  if ((UnmaskedConditions & kUnderflowFlag) != 0 && IsTinyExtended(result)) raised |= kUnderflowFlag;
  if (raised != 0) [[unlikely]]
    RaiseFloatingPointCondition(raised, site);
}

// Checks the flags gathered since the last check, for a run of operations
// that can raise only the precision condition (exact-integer accumulations).
inline void CheckSoFar(long double& x, Site site) { CheckResult(StatusAfter(x), x, site); }

// Each operation below delivers the exact result rounded to 64 bits, to
// nearest, and is checked at once.
inline long double CheckedMul(long double a, long double b, Site site) {
  long double r;
  std::uint16_t status;
  asm volatile("fmulp %%st, %%st(1)\n\tfnstsw %%ax" : "=t"(r), "=a"(status) : "0"(a), "u"(b) : "st(1)");
  CheckResult(status, r, site);
  return r;
}

inline long double CheckedDiv(long double a, long double b, Site site) {
  long double r;
  std::uint16_t status;
  // st(0) = a, st(1) = b.  In this assembler's operand order "fdivp %st, %st(1)"
  // leaves st(0)/st(1) = a/b in st(1) and pops (tests pin the direction).
  asm volatile("fdivp %%st, %%st(1)\n\tfnstsw %%ax" : "=t"(r), "=a"(status) : "0"(a), "u"(b) : "st(1)");
  CheckResult(status, r, site);
  return r;
}

inline long double CheckedSub(long double a, long double b, Site site) {
  long double r;
  std::uint16_t status;
  // st(0) = a, st(1) = b; "fsubp %st, %st(1)" leaves a - b, as for fdivp above.
  asm volatile("fsubp %%st, %%st(1)\n\tfnstsw %%ax" : "=t"(r), "=a"(status) : "0"(a), "u"(b) : "st(1)");
  CheckResult(status, r, site);
  return r;
}

// a − b for two doubles loaded from memory: the loads are part of the
// operation, so a subnormal operand meets the denormal condition here.
long double CheckedSubDoubles(const double& a, const double& b, Site site);

// Rounds to the nearest double, ties to even.  When the store raises, the
// destination is not written.
void CheckedStore(long double x, double& destination, Site site);

// Rounds to the nearest integer, ties to even (|x| < 2^63).
std::int64_t CheckedRoundToInteger(long double x, Site site);

}  // namespace pointside
