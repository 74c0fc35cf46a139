#include "run/fpu.h"

#include <cstring>

#include "errors/raise.h"
#include "textio/extended.h"

namespace pointside {

std::uint16_t StartupControlWord = kDefaultControlWord;
std::uint16_t UnmaskedConditions = static_cast<std::uint16_t>(~kDefaultControlWord & kMaskBits);

void SetStartupControlWord(std::uint16_t word) {
  StartupControlWord = word;
  UnmaskedConditions = static_cast<std::uint16_t>(~word & kMaskBits);
}

void ResetFloatingPoint() {
  // The hardware gets the precision and rounding fields of the word and masks
  // everything; the checks enforce the word's own masks.
  std::uint16_t hardware = static_cast<std::uint16_t>(StartupControlWord | kMaskBits);
  asm volatile("fninit\n\tfldcw %0" : : "m"(hardware));
}

namespace {

// Linux has no OEM keyboard query: the answer is the type of an ordinary
// 101/102-key keyboard, which fails the test, so the masks of the default
// word are always in force.
int LinuxKeyboardType(int which) { return which == 0 ? 4 : 0; }

// There is no machine-wide store of the run-time environment's settings on
// Linux: the key cannot be opened.
bool LinuxQueryMaskValue(unsigned char*, std::uint32_t) { return false; }

}  // namespace

const PlatformSettings& LinuxPlatformSettings() {
  static const PlatformSettings settings{&LinuxKeyboardType, &LinuxQueryMaskValue};
  return settings;
}

bool IsJapaneseOemKeyboard(const PlatformSettings& platform) {
  if (platform.keyboard_type(0) != 7) return false;
  int subtype_high = (platform.keyboard_type(1) >> 8) & 0xFF;
  return subtype_high == 0x0D || subtype_high == 0x04;
}

void ApplyMaskOverride(const PlatformSettings& platform) {
  // The buffer starts as the word itself, so a missing key, a missing value
  // or a short value leaves the untouched bits as they were.
  unsigned char buffer[4] = {static_cast<unsigned char>(StartupControlWord & 0xFF),
                             static_cast<unsigned char>(StartupControlWord >> 8), 0, 0};
  platform.query_mask_value(buffer, sizeof buffer);
  std::uint16_t word = static_cast<std::uint16_t>((StartupControlWord & 0xFFC0) | (buffer[0] & kMaskBits));
  SetStartupControlWord(word);
}

void InitializeFloatingPoint(const PlatformSettings& platform) {
  if (IsJapaneseOemKeyboard(platform)) ApplyMaskOverride(platform);
  ResetFloatingPoint();
}

bool IsTinyExtended(long double x) {
  ExtendedBits bits = ExtendedBits::Of(x);
  return (bits.sign_exponent & 0x7FFF) == 0 && bits.significand != 0;
}

[[noreturn]] void RaiseFloatingPointCondition(std::uint16_t unmasked, Site site) {
  // The fault code of the condition the unit would have trapped first.
  std::uint32_t code;
  if (unmasked & kInvalidFlag) code = kStatusFloatInvalidOperation;
  else if (unmasked & kDenormalFlag) code = kStatusFloatDenormalOperand;
  else if (unmasked & kZeroDivideFlag) code = kStatusFloatDivideByZero;
  else if (unmasked & kOverflowFlag) code = kStatusFloatOverflow;
  else if (unmasked & kUnderflowFlag) code = kStatusFloatUnderflow;
  else code = kStatusFloatInexactResult;
  RaiseFault(FaultRecord{code, ErrorAddress::At(site), 0, {0, 0}});
}

long double CheckedSubDoubles(const double& a, const double& b, Site site) {
  long double r;
  std::uint16_t status;
  asm volatile("fldl %2\n\tfsubl %3\n\tfnstsw %%ax" : "=t"(r), "=a"(status) : "m"(a), "m"(b));
  CheckResult(status, r, site);
  return r;
}

void CheckedStore(long double x, double& destination, Site site) {
  double stored;
  std::uint16_t status;
  asm volatile("fstpl %0\n\tfnstsw %%ax" : "=m"(stored), "=a"(status) : "t"(x) : "st");
  std::uint16_t raised = status & UnmaskedConditions;
  if (UnmaskedConditions & kUnderflowFlag) {
    // Tiny after rounding to double: a subnormal, or a zero from a non-zero.
    std::uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    bool subnormal = ((bits >> 52) & 0x7FF) == 0 && (bits << 1) != 0;
    // Compared as bits: a comparison on the unit would flag a denormal operand.
    bool lost = (bits << 1) == 0 && ExtendedBits::Of(x).significand != 0;
    if (subnormal || lost) raised |= kUnderflowFlag;
  }
  if (raised != 0) [[unlikely]]
    RaiseFloatingPointCondition(raised, site);
  destination = stored;
}

std::int64_t CheckedRoundToInteger(long double x, Site site) {
  std::int64_t n;
  std::uint16_t status;
  asm volatile("fistpll %0\n\tfnstsw %%ax" : "=m"(n), "=a"(status) : "t"(x) : "st");
  CheckResult(status, 0.0L, site);
  return n;
}

}  // namespace pointside
