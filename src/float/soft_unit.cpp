// The software implementation of float/unit.h: every operation in integers,
// giving the bits and the six status flags the x87 gives with precision
// control at 64 bits, rounding to nearest and every condition masked.
//
// Each operation has a short path for the common case (finite, normal
// operands) and one slow path for everything else.  The slow paths decide in
// the order the x87 does: an encoding it refuses (unnormal, pseudo-infinity,
// pseudo-NaN) beats everything and gives the default NaN with invalid; then
// NaN operands; then the denormal-operand flag and the cases of zeros and
// infinities; and only then the arithmetic.
//
// Internally a finite non-zero value is a sign, a biased exponent `exp` that
// may leave the format's range (below 1 for values the format holds only as
// denormals, above 0x7FFE before an overflow is detected), and a 64-bit
// significand with its integer bit set, followed by 64 more bits (`extra`)
// whose lowest bit is sticky: value = (sig + extra / 2^64) × 2^(exp − 16383 − 63).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "float/unit.h"

#ifndef __SIZEOF_INT128__
#error "the software float unit needs unsigned __int128"
#endif

namespace pointside::soft {

namespace {

using u128 = unsigned __int128;

constexpr std::uint16_t kInvalid = 0x01;
constexpr std::uint16_t kDenormal = 0x02;
constexpr std::uint16_t kZeroDivide = 0x04;
constexpr std::uint16_t kOverflow = 0x08;
constexpr std::uint16_t kUnderflow = 0x10;
constexpr std::uint16_t kPrecision = 0x20;

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kHalf = kIntegerBit;  // the rounding point in `extra`
constexpr std::uint16_t kSignBit = 0x8000;
constexpr std::int32_t kMaxFinite = 0x7FFE;
constexpr std::int32_t kSpecial = 0x7FFF;
constexpr std::int32_t kBias = Extended::kBias;

// The x87's default NaN ("real indefinite"): negative, quiet, no payload.
constexpr Extended kIndefinite{0xC000000000000000, 0xFFFF};
constexpr std::uint64_t kDoubleIndefinite = 0xFFF8000000000000;
constexpr std::int64_t kIntegerIndefinite = INT64_MIN;

constexpr Outcome Result(std::uint64_t sig, std::uint32_t sign_exponent, std::uint16_t flags) {
  return {{sig, static_cast<std::uint16_t>(sign_exponent)}, flags};
}

// Both operands normal: exponent field 1 to 0x7FFE and the integer bit set.
// One test covers the fast paths of every binary operation.
inline bool BothNormal(Extended a, Extended b) {
  const unsigned ea = a.sign_exponent & 0x7FFFu, eb = b.sign_exponent & 0x7FFFu;
  return (ea - 1u < 0x7FFEu) & (eb - 1u < 0x7FFEu) & (((a.significand & b.significand) >> 63) != 0);
}

// Round to nearest, ties to even, at the boundary between sig and extra.
inline bool RoundsUp(std::uint64_t sig, std::uint64_t extra) {
  return (extra > kHalf) | ((extra == kHalf) & ((sig & 1) != 0));
}

// x >> n, with every bit shifted out ORed into the lowest bit.
inline u128 ShiftRightJam(u128 x, std::uint32_t n) {
  if (n == 0) return x;
  if (n >= 128) return x != 0;
  return (x >> n) | static_cast<u128>((x << (128 - n)) != 0);
}

Outcome RoundPackEdge(std::uint16_t sign, std::int32_t exp, std::uint64_t sig, std::uint64_t extra,
                      std::uint16_t flags);

// Rounds sig.extra (integer bit set) to 64 bits and packs it.  The common
// case, exp within 1 to 0x7FFD, cannot overflow even when rounding carries.
inline Outcome RoundPack(std::uint16_t sign, std::int32_t exp, std::uint64_t sig, std::uint64_t extra,
                         std::uint16_t flags) {
  if (static_cast<std::uint32_t>(exp - 1) >= 0x7FFDu) [[unlikely]]
    return RoundPackEdge(sign, exp, sig, extra, flags);
  if (extra != 0) flags |= kPrecision;
  sig += RoundsUp(sig, extra);
  if (sig == 0) [[unlikely]] {  // carried out of all ones
    sig = kIntegerBit;
    ++exp;
  }
  return Result(sig, sign | static_cast<std::uint32_t>(exp), flags);
}

// The edges of the range.  Overflow gives an infinity with overflow and
// precision.  Below the normal range the value is shifted to exponent field
// 0 and rounded there; underflow is flagged when that loses bits and the
// value is tiny after rounding, which the x87 judges at 64 bits with an
// unbounded exponent: a value that would round up to the smallest normal is
// not tiny, even when its denormal result is inexact.
Outcome RoundPackEdge(std::uint16_t sign, std::int32_t exp, std::uint64_t sig, std::uint64_t extra,
                      std::uint16_t flags) {
  if (exp >= kMaxFinite) {
    const bool up = RoundsUp(sig, extra);
    if (exp > kMaxFinite || (up && sig == ~std::uint64_t{0}))
      return Result(kIntegerBit, sign | kSpecial, flags | kOverflow | kPrecision);
    if (extra != 0) flags |= kPrecision;
    return Result(sig + up, sign | kMaxFinite, flags);
  }
  const bool tiny = exp < 0 || !(sig == ~std::uint64_t{0} && RoundsUp(sig, extra));
  const u128 shifted = ShiftRightJam((static_cast<u128>(sig) << 64) | extra, static_cast<std::uint32_t>(1 - exp));
  sig = static_cast<std::uint64_t>(shifted >> 64);
  extra = static_cast<std::uint64_t>(shifted);
  if (extra != 0) flags |= tiny ? kPrecision | kUnderflow : kPrecision;
  sig += RoundsUp(sig, extra);
  // Rounding up to the integer bit makes the smallest normal, exponent 1.
  return Result(sig, sign | static_cast<std::uint32_t>(sig >> 63), flags);
}

// |a| + |b|, both significands with the integer bit set.  Within 63 places
// of alignment b's bits all fit in sig.extra; further apart, they reach the
// sticky bit.
inline Outcome AddMagnitudes(std::uint16_t sign, std::int32_t ea, std::uint64_t siga, std::int32_t eb,
                             std::uint64_t sigb, std::uint16_t flags) {
  if (ea < eb) {
    std::swap(ea, eb);
    std::swap(siga, sigb);
  }
  const auto d = static_cast<std::uint32_t>(ea - eb);
  std::uint64_t sig, extra;
  if (d < 64) [[likely]] {
    sig = siga + (sigb >> d);
    extra = (sigb << 1) << (63 - d);  // the bits shifted out; none when d = 0
  } else {
    const u128 b = ShiftRightJam(static_cast<u128>(sigb) << 64, d);
    sig = siga + static_cast<std::uint64_t>(b >> 64);
    extra = static_cast<std::uint64_t>(b);
  }
  if (sig < siga) {  // carried: one place to the right, keeping the sticky bit
    extra = (extra >> 1) | (extra & 1) | (sig << 63);
    sig = (sig >> 1) | kIntegerBit;
    ++ea;
  }
  return RoundPack(sign, ea, sig, extra, flags);
}

// |a| − |b| with the sign of a, both significands with the integer bit set.
// An exact zero is +0 (rounding to nearest).  Within 63 places of alignment
// the difference is exact in sig.extra; its upper word is zero only when b,
// one place down, leaves half a unit.  Further apart, b's lowest bits go
// into the sticky bit, and the difference needs one place of normalisation
// at most, so the sticky bit stays below the rounding point.
inline Outcome SubMagnitudes(std::uint16_t sign, std::int32_t ea, std::uint64_t siga, std::int32_t eb,
                             std::uint64_t sigb, std::uint16_t flags) {
  if (ea < eb || (ea == eb && siga <= sigb)) {
    if (ea == eb && siga == sigb) return Result(0, 0, flags);
    std::swap(ea, eb);
    std::swap(siga, sigb);
    sign ^= kSignBit;
  }
  const auto d = static_cast<std::uint32_t>(ea - eb);
  std::uint64_t sig, extra;
  if (d < 64) [[likely]] {
    const std::uint64_t shifted_out = (sigb << 1) << (63 - d);
    extra = 0 - shifted_out;
    sig = siga - (sigb >> d) - (shifted_out != 0);
  } else {
    const u128 diff = (static_cast<u128>(siga) << 64) - ShiftRightJam(static_cast<u128>(sigb) << 64, d);
    sig = static_cast<std::uint64_t>(diff >> 64);
    extra = static_cast<std::uint64_t>(diff);
  }
  if (sig == 0) [[unlikely]] {
    sig = extra;
    extra = 0;
    ea -= 64;
  }
  const int shift = std::countl_zero(sig);
  if (shift != 0) {
    sig = (sig << shift) | (extra >> (64 - shift));
    extra <<= shift;
    ea -= shift;
  }
  return RoundPack(sign, ea, sig, extra, flags);
}

inline Outcome MulCore(std::uint16_t sign, std::int32_t ea, std::uint64_t siga, std::int32_t eb, std::uint64_t sigb,
                       std::uint16_t flags) {
  u128 product = static_cast<u128>(siga) * sigb;  // 2^126 <= product < 2^128
  const auto low = static_cast<std::uint32_t>((product >> 127) ^ 1);
  product <<= low;
  return RoundPack(sign, ea + eb - (kBias - 1) - static_cast<std::int32_t>(low),
                   static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product), flags);
}

// (u1·2^64 + u0) / d for a divisor with its top bit set and u1 < d, so that
// the quotient fits in 64 bits: two 32-bit quotient digits, each estimated
// from the divisor's upper half and corrected at most twice.
inline std::uint64_t DivideWide(std::uint64_t u1, std::uint64_t u0, std::uint64_t d, std::uint64_t& remainder) {
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  const std::uint64_t dh = d >> 32, dl = d & 0xFFFFFFFF;
  const std::uint64_t u0h = u0 >> 32, u0l = u0 & 0xFFFFFFFF;

  std::uint64_t q1 = u1 / dh;
  std::uint64_t r = u1 - q1 * dh;
  while (q1 >= kDigit || q1 * dl > ((r << 32) | u0h)) {
    --q1;
    r += dh;
    if (r >= kDigit) break;
  }
  const std::uint64_t u21 = ((u1 << 32) | u0h) - q1 * d;  // the partial remainder, below d

  std::uint64_t q0 = u21 / dh;
  r = u21 - q0 * dh;
  while (q0 >= kDigit || q0 * dl > ((r << 32) | u0l)) {
    --q0;
    r += dh;
    if (r >= kDigit) break;
  }
  remainder = ((u21 << 32) | u0l) - q0 * d;
  return (q1 << 32) | q0;
}

// The quotient of two significands with the integer bit set has 64 bits
// when siga < sigb and 65 otherwise; halving the dividend in the second case
// gives 64 bits with the integer bit set either way.  Only rounding needs
// what the remainder says about the bits beyond: nothing, less than half,
// exactly half, or more.
inline Outcome DivCore(std::uint16_t sign, std::int32_t ea, std::uint64_t siga, std::int32_t eb, std::uint64_t sigb,
                       std::uint16_t flags) {
  std::int32_t exp = ea - eb + (kBias - 1);
  std::uint64_t u1 = siga, u0 = 0;
  if (siga >= sigb) {
    u0 = siga << 63;
    u1 = siga >> 1;
    ++exp;
  }
  std::uint64_t r;
  const std::uint64_t q = DivideWide(u1, u0, sigb, r);
  std::uint64_t extra = 0;
  if (r != 0) {
    const std::uint64_t rest = sigb - r;  // r compared with sigb / 2 without overflow
    extra = r > rest ? 0xC000000000000000 : r == rest ? kHalf : 0x4000000000000000;
  }
  return RoundPack(sign, exp, q, extra, flags);
}

// ---------------------------------------------------------------------------
// Operand classes for the slow paths.

enum class Kind : std::uint8_t { kZero, kFinite, kDenormal, kInfinity, kQuietNaN, kSignallingNaN, kRefused };

Kind Classify(Extended x) {
  const int e = x.ExponentField();
  const bool integer_bit = (x.significand >> 63) != 0;
  if (e == 0) return x.significand == 0 ? Kind::kZero : Kind::kDenormal;  // pseudo-denormals too
  if (e == kSpecial) {
    if (!integer_bit) return Kind::kRefused;  // pseudo-infinity, pseudo-NaN
    if ((x.significand << 1) == 0) return Kind::kInfinity;
    return (x.significand & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignallingNaN;
  }
  return integer_bit ? Kind::kFinite : Kind::kRefused;  // unnormal
}

constexpr bool IsNaN(Kind k) { return k == Kind::kQuietNaN || k == Kind::kSignallingNaN; }

// A finite non-zero operand as exponent and normalised significand.  A
// denormal or pseudo-denormal counts with exponent 1, as its value says.
struct Unpacked {
  std::int32_t exp;
  std::uint64_t sig;
};

inline Unpacked Normalize(Extended x) {
  const std::int32_t e = x.ExponentField() == 0 ? 1 : x.ExponentField();
  const int shift = std::countl_zero(x.significand);
  return {e - shift, x.significand << shift};
}

// One or two NaN operands: the NaN is quieted and given back; of two, the
// one with the larger significand as stored, which makes a quiet NaN win
// over a signalling one; of two equal significands, the positive one when
// the signs differ.  A signalling NaN anywhere is invalid.
Outcome PropagateNaN(Extended a, Kind ka, Extended b, Kind kb, std::uint16_t flags) {
  if (ka == Kind::kSignallingNaN || kb == Kind::kSignallingNaN) flags |= kInvalid;
  Extended r;
  if (IsNaN(ka) && IsNaN(kb)) {
    if (a.significand != b.significand) r = a.significand > b.significand ? a : b;
    else r = {a.significand, static_cast<std::uint16_t>(a.sign_exponent & b.sign_exponent)};
  } else {
    r = IsNaN(ka) ? a : b;
  }
  r.significand |= kQuietBit;
  return {r, flags};
}

// a + b with b's sign flipped by `negate` (a − b).  A NaN keeps its own sign.
Outcome AddSubSlow(Extended a, Extended b, std::uint16_t negate, std::uint16_t flags) {
  const Kind ka = Classify(a), kb = Classify(b);
  if (ka == Kind::kRefused || kb == Kind::kRefused) return {kIndefinite, static_cast<std::uint16_t>(flags | kInvalid)};
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= kDenormal;
  const std::uint16_t sa = a.sign_exponent & kSignBit;
  const std::uint16_t sb = (b.sign_exponent ^ negate) & kSignBit;
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity && sa != sb) return {kIndefinite, static_cast<std::uint16_t>(flags | kInvalid)};
    return Result(kIntegerBit, sa | kSpecial, flags);
  }
  if (kb == Kind::kInfinity) return Result(kIntegerBit, sb | kSpecial, flags);
  if (ka == Kind::kZero && kb == Kind::kZero) return Result(0, sa & sb, flags);  // −0 only from −0 + −0
  // With one zero the sum is the other operand, normalised where it can be.
  if (ka == Kind::kZero) {
    const Unpacked ub = Normalize(b);
    return RoundPack(sb, ub.exp, ub.sig, 0, flags);
  }
  const Unpacked ua = Normalize(a);
  if (kb == Kind::kZero) return RoundPack(sa, ua.exp, ua.sig, 0, flags);
  const Unpacked ub = Normalize(b);
  if (sa == sb) return AddMagnitudes(sa, ua.exp, ua.sig, ub.exp, ub.sig, flags);
  return SubMagnitudes(sa, ua.exp, ua.sig, ub.exp, ub.sig, flags);
}

