// The side value of decimal numbers computed exactly, and written as the run
// writes its own but rounded correctly.
//
// A number as written is a terminating decimal, so (P − A) × (B − A) of such
// numbers is one too: integers on scaled digits give it with no rounding at
// all.  This layer works on integers alone, so it gives the same answer on
// every processor and under every floating-point setting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pointside {

// A number's decimal exponent (that of its leading digit) beyond this bound
// in either direction is not computed: the scaled integers would grow past
// the room set aside for them.
constexpr std::int32_t kExactExponentLimit = 20000;

// Limbs hold 18 decimal digits each, least significant first.
constexpr std::uint64_t kLimbBase = 1000000000000000000;
constexpr int kLimbDigits = 18;

// A number as written: ±digits × 10^scale, the digits without leading or
// trailing zeros.  A token holds at most 63 digits: four limbs.
struct DecimalNumber {
  std::uint64_t limbs[4];
  int limb_count;  // 0 for zero, whatever its sign and exponent
  int digits;      // how many significant digits; 0 for zero
  std::int32_t scale;
  bool negative;
};

enum class DecimalRead : std::uint8_t { kRead, kBeyond };

// The value of a token that the run accepted as a number (an empty mantissa,
// as in ".", "-" followed by nothing or "e5", is zero).  kBeyond when its
// decimal exponent lies beyond ±kExactExponentLimit.
DecimalRead ReadDecimal(const unsigned char* token, int length, DecimalNumber& number);

// The room the slow path of ExactSideText needs in the worst case: 63 digits
// at ±20,000 make products 80,126 digits apart, held in 18-digit limbs with a
// term's width on top.
constexpr std::size_t kExactScratchLimbs = 4480;

// Room for the text of ExactSideText: a fixed text of at most 37 + 1 + 3
// digits and signs, or the scientific form with a five-digit exponent.
constexpr int kExactTextRoom = 48;

// The side value (Px − Ax)(By − Ay) − (Py − Ay)(Bx − Ax) of exact numbers,
// written as the run writes a side value of that size: fixed with three
// decimals below 2^120 in magnitude, " d.dE+XXXX" (a fifth exponent digit
// when needed) from there on, rounded to nearest with ties to even.  A
// negative value that rounds to zero is "-0.000", zero is "0.000".  Returns
// the text's length and stores the value's sign (−1, 0 or 1) in `sign`.
// `scratch` holds kExactScratchLimbs limbs; `slow_only` skips the 128-bit
// path (for checking one path against the other).
struct SideOperands {
  const DecimalNumber *px, *py, *ax, *ay, *bx, *by;
};
int ExactSideText(const SideOperands& operands, std::int64_t* scratch, char* text, int& sign, bool slow_only);

// The text of ±magnitude × 10^exponent, the magnitude in `count` limbs (the
// top one may be zero), as ExactSideText writes it.
int FormatExact(bool negative, const std::uint64_t* limbs, int count, std::int32_t exponent, char* text);

}  // namespace pointside
