// The x87 implementation of float/unit.h.  Each operation clears the status
// flags, loads its operands into an empty register stack, runs one
// instruction, reads the status word and stores the result, leaving the stack
// empty again.  Loading and storing the 80-bit memory image raises nothing,
// so the flags are those of the operation alone.  Included by float/unit.h
// only.
#pragma once

#include <cstdint>

#include "float/extended.h"

namespace pointside::x87 {

// st(0) = a, st(1) = b.  In this assembler's operand order the popping form
// "fsubp %st, %st(1)" leaves st(0) - st(1) = a - b in st(1) and pops it into
// st(0) (the unit tests pin the direction of Sub and Div).  The operands are
// taken by reference so that a value already in memory, a table entry say, is
// loaded from where it lies.
#define POINTSIDE_X87_BINARY(instruction)                                                   \
  Outcome out;                                                                              \
  asm volatile("fnclex\n\tfldt %3\n\tfldt %2\n\t" instruction "\n\tfnstsw %%ax\n\tfstpt %0" \
               : "=m"(out.value), "=a"(out.flags)                                           \
               : "m"(a), "m"(b)                                                             \
               : "st", "st(1)");                                                            \
  out.flags &= 0x3F;                                                                        \
  return out

inline Outcome Add(const Extended& a, const Extended& b) { POINTSIDE_X87_BINARY("faddp %%st, %%st(1)"); }
inline Outcome Sub(const Extended& a, const Extended& b) { POINTSIDE_X87_BINARY("fsubp %%st, %%st(1)"); }
inline Outcome Mul(const Extended& a, const Extended& b) { POINTSIDE_X87_BINARY("fmulp %%st, %%st(1)"); }
inline Outcome Div(const Extended& a, const Extended& b) { POINTSIDE_X87_BINARY("fdivp %%st, %%st(1)"); }

#undef POINTSIDE_X87_BINARY

inline Outcome SubDoubles(const double& a, const double& b) {
  Outcome out;
  asm volatile("fnclex\n\tfldl %2\n\tfsubl %3\n\tfnstsw %%ax\n\tfstpt %0"
               : "=m"(out.value), "=a"(out.flags)
               : "m"(a), "m"(b)
               : "st");
  out.flags &= 0x3F;
  return out;
}

// Every 64-bit integer fits the significand, and loading one raises nothing.
inline Outcome FromInt64(std::int64_t v) {
  Outcome out;
  asm volatile("fildll %1\n\tfstpt %0" : "=m"(out.value) : "m"(v) : "st");
  out.flags = 0;
  return out;
}

inline DoubleOutcome StoreDouble(const Extended& x) {
  DoubleOutcome out;
  asm volatile("fnclex\n\tfldt %2\n\tfstpl %0\n\tfnstsw %%ax" : "=m"(out.value), "=a"(out.flags) : "m"(x) : "st");
  out.flags &= 0x3F;
  return out;
}

inline IntegerOutcome RoundToInteger(const Extended& x) {
  IntegerOutcome out;
  asm volatile("fnclex\n\tfldt %2\n\tfistpll %0\n\tfnstsw %%ax" : "=m"(out.value), "=a"(out.flags) : "m"(x) : "st");
  out.flags &= 0x3F;
  return out;
}

// The control word into the unit, every condition masked in the unit itself.
inline void Reset(std::uint16_t control_word) {
  const auto hardware = static_cast<std::uint16_t>(control_word | 0x3F);
  asm volatile("fninit\n\tfldcw %0" : : "m"(hardware));
}

inline std::uint16_t ControlWord() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

}  // namespace pointside::x87
