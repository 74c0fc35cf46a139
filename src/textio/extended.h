// The bits of an 80-bit extended value, for exact comparison and for the
// classification that must not touch the floating-point unit.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "pointside needs long double to be the x87 80-bit extended format");

namespace pointside {

struct ExtendedBits {
  std::uint64_t significand;    // with the explicit integer bit (bit 63)
  std::uint16_t sign_exponent;  // sign in bit 15, exponent biased by 16383

  // sizeof(long double) is 16 with 6 bytes of padding, so the 10 bytes that
  // carry the value are copied rather than bit_cast.
  static ExtendedBits Of(long double x) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &x, 10);
    ExtendedBits bits;
    std::memcpy(&bits.significand, bytes, 8);
    bits.sign_exponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    return bits;
  }

  long double Value() const {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, &significand, 8);
    bytes[8] = static_cast<unsigned char>(sign_exponent & 0xFF);
    bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
    long double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
  }

  bool Negative() const { return (sign_exponent & 0x8000) != 0; }
  int ExponentField() const { return sign_exponent & 0x7FFF; }
  bool operator==(const ExtendedBits&) const = default;
};

// Widens a double exactly without the floating-point unit, which would flag a
// subnormal as a denormal operand.
inline long double WidenExactly(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  std::uint16_t sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  ExtendedBits x;
  if (exponent == 0x7FF) {  // infinity or NaN
    x.sign_exponent = static_cast<std::uint16_t>(sign | 0x7FFF);
    x.significand = (std::uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent == 0) {
    if (fraction == 0) {
      x.sign_exponent = sign;
      x.significand = 0;
    } else {  // subnormal: normalise into the wider exponent range
      int shift = __builtin_clzll(fraction);  // fraction < 2^52, so shift >= 12
      x.significand = fraction << shift;
      x.sign_exponent = static_cast<std::uint16_t>(sign | (16383 - 1022 - (shift - 11)));
    }
  } else {
    x.sign_exponent = static_cast<std::uint16_t>(sign | (exponent - 1023 + 16383));
    x.significand = (std::uint64_t{1} << 63) | (fraction << 11);
  }
  return x.Value();
}

}  // namespace pointside
