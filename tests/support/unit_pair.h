// One operation of the float unit run on both implementations, the x87 and
// the software unit, with the result of each as plain bits so that the two
// compare with ==, and a one-line description of a disagreement.  Shared by
// the differential test, the long comparison run and the fuzz target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "float/unit.h"

namespace pointside::testing {

enum class UnitOp : std::uint8_t {
  kAdd,
  kSub,
  kMul,
  kDiv,
  kSubDoubles,
  kFromInt64,
  kStoreDouble,
  kRoundToInteger,
};
inline constexpr int kUnitOpCount = 8;

inline const char* UnitOpName(UnitOp op) {
  switch (op) {
    case UnitOp::kAdd: return "Add";
    case UnitOp::kSub: return "Sub";
    case UnitOp::kMul: return "Mul";
    case UnitOp::kDiv: return "Div";
    case UnitOp::kSubDoubles: return "SubDoubles";
    case UnitOp::kFromInt64: return "FromInt64";
    case UnitOp::kStoreDouble: return "StoreDouble";
    case UnitOp::kRoundToInteger: return "RoundToInteger";
  }
  return "?";
}

// The operands of any operation.  SubDoubles takes the bits of its two
// doubles from the significands of a and b, FromInt64 its integer from a's
// significand; StoreDouble and RoundToInteger take a alone.
struct UnitOperands {
  Extended a;
  Extended b;
};

// A result as bits: an extended value's significand and sign/exponent, a
// double's or an integer's 64 bits (sign_exponent 0), and the flags.
struct UnitResult {
  std::uint64_t bits;
  std::uint16_t sign_exponent;
  std::uint16_t flags;
  bool operator==(const UnitResult&) const = default;
};

inline double DoubleFromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline UnitResult ResultOf(const Outcome& out) { return {out.value.significand, out.value.sign_exponent, out.flags}; }
inline UnitResult ResultOf(const DoubleOutcome& out) {
  std::uint64_t bits;
  std::memcpy(&bits, &out.value, sizeof bits);
  return {bits, 0, out.flags};
}
inline UnitResult ResultOf(const IntegerOutcome& out) { return {static_cast<std::uint64_t>(out.value), 0, out.flags}; }

#define POINTSIDE_RUN_UNIT_OP(impl, op, o)                                                                     \
  switch (op) {                                                                                                \
    case UnitOp::kAdd: return ResultOf(impl::Add((o).a, (o).b));                                               \
    case UnitOp::kSub: return ResultOf(impl::Sub((o).a, (o).b));                                               \
    case UnitOp::kMul: return ResultOf(impl::Mul((o).a, (o).b));                                               \
    case UnitOp::kDiv: return ResultOf(impl::Div((o).a, (o).b));                                               \
    case UnitOp::kSubDoubles:                                                                                  \
      return ResultOf(impl::SubDoubles(DoubleFromBits((o).a.significand), DoubleFromBits((o).b.significand))); \
    case UnitOp::kFromInt64: return ResultOf(impl::FromInt64(static_cast<std::int64_t>((o).a.significand)));   \
    case UnitOp::kStoreDouble: return ResultOf(impl::StoreDouble((o).a));                                      \
    case UnitOp::kRoundToInteger: return ResultOf(impl::RoundToInteger((o).a));                                \
  }                                                                                                            \
  return UnitResult { 0, 0, 0xFFFF }

inline UnitResult RunSoft(UnitOp op, const UnitOperands& o) { POINTSIDE_RUN_UNIT_OP(soft, op, o); }

#if defined(POINTSIDE_HAVE_X87)
inline UnitResult RunX87(UnitOp op, const UnitOperands& o) { POINTSIDE_RUN_UNIT_OP(x87, op, o); }
#endif

#undef POINTSIDE_RUN_UNIT_OP

inline std::string HexExtended(const Extended& x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent, static_cast<unsigned long long>(x.significand));
  return text;
}

inline std::string Hex64(std::uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
  return text;
}

// "Sub(3FFF:8000000000000000, 3FFF:8000000000000000)", with the operands as
// the operation reads them.
inline std::string DescribeUnitCall(UnitOp op, const UnitOperands& o) {
  std::string operands;
  switch (op) {
    case UnitOp::kSubDoubles: operands = Hex64(o.a.significand) + ", " + Hex64(o.b.significand); break;
    case UnitOp::kFromInt64: operands = Hex64(o.a.significand); break;
    case UnitOp::kStoreDouble:
    case UnitOp::kRoundToInteger: operands = HexExtended(o.a); break;
    default: operands = HexExtended(o.a) + ", " + HexExtended(o.b); break;
  }
  return std::string(UnitOpName(op)) + "(" + operands + ")";
}

// "0000:0000000000000000 flags 00" for an extended result, the 64 bits alone
// for a double or an integer.
inline std::string DescribeUnitResult(UnitOp op, const UnitResult& r) {
  char flags[8];
  std::snprintf(flags, sizeof flags, "%02X", r.flags);
  const bool extended = op != UnitOp::kStoreDouble && op != UnitOp::kRoundToInteger;
  return (extended ? HexExtended(Extended{r.bits, r.sign_exponent}) : Hex64(r.bits)) + " flags " + flags;
}

inline std::string DescribeUnitMismatch(UnitOp op, const UnitOperands& o, const UnitResult& x87_result,
                                        const UnitResult& soft_result) {
  return DescribeUnitCall(op, o) + ": x87 " + DescribeUnitResult(op, x87_result) + ", soft " +
         DescribeUnitResult(op, soft_result);
}

}  // namespace pointside::testing
