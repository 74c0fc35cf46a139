#include "float/control.h"

#include <cstdlib>
#include <cstring>

#include "float/checked.h"
#include "float/unit.h"

namespace pointside {

thread_local constinit std::uint16_t StartupControlWord = kDefaultControlWord;
thread_local constinit std::uint16_t UnmaskedConditions = static_cast<std::uint16_t>(~kDefaultControlWord & kMaskBits);
thread_local constinit ConditionHookFn ConditionHook = nullptr;
#if defined(POINTSIDE_HAVE_X87) && defined(POINTSIDE_SWITCHABLE_UNIT)
bool switchable::use_soft = false;
#endif

void SetStartupControlWord(std::uint16_t word) {
  StartupControlWord = word;
  UnmaskedConditions = static_cast<std::uint16_t>(~word & kMaskBits);
}

void ResetFloatingPoint() {
#if defined(POINTSIDE_HAVE_X87)
  // Also under the software unit: the x87 then holds nothing of the run's,
  // but a clean state keeps the two builds alike for anything that looks.
  x87::Reset(StartupControlWord);
#endif
}

void RaiseCondition(std::uint16_t raised, Site site) {
  if (ConditionHook != nullptr) ConditionHook(raised, site);
  // The run installs the hook before its first operation; a check that runs
  // without one is a fault of the program, not of its input.
  std::abort();
}

void CheckStoreOutcome(std::uint16_t flags, const Extended& x, double stored, Site site) {
  std::uint16_t raised = flags & UnmaskedConditions;
  if ((UnmaskedConditions & kUnderflowFlag) != 0) {
    std::uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    const bool subnormal = ((bits >> 52) & 0x7FF) == 0 && (bits << 1) != 0;
    const bool lost = (bits << 1) == 0 && x.significand != 0;
    if (subnormal || lost) raised |= kUnderflowFlag;
  }
  if (raised != 0) RaiseCondition(raised, site);
}

}  // namespace pointside