inline Outcome AddSub(Extended a, Extended b, std::uint16_t negate) {
  if (BothNormal(a, b)) [[likely]] {
    const std::uint16_t sa = a.sign_exponent & kSignBit;
    const std::uint16_t sb = (b.sign_exponent ^ negate) & kSignBit;
    const std::int32_t ea = a.sign_exponent & 0x7FFF, eb = b.sign_exponent & 0x7FFF;
    if (sa == sb) return AddMagnitudes(sa, ea, a.significand, eb, b.significand, 0);
    return SubMagnitudes(sa, ea, a.significand, eb, b.significand, 0);
  }
  return AddSubSlow(a, b, negate, 0);
}

Outcome MulSlow(Extended a, Extended b) {
  const Kind ka = Classify(a), kb = Classify(b);
  if (ka == Kind::kRefused || kb == Kind::kRefused) return {kIndefinite, kInvalid};
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, 0);
  std::uint16_t flags = (ka == Kind::kDenormal || kb == Kind::kDenormal) ? kDenormal : 0;
  const std::uint16_t sign = (a.sign_exponent ^ b.sign_exponent) & kSignBit;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) return {kIndefinite, kInvalid};
    return Result(kIntegerBit, sign | kSpecial, flags);
  }
  if (ka == Kind::kZero || kb == Kind::kZero) return Result(0, sign, flags);
  const Unpacked ua = Normalize(a), ub = Normalize(b);
  return MulCore(sign, ua.exp, ua.sig, ub.exp, ub.sig, flags);
}

