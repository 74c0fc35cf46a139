#include "support/unit_operands.h"

#include <algorithm>
#include <initializer_list>

namespace pointside::testing {

namespace {

constexpr std::uint16_t kBias = 0x3FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

std::uint16_t Exponent(int e) { return static_cast<std::uint16_t>(std::clamp(e, 1, 0x7FFE)); }

}  // namespace

std::vector<Extended> BoundaryExtendeds() {
  // Exponent fields: zero and the lowest, the middle of the format and the
  // fields where a product or quotient of two reaches an edge, 1 and 2^63
  // (the end of an int64), the double's largest and smallest exponents and
  // its subnormal edge, the largest, and all ones.
  const int exponents[] = {
      0,
      1,
      2,
      64,
      0x1FFF,
      0x2000,
      0x2001,
      0x3FFD,
      0x3FFE,
      kBias,
      kBias + 1,
      kBias + 2,
      kBias + 52,
      kBias + 61,
      kBias + 62,
      kBias + 63,
      kBias + 64,
      kBias + 1023,
      kBias + 1024,
      kBias - 1022,
      kBias - 1023,
      kBias - 1074,
      kBias - 1075,
      kBias - 1076,
      0x5FFE,
      0x5FFF,
      0x6000,
      0x7FFD,
      0x7FFE,
      0x7FFF,
  };
  // Significands: with the integer bit clear (zero, the smallest, the
  // largest, the top fraction bit alone); powers of two and one above; the
  // rounding to 53 bits below, at and above halfway, with an even and an
  // odd kept part; 53 ones with and without the half that carries; all ones
  // and one below; a quiet NaN's pattern; and two irregular ones.
  const std::uint64_t significands[] = {
      0,
      1,
      std::uint64_t{1} << 62,
      kIntegerBit - 1,
      kIntegerBit,
      kIntegerBit + 1,
      kIntegerBit + 0x3FF,
      kIntegerBit + 0x400,
      kIntegerBit + 0x401,
      kIntegerBit + 0xC00,
      0xFFFFFFFFFFFFF800,
      0xFFFFFFFFFFFFFBFF,
      0xFFFFFFFFFFFFFC00,
      kAllOnes - 1,
      kAllOnes,
      0xA000000000000000,  // 2.5 at exponent 1: the halfway of the integer roundings
      0xC000000000000000,
      0xC000000000000001,
      0xD6C3F1A9B2E48705,
  };
  std::vector<Extended> values;
  for (int e : exponents)
    for (std::uint64_t s : significands)
      for (std::uint16_t sign : {0, 0x8000}) values.push_back({s, static_cast<std::uint16_t>(sign | e)});
  return values;
}

std::vector<std::uint64_t> BoundaryDoubles() {
  const std::uint64_t exponents[] = {0, 1, 2, 0x3FE, 0x3FF, 0x400, 0x433, 0x434, 0x7FD, 0x7FE, 0x7FF};
  const std::uint64_t fractions[] = {
      0,
      1,
      2,
      std::uint64_t{1} << 51,
      (std::uint64_t{1} << 51) - 1,
      (std::uint64_t{1} << 51) + 1,
      (std::uint64_t{1} << 52) - 1,
      0x5555555555555,
  };
  std::vector<std::uint64_t> values;
  for (std::uint64_t e : exponents)
    for (std::uint64_t f : fractions)
      for (std::uint64_t sign : {std::uint64_t{0}, kIntegerBit}) values.push_back(sign | (e << 52) | f);
  return values;
}

std::vector<std::int64_t> BoundaryIntegers() {
  std::vector<std::int64_t> values = {0, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  for (int k = 0; k < 63; ++k) {
    const std::int64_t p = std::int64_t{1} << k;
    for (std::int64_t v : {p, p - 1, p + 1, -p, -p + 1, -p - 1}) values.push_back(v);
  }
  return values;
}

Random::Random(std::uint64_t seed) {
  for (std::uint64_t& s : s_) {
    seed += 0x9E3779B97F4A7C15;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    s = z ^ (z >> 31);
  }
}

std::uint64_t Random::Next() {
  auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

namespace {

// Bits that sit where the roundings decide: below, at and above halfway of
// the last kept bit, for a given number of bits dropped.
std::uint64_t RoundingTail(Random& r, int dropped) {
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  switch (r.Below(6)) {
    case 0: return half;
    case 1: return half - 1;
    case 2: return half + 1;
    case 3: return 0;
    case 4: return (half << 1) - 1;
    default: return r.Next() & ((half << 1) - 1);
  }
}

// A significand with the integer bit set.
std::uint64_t RandomSignificand(Random& r) {
  switch (r.Below(8)) {
    case 0: return kIntegerBit | (r.Next() >> r.Below(64));  // near a power of two
    case 1: return kAllOnes - (r.Next() >> r.Below(64));     // near the next one up
    case 2: {                                                // a tail at the 53-bit rounding
      const std::uint64_t high = (r.Next() | kIntegerBit) & ~std::uint64_t{0x7FF};
      return high | RoundingTail(r, 11);
    }
    case 3: {  // a tail at a random place
      const int dropped = 1 + static_cast<int>(r.Below(63));
      const std::uint64_t high = (r.Next() | kIntegerBit) & ~((std::uint64_t{2} << (dropped - 1)) - 1);
      return high | RoundingTail(r, dropped);
    }
    case 4: return kIntegerBit | (r.Next() & r.Next() & r.Next());    // sparse
    case 5: return (r.Next() | kIntegerBit) & ~std::uint64_t{0x7FF};  // a double's
    default: return r.Next() | kIntegerBit;
  }
}

int RandomExponent(Random& r) {
  const int offset = static_cast<int>(r.Below(9)) - 4;
  switch (r.Below(20)) {
    case 0:
    case 1:
    case 2: return 1 + static_cast<int>(r.Below(0x7FFE));
    case 3:
    case 4: return 1 + static_cast<int>(r.Below(70));
    case 5:
    case 6: return 0x7FFE - static_cast<int>(r.Below(70));
    case 7: return kBias + 1023 + offset;
    case 8: return kBias - 1022 + offset;
    case 9: return kBias - 1075 + offset;
    case 10: return kBias + 62 + offset;
    case 11: return 0x2000 + static_cast<int>(r.Below(141)) - 70;
    case 12: return 0x6000 + static_cast<int>(r.Below(141)) - 70;
    default: return kBias + static_cast<int>(r.Below(161)) - 80;
  }
}

std::uint16_t RandomSign(Random& r) { return r.OneIn(2) ? 0x8000 : 0; }

Extended RandomExtended(Random& r) {
  const std::uint16_t sign = RandomSign(r);
  const std::uint64_t below = r.Next() >> r.Below(64) >> 1;  // integer bit clear
  const unsigned c = static_cast<unsigned>(r.Below(100));
  if (c < 82) return {RandomSignificand(r), static_cast<std::uint16_t>(sign | Exponent(RandomExponent(r)))};
  if (c < 86) return {below == 0 ? 1 : below, sign};                            // denormal
  if (c < 88) return {RandomSignificand(r), sign};                              // pseudo-denormal
  if (c < 90) return {0, sign};                                                 // zero
  if (c < 92) return {kIntegerBit, static_cast<std::uint16_t>(sign | 0x7FFF)};  // infinity
  if (c < 95) {                                                                 // NaN, quiet or signalling
    std::uint64_t payload = (r.Next() >> 2) >> r.Below(62);                     // below the quiet bit
    if (r.OneIn(2)) payload |= std::uint64_t{1} << 62;
    if (payload == 0) payload = 1;
    return {kIntegerBit | payload, static_cast<std::uint16_t>(sign | 0x7FFF)};
  }
  if (c < 97) return {below, static_cast<std::uint16_t>(sign | Exponent(RandomExponent(r)))};  // unnormal
  if (c < 99) return {below, static_cast<std::uint16_t>(sign | 0x7FFF)};  // pseudo-infinity or pseudo-NaN
  return {r.Next(), static_cast<std::uint16_t>(r.Next())};
}

// A second operand close to the first: exponent within 70, sometimes the
// same significand with a few low bits changed.
Extended NearExtended(Random& r, const Extended& a) {
  const int ea = a.sign_exponent & 0x7FFF;
  const std::uint16_t sign = RandomSign(r);
  if (r.OneIn(2)) {
    const std::uint64_t delta = r.Next() >> r.Below(64) >> 1;
    std::uint64_t s = r.OneIn(2) ? a.significand + delta : a.significand - delta;
    if ((a.significand >> 63) != 0) s |= kIntegerBit;
    const int e = ea + static_cast<int>(r.Below(3)) - 1;
    return {s, static_cast<std::uint16_t>(sign | (ea == 0 ? 0 : Exponent(e)))};
  }
  return {RandomSignificand(r), static_cast<std::uint16_t>(sign | Exponent(ea + static_cast<int>(r.Below(141)) - 70))};
}

// A second operand that puts a product (or quotient) near an edge of the
// exponent range or of the denormal range.
Extended EdgeFactor(Random& r, const Extended& a, bool quotient) {
  const int ea = a.sign_exponent & 0x7FFF;
  int target;
  switch (r.Below(3)) {
    case 0: target = static_cast<int>(r.Below(5)) - 2; break;           // the smallest normals
    case 1: target = 0x7FFE + static_cast<int>(r.Below(5)) - 2; break;  // the largest
    default: target = -static_cast<int>(r.Below(70)); break;            // deep in the denormals
  }
  const int e = quotient ? ea + (kBias - 1) - target : target - ea + (kBias - 1);
  return {RandomSignificand(r), static_cast<std::uint16_t>(RandomSign(r) | Exponent(e))};
}

std::uint64_t RandomDouble(Random& r) {
  const std::uint64_t sign = r.OneIn(2) ? kIntegerBit : 0;
  const std::uint64_t fraction = (RandomSignificand(r) >> 11) & ((std::uint64_t{1} << 52) - 1);
  const unsigned c = static_cast<unsigned>(r.Below(100));
  if (c < 70) {
    std::uint64_t e;
    switch (r.Below(5)) {
      case 0: e = 1 + r.Below(0x7FE); break;
      case 1: e = 1 + r.Below(60); break;
      case 2: e = 0x7FE - r.Below(60); break;
      default: e = 0x3FF + r.Below(121) - 60; break;
    }
    return sign | (e << 52) | fraction;
  }
  if (c < 82) return sign | (r.Next() >> (12 + r.Below(52)));  // subnormal or zero
  if (c < 86) return sign;
  if (c < 90) return sign | 0x7FF0000000000000;
  if (c < 98) {
    std::uint64_t payload = fraction & ((std::uint64_t{1} << 51) - 1);
    if (r.OneIn(2)) payload |= std::uint64_t{1} << 51;
    if (payload == 0) payload = 1;
    return sign | 0x7FF0000000000000 | payload;
  }
  return r.Next();
}

std::uint64_t NearDouble(Random& r, std::uint64_t a) {
  if (r.OneIn(2)) {
    const std::uint64_t delta = r.Below(17);
    return r.OneIn(2) ? a + delta : a - delta;
  }
  const std::uint64_t exponent = ((a >> 52) & 0x7FF) + r.Below(121);
  const std::uint64_t e = std::clamp<std::int64_t>(static_cast<std::int64_t>(exponent) - 60, 0, 0x7FE);
  return (r.OneIn(2) ? kIntegerBit : 0) | (e << 52) | ((RandomSignificand(r) >> 11) & ((std::uint64_t{1} << 52) - 1));
}

// A value near the double's overflow threshold or its subnormal range.
Extended StoreCandidate(Random& r) {
  if (r.OneIn(3)) return RandomExtended(r);
  int e;
  switch (r.Below(3)) {
    case 0: e = kBias + 1023 + static_cast<int>(r.Below(3)) - 1; break;
    case 1: e = kBias - 1022 - static_cast<int>(r.Below(56)); break;
    default: e = kBias + static_cast<int>(r.Below(41)) - 20; break;
  }
  std::uint64_t s = RandomSignificand(r);
  // The rounding happens at 53 bits, or further up in the subnormal range.
  const int dropped = std::clamp(11 + (kBias - 1022 - e), 11, 63);
  if (r.OneIn(2)) s = (s & ~((std::uint64_t{2} << (dropped - 1)) - 1)) | RoundingTail(r, dropped);
  return {s | kIntegerBit, static_cast<std::uint16_t>(RandomSign(r) | e)};
}

// A value whose rounding to an integer is close: halves, and the ends of
// the int64 range.
Extended IntegerCandidate(Random& r) {
  if (r.OneIn(4)) return RandomExtended(r);
  const int k = static_cast<int>(r.Below(67)) - 2;  // the value is in [2^k, 2^(k+1))
  std::uint64_t s = RandomSignificand(r);
  if (k < 63 && k >= 0 && r.OneIn(2)) {
    const int dropped = 63 - k;  // bits below the unit
    s = (s & ~((std::uint64_t{2} << (dropped - 1)) - 1)) | RoundingTail(r, dropped);
  }
  return {s | kIntegerBit, static_cast<std::uint16_t>(RandomSign(r) | (kBias + k))};
}

}  // namespace

UnitOperands RandomOperands(Random& r, UnitOp op) {
  switch (op) {
    case UnitOp::kAdd:
    case UnitOp::kSub:
    case UnitOp::kMul:
    case UnitOp::kDiv: {
      const Extended a = RandomExtended(r);
      const bool additive = op == UnitOp::kAdd || op == UnitOp::kSub;
      const unsigned c = static_cast<unsigned>(r.Below(20));
      Extended b;
      if (c < 7) b = RandomExtended(r);
      else if (c < 9) b = r.OneIn(2) ? a : a.Negated();  // equal NaN payloads, x − x, x / x
      else if (additive || c < 14) b = NearExtended(r, a);
      else b = EdgeFactor(r, a, op == UnitOp::kDiv);
      return r.OneIn(2) ? UnitOperands{a, b} : UnitOperands{b, a};
    }
    case UnitOp::kSubDoubles: {
      const std::uint64_t a = RandomDouble(r);
      const std::uint64_t b = r.OneIn(3) ? RandomDouble(r) : NearDouble(r, a);
      return r.OneIn(2) ? UnitOperands{{a, 0}, {b, 0}} : UnitOperands{{b, 0}, {a, 0}};
    }
    case UnitOp::kFromInt64: {
      std::uint64_t v = r.Next() >> r.Below(64);
      if (r.OneIn(2)) v = 0 - v;
      return {{v, 0}, {}};
    }
    case UnitOp::kStoreDouble: return {StoreCandidate(r), {}};
    case UnitOp::kRoundToInteger: return {IntegerCandidate(r), {}};
  }
  return {};
}

}  // namespace pointside::testing
