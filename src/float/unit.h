// The operations of the float unit, in two implementations with one contract.
//
// Each operation computes under the unit's fixed working state: a 64-bit
// significand, rounding to nearest with ties to even, every condition masked
// (so it always delivers the default result).  It returns its result and the
// six status flags that this one operation raised (float/control.h): the
// flags the x87 status word shows after the operation when it started with
// them cleared.  Nothing here looks at StartupControlWord; float/checked.h
// does, around these.
//
// - x87: the x87 unit itself (x86 only).
// - soft: the same results and flags computed in integers, for every
//   processor.  On x86 the two are compared operation for operation.
//
// `unit` names the implementation the program runs on: x87 on x86-64 unless
// the build asks for the software unit (POINTSIDE_SOFT_UNIT), soft elsewhere;
// the fuzz build (POINTSIDE_SWITCHABLE_UNIT) can switch between the two.
#pragma once

#include <cstdint>

#include "float/extended.h"

namespace pointside {

struct Outcome {
  Extended value;
  std::uint16_t flags;
};

struct DoubleOutcome {
  double value;
  std::uint16_t flags;
};

struct IntegerOutcome {
  std::int64_t value;
  std::uint16_t flags;
};

namespace soft {

Outcome Add(Extended a, Extended b);
Outcome Sub(Extended a, Extended b);  // a − b
Outcome Mul(Extended a, Extended b);
Outcome Div(Extended a, Extended b);  // a / b
// a − b for two doubles loaded from memory: the loads belong to the
// operation, so a subnormal or signalling-NaN double is met here.
Outcome SubDoubles(double a, double b);
Outcome FromInt64(std::int64_t v);
// Rounds to the nearest double within the double's range.
DoubleOutcome StoreDouble(Extended x);
// Rounds to the nearest integer; out of range or not a number gives the
// integer indefinite (INT64_MIN) and the invalid flag.
IntegerOutcome RoundToInteger(Extended x);

}  // namespace soft

}  // namespace pointside

#if defined(__x86_64__) && !defined(POINTSIDE_NO_X87)
#define POINTSIDE_HAVE_X87 1
#include "float/x87_unit.h"
#endif

#if defined(POINTSIDE_HAVE_X87) && defined(POINTSIDE_SWITCHABLE_UNIT)
namespace pointside::switchable {

// Fuzz builds only: both units in one program, the one in use chosen while it
// runs, so that the same input can go through the whole run on each and the
// two outcomes be compared byte for byte.
extern bool use_soft;

inline Outcome Add(const Extended& a, const Extended& b) { return use_soft ? soft::Add(a, b) : x87::Add(a, b); }
inline Outcome Sub(const Extended& a, const Extended& b) { return use_soft ? soft::Sub(a, b) : x87::Sub(a, b); }
inline Outcome Mul(const Extended& a, const Extended& b) { return use_soft ? soft::Mul(a, b) : x87::Mul(a, b); }
inline Outcome Div(const Extended& a, const Extended& b) { return use_soft ? soft::Div(a, b) : x87::Div(a, b); }
inline Outcome SubDoubles(const double& a, const double& b) {
  return use_soft ? soft::SubDoubles(a, b) : x87::SubDoubles(a, b);
}
inline Outcome FromInt64(std::int64_t v) { return use_soft ? soft::FromInt64(v) : x87::FromInt64(v); }
inline DoubleOutcome StoreDouble(const Extended& x) { return use_soft ? soft::StoreDouble(x) : x87::StoreDouble(x); }
inline IntegerOutcome RoundToInteger(const Extended& x) {
  return use_soft ? soft::RoundToInteger(x) : x87::RoundToInteger(x);
}

}  // namespace pointside::switchable
#endif

namespace pointside {
#if defined(POINTSIDE_HAVE_X87) && defined(POINTSIDE_SWITCHABLE_UNIT)
namespace unit = switchable;
#elif defined(POINTSIDE_HAVE_X87) && !defined(POINTSIDE_SOFT_UNIT)
namespace unit = x87;
#else
namespace unit = soft;
#endif
}  // namespace pointside
