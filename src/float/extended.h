// The 80-bit extended format as a value: the 64-bit significand with its
// explicit integer bit, and the sign with the 15-bit biased exponent.  This is
// the type every number of the run is read into, computed in and written
// from; the float unit (float/unit.h) is the only place that does arithmetic
// on it.
//
// The layout is the x87's own memory image (significand first, then the sign
// and exponent, little-endian), so that unit loads and stores it directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pointside {

struct Extended {
  std::uint64_t significand;    // with the explicit integer bit (bit 63)
  std::uint16_t sign_exponent;  // sign in bit 15, exponent biased by 16383

  static constexpr int kBias = 16383;
  static constexpr int kMaxExponentField = 0x7FFF;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

  constexpr bool Negative() const { return (sign_exponent & 0x8000) != 0; }
  constexpr int ExponentField() const { return sign_exponent & 0x7FFF; }
  constexpr bool IsZero() const { return ExponentField() == 0 && significand == 0; }
  // Infinities, NaNs and the encodings with an all-ones exponent that the
  // unit refuses as operands.
  constexpr bool IsSpecial() const { return ExponentField() == kMaxExponentField; }
  constexpr Extended Negated() const { return {significand, static_cast<std::uint16_t>(sign_exponent ^ 0x8000)}; }
  constexpr Extended Magnitude() const { return {significand, static_cast<std::uint16_t>(sign_exponent & 0x7FFF)}; }
  constexpr bool operator==(const Extended&) const = default;
};

static_assert(offsetof(Extended, significand) == 0 && offsetof(Extended, sign_exponent) == 8,
              "the x87 unit loads and stores Extended as its 10-byte memory image");

inline constexpr Extended kPositiveZero{0, 0x0000};
inline constexpr Extended kNegativeZero{0, 0x8000};
inline constexpr Extended kPositiveInfinity{Extended::kIntegerBit, 0x7FFF};
inline constexpr Extended kNegativeInfinity{Extended::kIntegerBit, 0xFFFF};

// Widens a double exactly, in integers: no operation of the unit is involved,
// so a subnormal double does not meet the denormal-operand condition here.
constexpr Extended WidenExactly(std::uint64_t double_bits) {
  const auto sign = static_cast<std::uint16_t>((double_bits >> 48) & 0x8000);
  const int exponent = static_cast<int>((double_bits >> 52) & 0x7FF);
  const std::uint64_t fraction = double_bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF)  // infinity or NaN: the fraction keeps its place
    return {Extended::kIntegerBit | (fraction << 11), static_cast<std::uint16_t>(sign | 0x7FFF)};
  if (exponent == 0) {
    if (fraction == 0) return {0, sign};
    // A subnormal double is a normal extended value: normalise it.
    const int shift = std::countl_zero(fraction);  // at least 12
    return {fraction << shift, static_cast<std::uint16_t>(sign | (Extended::kBias - 1011 - shift))};
  }
  return {Extended::kIntegerBit | (fraction << 11),
          static_cast<std::uint16_t>(sign | (exponent - 1023 + Extended::kBias))};
}

inline Extended WidenExactly(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return WidenExactly(bits);
}

}  // namespace pointside
