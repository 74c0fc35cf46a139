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

// st(0) = a, st(1) = b; `instruction` leaves its result in st(0).  The
// operand order of the two-register forms is stated explicitly because
// assemblers disagree on it for the popping forms, which are not used.
#define POINTSIDE_X87_BINARY(instruction)                                                            \
  Outcome out;                                                                                       \
  asm volatile("fnclex\n\tfldt %3\n\tfldt %2\n\t" instruction "\n\tfnstsw %%ax\n\tfstpt %0\n\tfstp %%st(0)" \
               : "=m"(out.value), "=a"(out.flags)                                                    \
               : "m"(a), "m"(b)                                                                      \
               : "st", "st(1)");                                                                     \
  out.flags &= 0x3F;                                                                                 \
  return out

inline Outcome Add(Extended a, Extended b) { POINTSIDE_X87_BINARY("fadd %%st(1), %%st"); }
inline Outcome Sub(Extended a, Extended b) { POINTSIDE_X87_BINARY("fsub %%st(1), %%st"); }
inline Outcome Mul(Extended a, Extended b) { POINTSIDE_X87_BINARY("fmul %%st(1), %%st"); }
inline Outcome Div(Extended a, Extended b) { POINTSIDE_X87_BINARY("fdiv %%st(1), %%st"); }

#undef POINTSIDE_X87_BINARY

inline Outcome SubDoubles(double a, double b) {
  Outcome out;
  asm volatile("fnclex\n\tfldl %2\n\tfsubl %3\n\tfnstsw %%ax\n\tfstpt %0"
               : "=m"(out.value), "=a"(out.flags)
               : "m"(a), "m"(b)
               : "st");
  out.flags &= 0x3F;
  return out;
}

inline Outcome FromInt64(std::int64_t v) {
  Outcome out;
  asm volatile("fnclex\n\tfildll %2\n\tfnstsw %%ax\n\tfstpt %0" : "=m"(out.value), "=a"(out.flags) : "m"(v) : "st");
  out.flags &= 0x3F;
  return out;
}

inline DoubleOutcome StoreDouble(Extended x) {
  DoubleOutcome out;
  asm volatile("fnclex\n\tfldt %2\n\tfstpl %0\n\tfnstsw %%ax" : "=m"(out.value), "=a"(out.flags) : "m"(x) : "st");
  out.flags &= 0x3F;
  return out;
}

inline IntegerOutcome RoundToInteger(Extended x) {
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
