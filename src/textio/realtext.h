// Real numbers as text, in both directions, in the 80-bit extended format.
//
// The conversions follow fixed procedures rather than correct rounding, and
// the program's output depends on them bit for bit:
//
//   ParseReal("1e126")   gives the extended value nearest to 10^126, but
//   ParseReal("10e125")  gives the value one unit below it (10 × 10^29 × 10^96
//                        takes two rounded products).
//   FormatReal(1.0005, 3, 3) gives "1.000" and FormatReal(2.0005, 3, 3) gives
//                        "2.001": the doubles lie below and above the tie.
//   FormatReal(0.0055, 3, 3) gives "0.006" although the double lies below
//                        0.0055: the value is first made an 18-digit integer.
//
// Every floating-point operation is a checked operation of the float unit
// (float/checked.h); a condition that the control word does not mask raises
// its error at `site`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "float/extended.h"
#include "float/sites.h"
#include "textio/textfile.h"

namespace pointside {

constexpr int kMaxTokenLength = 64;
constexpr int kMaxDecimals = 216;
constexpr int kMaxFormattedLength = 255;
constexpr int kMaxDigits = 36 + kMaxDecimals;  // the largest digit count asked of MakeDigits

struct ParseResult {
  Extended value;
  bool accepted;
};

// A token of 1 to 64 bytes.  A rejected token gives the digits accumulated up
// to the offending byte, read as one integer with no scale and no sign.
ParseResult ParseReal(const unsigned char* token, int length, Site site = Site::kNone);

// x × 10^n with at most three rounded products (or quotients), smallest
// factor first; n >= 5120 gives +infinity and n <= -5120 gives +0.
Extended ScaleByPowerOfTen(Extended x, std::int32_t n, Site site = Site::kNone);

// Reads the next number of an input file.  At the end of the file the result
// is +0 and no code is stored; a token that is not a number stores 106.
Extended ReadReal(TTextFile& file, Site site = Site::kNone);

// The text of every number ReadReal reads on a thread, noted while a caller
// asks for it (the audit, which takes the numbers as written): the token as
// read (empty at the end of the file), whether it was accepted, and whether
// no I/O code was pending after it.  A read that faulted notes nothing.
struct ReadToken {
  unsigned char text[kMaxTokenLength];
  int length;
  bool accepted;
  bool clean;
};
struct ReadTokens {
  static constexpr int kRoom = 8;
  ReadToken tokens[kRoom];
  int count;
};
extern thread_local constinit ReadTokens* TokenLog;

struct DecimalExponent {
  Extended y;  // in [1, 16) unless a is zero
  std::int32_t k;
};

// a = y × 10^k up to the roundings of the scaling, for a >= 0.
DecimalExponent FindDecimalExponent(Extended a, Site site = Site::kNone);

struct DigitString {
  char carry;                   // '0' or '1'
  char digits[kMaxDigits + 1];  // digits[1] .. digits[n]; digits[0] unused
};

// The value y × 10^17 rounded to an 18-digit integer (ties to even), then cut
// to n digits (1 to 252) with ties away from zero, looking only at the digit
// behind the last one kept.
void MakeDigits(Extended y, int n, DigitString& out, Site site = Site::kNone);

// The text of v in a field of `width` (spaces in front; never cut), with
// `decimals` digits behind the point, or the scientific form for decimals
// below 0 and for magnitudes from 2^120 on.  Writes at most 255 bytes into
// `text` and returns their count.
int FormatReal(Extended v, std::int32_t width, std::int32_t decimals, char* text, Site site = Site::kNone);

void WriteReal(TTextFile& file, Extended v, std::int32_t width, std::int32_t decimals, Site site = Site::kNone);

}  // namespace pointside
