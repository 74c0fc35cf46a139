// The checked operations: every rounded result of the run passes through one
// of these.  Each runs the operation on the unit, then raises at `site` the
// error of any condition it met whose mask bit StartupControlWord clears.
#pragma once

#include <cstdint>

#include "float/control.h"
#include "float/extended.h"
#include "float/sites.h"
#include "float/unit.h"

namespace pointside {

// A result is tiny when its exponent field is zero and it is not a zero.  The
// unit flags underflow only when a tiny result also lost bits, but an
// unmasked underflow counts every tiny result.
constexpr bool IsTiny(const Extended& x) { return x.ExponentField() == 0 && x.significand != 0; }

inline void CheckOutcome(std::uint16_t flags, const Extended& result, Site site) {
  std::uint16_t raised = flags & UnmaskedConditions;
  if ((UnmaskedConditions & kUnderflowFlag) != 0 && IsTiny(result)) raised |= kUnderflowFlag;
  if (raised != 0) [[unlikely]]
    RaiseCondition(raised, site);
}

inline Extended Checked(const Outcome& out, Site site) {
  CheckOutcome(out.flags, out.value, site);
  return out.value;
}

inline Extended CheckedAdd(const Extended& a, const Extended& b, Site site) { return Checked(unit::Add(a, b), site); }
inline Extended CheckedSub(const Extended& a, const Extended& b, Site site) { return Checked(unit::Sub(a, b), site); }
inline Extended CheckedMul(const Extended& a, const Extended& b, Site site) { return Checked(unit::Mul(a, b), site); }
inline Extended CheckedDiv(const Extended& a, const Extended& b, Site site) { return Checked(unit::Div(a, b), site); }

// a − b for two doubles as loaded from memory.
inline Extended CheckedSubDoubles(const double& a, const double& b, Site site) {
  return Checked(unit::SubDoubles(a, b), site);
}

// Exact for every 64-bit integer; raises nothing.
inline Extended FromInt64(std::int64_t v) { return unit::FromInt64(v).value; }

// The store's check, out of line for the rare case that it may raise: an
// unmasked flag, or with underflow unmasked a result tiny after rounding to
// double (a subnormal, or a zero from a non-zero).
void CheckStoreOutcome(std::uint16_t flags, const Extended& x, double stored, Site site);

// Rounds to the nearest double, ties to even.  When the store raises, the
// destination is not written.
inline void CheckedStore(const Extended& x, double& destination, Site site) {
  DoubleOutcome out = unit::StoreDouble(x);
  if ((out.flags & UnmaskedConditions) != 0 || (UnmaskedConditions & kUnderflowFlag) != 0) [[unlikely]]
    CheckStoreOutcome(out.flags, x, out.value, site);
  destination = out.value;
}

// Rounds to the nearest integer, ties to even (|x| < 2^63).
inline std::int64_t CheckedRoundToInteger(const Extended& x, Site site) {
  IntegerOutcome out = unit::RoundToInteger(x);
  std::uint16_t raised = out.flags & UnmaskedConditions;
  if (raised != 0) [[unlikely]]
    RaiseCondition(raised, site);
  return out.value;
}

}  // namespace pointside
