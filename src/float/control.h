// The control word the unit works under, the six status flags, and the one
// place where a flag whose condition the word does not mask becomes an error.
//
// Both units compute every operation with a 64-bit significand, rounding to
// nearest, and deliver the default result of every condition, exactly as the
// x87 does with all six conditions masked; each operation reports the status
// flags it raised.  StartupControlWord then decides which of those flags end
// the run: a checked operation (float/checked.h) raises the error of a flag
// whose mask bit is clear, at once, at its own failing point.
#pragma once

#include <cstdint>

#include "float/sites.h"

namespace pointside {

constexpr std::uint16_t kDefaultControlWord = 0x1332;
constexpr std::uint16_t kMaskBits = 0x003F;

// Status and mask bits, in the order the unit gives them priority.
constexpr std::uint16_t kInvalidFlag = 0x01;
constexpr std::uint16_t kDenormalFlag = 0x02;
constexpr std::uint16_t kZeroDivideFlag = 0x04;
constexpr std::uint16_t kOverflowFlag = 0x08;
constexpr std::uint16_t kUnderflowFlag = 0x10;
constexpr std::uint16_t kPrecisionFlag = 0x20;

// Per thread, like the unit's own control word: a library call runs under its
// own while other threads run under theirs.
extern thread_local constinit std::uint16_t StartupControlWord;
// The conditions that end the run: the mask bits of StartupControlWord that
// are clear.  Kept beside it so that a check costs one AND.
extern thread_local constinit std::uint16_t UnmaskedConditions;

// Sets StartupControlWord (start-up calls it when the mask override applies;
// tests use it to run under other masks).
void SetStartupControlWord(std::uint16_t word);

// Puts the unit into its initial state (no pending flags) under the
// precision and rounding of StartupControlWord, every condition masked in the
// unit itself.
void ResetFloatingPoint();

// How an unmasked condition leaves this layer: the error layer installs the
// hook at start-up and turns the flags into the error of the condition with
// the highest priority, raised at `site`.  The hook does not come back.
using ConditionHookFn = void (*)(std::uint16_t raised, Site site);
extern thread_local constinit ConditionHookFn ConditionHook;

[[noreturn]] void RaiseCondition(std::uint16_t raised, Site site);

}  // namespace pointside