// A finite non-zero dividend over zero is a division by zero and nothing
// else: the x87 does not flag a denormal dividend then.
Outcome DivSlow(Extended a, Extended b) {
  const Kind ka = Classify(a), kb = Classify(b);
  if (ka == Kind::kRefused || kb == Kind::kRefused) return {kIndefinite, kInvalid};
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, 0);
  const std::uint16_t sign = (a.sign_exponent ^ b.sign_exponent) & kSignBit;
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) return {kIndefinite, kInvalid};
    return Result(kIntegerBit, sign | kSpecial, ka == Kind::kInfinity ? 0 : kZeroDivide);
  }
  std::uint16_t flags = (ka == Kind::kDenormal || kb == Kind::kDenormal) ? kDenormal : 0;
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity) return {kIndefinite, kInvalid};
    return Result(kIntegerBit, sign | kSpecial, flags);
  }
  if (kb == Kind::kInfinity || ka == Kind::kZero) return Result(0, sign, flags);
  const Unpacked ua = Normalize(a), ub = Normalize(b);
  return DivCore(sign, ua.exp, ua.sig, ub.exp, ub.sig, flags);
}

std::uint64_t BitsOf(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

double DoubleOf(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;

constexpr std::uint64_t kDoubleSign = std::uint64_t{1} << 63;

inline bool IsNormalDouble(std::uint64_t bits) {
  const unsigned e = static_cast<unsigned>(bits >> 52) & 0x7FF;
  return e - 1u < 0x7FEu;
}

inline bool IsNormalOrZeroDouble(std::uint64_t bits) { return IsNormalDouble(bits) || (bits << 1) == 0; }

inline bool IsSubnormalDouble(std::uint64_t bits) { return ((bits >> 52) & 0x7FF) == 0 && (bits << 1) != 0; }

}  // namespace

Outcome Add(Extended a, Extended b) { return AddSub(a, b, 0); }
Outcome Sub(Extended a, Extended b) { return AddSub(a, b, kSignBit); }

Outcome Mul(Extended a, Extended b) {
  if (BothNormal(a, b)) [[likely]]
    return MulCore((a.sign_exponent ^ b.sign_exponent) & kSignBit, a.sign_exponent & 0x7FFF, a.significand,
                   b.sign_exponent & 0x7FFF, b.significand, 0);
  return MulSlow(a, b);
}

Outcome Div(Extended a, Extended b) {
  if (BothNormal(a, b)) [[likely]]
    return DivCore((a.sign_exponent ^ b.sign_exponent) & kSignBit, a.sign_exponent & 0x7FFF, a.significand,
                   b.sign_exponent & 0x7FFF, b.significand, 0);
  return DivSlow(a, b);
}

// The first operand is loaded on its own, which flags a subnormal double as
// a denormal operand and quiets a signalling NaN (with invalid) before the
// subtraction meets the second.  The second enters the subtraction straight
// from memory: its denormal flag is the operation's, so it is not raised
// when the loaded first operand is a NaN.
Outcome SubDoubles(double a, double b) {
  const std::uint64_t ua = BitsOf(a), ub = BitsOf(b);
  if (IsNormalDouble(ua) && IsNormalDouble(ub)) [[likely]] {
    const auto sa = static_cast<std::uint16_t>((ua >> 48) & kSignBit);
    const auto sb = static_cast<std::uint16_t>(((ub >> 48) & kSignBit) ^ kSignBit);
    const auto ea = static_cast<std::int32_t>((ua >> 52) & 0x7FF) + (kBias - 1023);
    const auto eb = static_cast<std::int32_t>((ub >> 52) & 0x7FF) + (kBias - 1023);
    const std::uint64_t siga = kIntegerBit | (ua << 11), sigb = kIntegerBit | (ub << 11);
    if (sa == sb) return AddMagnitudes(sa, ea, siga, eb, sigb, 0);
    return SubMagnitudes(sa, ea, siga, eb, sigb, 0);
  }
  // A zero against a normal double or another zero (a point on an axis):
  // exact, and nothing to flag.
  if (IsNormalOrZeroDouble(ua) && IsNormalOrZeroDouble(ub)) {
    if ((ub << 1) != 0) return {WidenExactly(ub ^ kDoubleSign), 0};
    if ((ua << 1) != 0) return {WidenExactly(ua), 0};
    return Result(0, static_cast<std::uint32_t>((ua >> 48) & ~(ub >> 48) & kSignBit), 0);  // −0 only from −0 − +0
  }
  std::uint16_t flags = 0;
  if (IsSubnormalDouble(ua)) flags |= kDenormal;
  Extended xa = WidenExactly(ua);
  const Extended xb = WidenExactly(ub);
  Kind ka = Classify(xa);
  const Kind kb = Classify(xb);
  if (ka == Kind::kSignallingNaN) {
    flags |= kInvalid;
    xa.significand |= kQuietBit;
    ka = Kind::kQuietNaN;
  }
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(xa, ka, xb, kb, flags);
  if (IsSubnormalDouble(ub)) flags |= kDenormal;
  // Both are now normal, zero or infinite encodings of the exact values.
  return AddSubSlow(xa, xb, kSignBit, flags);
}

Outcome FromInt64(std::int64_t v) {
  if (v == 0) return Result(0, 0, 0);
  const std::uint32_t sign = v < 0 ? kSignBit : 0;
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  const int shift = std::countl_zero(magnitude);
  return Result(magnitude << shift, sign | static_cast<std::uint32_t>(kBias + 63 - shift), 0);
}

// Rounding to double judges tininess after rounding too, at 53 bits with an
// unbounded exponent.  A store never flags a denormal operand: an extended
// denormal is simply far below the double's range.
DoubleOutcome StoreDouble(Extended x) {
  const std::uint64_t sign = static_cast<std::uint64_t>(x.sign_exponent & kSignBit) << 48;
  const std::int32_t e = x.ExponentField();
  const std::uint64_t sig = x.significand;
  // The double's biased exponent of a value with this extended exponent.
  const std::int32_t de = e - (kBias - 1023);
  const bool normal = (static_cast<std::uint32_t>(e - 1) < 0x7FFEu) & ((sig >> 63) != 0);
  if (normal && static_cast<std::uint32_t>(de - 1) < 0x7FEu) [[likely]] {
    const std::uint64_t rest = sig & 0x7FF;
    const std::uint64_t kept = sig >> 11;  // 53 bits with the integer bit
    const bool up = (rest > 0x400) | ((rest == 0x400) & ((kept & 1) != 0));
    // The integer bit adds one to the exponent, and a carry out of the
    // fraction another, up to the infinity's pattern exactly.
    const std::uint64_t bits = (static_cast<std::uint64_t>(de - 1) << 52) + kept + up;
    std::uint16_t flags = rest != 0 ? kPrecision : 0;
    if ((bits >> 52) == 0x7FF) flags |= kOverflow;
    return {DoubleOf(sign | bits), flags};
  }
  const Kind k = Classify(x);
  switch (k) {
    case Kind::kRefused: return {DoubleOf(kDoubleIndefinite), kInvalid};
    case Kind::kSignallingNaN:
    case Kind::kQuietNaN:
      return {DoubleOf(sign | 0x7FF8000000000000 | ((sig >> 11) & kDoubleFraction)),
              k == Kind::kSignallingNaN ? kInvalid : std::uint16_t{0}};
    case Kind::kInfinity: return {DoubleOf(sign | 0x7FF0000000000000), 0};
    case Kind::kZero: return {DoubleOf(sign), 0};
    case Kind::kDenormal: return {DoubleOf(sign), kUnderflow | kPrecision};
    case Kind::kFinite: break;
  }
  if (de >= 0x7FF) return {DoubleOf(sign | 0x7FF0000000000000), kOverflow | kPrecision};
  // Below the normal range: 11 + (1 − de) bits go.  From 65 on only the
  // sticky information is left, and a shift of 65 keeps that.
  const std::uint32_t shift = std::min<std::uint32_t>(static_cast<std::uint32_t>(12 - de), 65);
  const u128 shifted = (static_cast<u128>(sig) << 64) >> shift;
  const auto kept = static_cast<std::uint64_t>(shifted >> 64);
  const auto rest = static_cast<std::uint64_t>(shifted);
  const bool up = RoundsUp(kept, rest);
  // Not tiny only when the value rounds up to the smallest normal at 53 bits.
  const bool tiny = !(de == 0 && (sig >> 11) == (std::uint64_t{1} << 53) - 1 && (sig & 0x400) != 0);
  std::uint16_t flags = 0;
  if (rest != 0) flags = tiny ? kPrecision | kUnderflow : kPrecision;
  return {DoubleOf(sign | (kept + up)), flags};
}

// Out of range after rounding, or not a number at all, gives the integer
// indefinite with invalid and nothing else; −2^63 itself is in range.
IntegerOutcome RoundToInteger(Extended x) {
  const std::int32_t e = x.ExponentField();
  const std::uint64_t sig = x.significand;
  const bool negative = x.Negative();
  const bool normal = (static_cast<std::uint32_t>(e - 1) < 0x7FFEu) & ((sig >> 63) != 0);
  if (!normal) [[unlikely]] {
    const Kind k = Classify(x);
    if (k == Kind::kZero) return {0, 0};
    if (k == Kind::kDenormal) return {0, kPrecision};
    return {kIntegerIndefinite, kInvalid};
  }
  const std::int32_t k = e - kBias;  // the value is sig × 2^(k − 63)
  if (k >= 63) {
    if (k == 63 && negative && sig == kIntegerBit) return {kIntegerIndefinite, 0};
    return {kIntegerIndefinite, kInvalid};
  }
  if (k < -1) return {0, kPrecision};  // below one half
  const u128 shifted = (static_cast<u128>(sig) << 64) >> (63 - k);
  auto magnitude = static_cast<std::uint64_t>(shifted >> 64);
  const auto rest = static_cast<std::uint64_t>(shifted);
  magnitude += RoundsUp(magnitude, rest);
  if (magnitude > kIntegerBit - (negative ? 0 : 1)) return {kIntegerIndefinite, kInvalid};
  const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return {value, rest != 0 ? kPrecision : std::uint16_t{0}};
}

}  // namespace pointside::soft
