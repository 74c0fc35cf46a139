#include "textio/realtext.h"

#include "float/checked.h"
#include "textio/powers.h"

namespace pointside {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Exponents are gathered in 32 bits; beyond this bound every scale is past
// ±5120 anyway, so the digits that follow change nothing and are ignored
// rather than overflowing.
constexpr std::int32_t kExponentBound = 100000000;

constexpr Extended kTen = PowersOfTenLow[1];

// The digits 0 to 9 as extended values.
constexpr Extended kDigitValues[10] = {
    {0, 0x0000},
    {0x8000000000000000, 0x3FFF},
    {0x8000000000000000, 0x4000},
    {0xC000000000000000, 0x4000},
    {0x8000000000000000, 0x4001},
    {0xA000000000000000, 0x4001},
    {0xC000000000000000, 0x4001},
    {0xE000000000000000, 0x4001},
    {0x8000000000000000, 0x4002},
    {0x9000000000000000, 0x4002},
};

}  // namespace

ParseResult ParseReal(const unsigned char* token, int length, Site site) {
  const unsigned char* p = token;
  const unsigned char* end = token + length;
  Extended x = kPositiveZero;
  std::int32_t fraction_digits = 0;
  bool negative = false;

  // The sign, and something behind it.
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p == end) return {x, false};

  // Every digit takes part, each in two rounded steps.  While x × 10 + d
  // stays below 2^63 both steps are exact and raise nothing, so an integer
  // accumulator gives the same value; the unit takes over from there, and
  // from then on the steps can meet only the precision condition.
  constexpr std::int64_t kExactBound = (INT64_MAX - 9) / 10;
  std::int64_t whole = 0;
  bool in_unit = false;
  auto add_digit = [&](int d) {
    if (!in_unit) {
      if (whole <= kExactBound) {
        whole = whole * 10 + d;
        return;
      }
      x = FromInt64(whole);
      in_unit = true;
    }
    x = CheckedMul(x, kTen, site);
    x = CheckedAdd(x, kDigitValues[d], site);
  };
  while (p != end && IsDigit(*p)) add_digit(*p++ - '0');
  if (p != end && *p == '.') {
    ++p;
    while (p != end && IsDigit(*p)) {
      add_digit(*p++ - '0');
      ++fraction_digits;
    }
  }
  if (!in_unit) x = FromInt64(whole);

  // The exponent.
  std::int32_t exponent = 0;
  if (p != end) {
    if (*p != 'E' && *p != 'e') return {x, false};
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    if (p == end || !IsDigit(*p)) return {x, false};
    while (p != end) {
      if (!IsDigit(*p)) return {x, false};
      if (exponent < kExponentBound) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exponent_negative) exponent = -exponent;
  }

  // The scale, then the sign (exact; a zero becomes -0).
  std::int32_t scale = exponent - fraction_digits;
  if (scale != 0) x = ScaleByPowerOfTen(x, scale, site);
  if (negative) x = x.Negated();
  return {x, true};
}

Extended ScaleByPowerOfTen(Extended x, std::int32_t n, Site site) {
  if (n == 0) return x;
  if (n >= 5120) return kPositiveInfinity;
  if (n <= -5120) return kPositiveZero;
  std::int32_t m = n > 0 ? n : -n;
  std::int32_t a = m % 32, b = (m / 32) % 16, c = m / 512;
  if (n > 0) {
    x = CheckedMul(x, PowersOfTenLow[a], site);
    if (b != 0) x = CheckedMul(x, PowersOfTenMid[b - 1], site);
    if (c != 0) x = CheckedMul(x, PowersOfTenHigh[c - 1], site);
  } else {
    x = CheckedDiv(x, PowersOfTenLow[a], site);
    if (b != 0) x = CheckedDiv(x, PowersOfTenMid[b - 1], site);
    if (c != 0) x = CheckedDiv(x, PowersOfTenHigh[c - 1], site);
  }
  return x;
}

thread_local constinit ReadTokens* TokenLog = nullptr;

namespace {

void NoteToken(const unsigned char* token, int length, bool accepted) {
  if (TokenLog->count == ReadTokens::kRoom) return;
  ReadToken& noted = TokenLog->tokens[TokenLog->count++];
  for (int i = 0; i < length; ++i) noted.text[i] = token[i];
  noted.length = length;
  noted.accepted = accepted;
  noted.clean = IoErrorCode == 0;
}

}  // namespace

Extended ReadReal(TTextFile& file, Site site) {
  if (SkipBlankChars(file)) {
    if (TokenLog != nullptr) NoteToken(nullptr, 0, true);
    return kPositiveZero;
  }
  unsigned char token[kMaxTokenLength + 1];
  int length = 0;
  while (length < kMaxTokenLength) {
    int c = NextChar(file);
    if (c == kEndOfFile) break;
    if (c <= 0x20) {
      UnreadChar(file);
      break;
    }
    token[length++] = static_cast<unsigned char>(c);
  }
  token[length] = '\0';
  ParseResult result = ParseReal(token, length, site);
  if (!result.accepted) IoErrorCode = kCodeInvalidNumber;
  if (TokenLog != nullptr) NoteToken(token, length, result.accepted);
  return result.value;
}

DecimalExponent FindDecimalExponent(Extended a, Site site) {
  Extended y = a;
  std::int32_t k = 0;
  for (;;) {
    // Zeros stay as they are; infinities and NaNs are not this function's to
    // take (FormatReal writes them itself) and are given back unscaled
    // rather than scaled for ever.
    if (y.significand == 0 || y.IsSpecial()) return {y, k};
    // floor(e × log10(2)) from below, for |e| <= 16384: the upper 16 bits of
    // the 32-bit product e × 19728.
    std::int32_t e = y.ExponentField() - Extended::kBias;
    std::int32_t s = (e * 19728) >> 16;
    if (s == 0) return {y, k};
    k += s;
    y = ScaleByPowerOfTen(y, -s, site);
  }
}

namespace {

constexpr std::int64_t kTenTo18 = 1000000000000000000;

// Steps 1-3 of the digit string: y × 10^17 as an integer, and the carry digit.
std::int64_t EighteenDigits(Extended y, Site site) {
  Extended p = CheckedMul(y, PowersOfTenLow[17], site);
  return CheckedRoundToInteger(p, site);
}

void CutDigits(std::int64_t n18, int n, DigitString& out) {
  out.carry = '0';
  if (n18 >= kTenTo18) {
    n18 -= kTenTo18;
    out.carry = '1';
  }
  // Pairs of digits from the right.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto v = static_cast<std::uint64_t>(n18);
  for (int i = 17; i >= 1; i -= 2) {
    auto pair = static_cast<std::size_t>(v % 100);
    v /= 100;
    out.digits[i] = kPairs[2 * pair];
    out.digits[i + 1] = kPairs[2 * pair + 1];
  }
  for (int i = 19; i <= n; ++i) out.digits[i] = '0';
  if (n >= 18 || out.digits[n + 1] < '5') return;
  // Round half up at digit n, looking only at digit n + 1.
  for (int i = n; i >= 1; --i) {
    if (out.digits[i] != '9') {
      ++out.digits[i];
      return;
    }
    out.digits[i] = '0';
  }
  out.carry = '1';
}

int PutExponent(char* text, int length, std::int32_t exponent) {
  text[length++] = 'E';
  text[length++] = exponent >= 0 ? '+' : '-';
  std::int32_t magnitude = exponent >= 0 ? exponent : -exponent;
  for (int place = 1000; place >= 1; place /= 10) text[length++] = static_cast<char>('0' + magnitude / place % 10);
  return length;
}

// The scientific form: sign or space, d.ddd, "E", sign, four digits.
int Scientific(const DecimalExponent& de, bool negative, std::int32_t width, char* text, Site site) {
  // In 64 bits: a width near the bottom of the 32-bit range must not wrap.
  std::int64_t wide = std::int64_t{width} - 8;
  int m = wide < 2 ? 2 : wide > 18 ? 18 : static_cast<int>(wide);
  std::int64_t n18 = EighteenDigits(de.y, site);
  DigitString ds;
  CutDigits(n18, n18 < kTenTo18 ? m : m - 1, ds);
  const char* mantissa = ds.digits + 1;
  std::int32_t exponent = de.k;
  char first = mantissa[0];
  if (ds.carry == '1') {
    first = '1';
    mantissa = ds.digits;  // the carry stands in front: c, D[1] .. D[m - 1]
    exponent += 1;
  }
  int length = 0;
  text[length++] = negative ? '-' : ' ';
  text[length++] = first;
  text[length++] = '.';
  for (int i = 1; i < m; ++i) text[length++] = mantissa[i];
  return PutExponent(text, length, exponent);
}

// Encodings the unit does not take as numbers (pseudo-infinities, pseudo-NaNs
// and unnormals) are written as NaNs, like the unit's own invalid operand.
bool IsNotANumber(const Extended& x) {
  bool integer_bit = (x.significand >> 63) != 0;
  if (x.IsSpecial()) return !integer_bit || (x.significand << 1) != 0;
  return x.ExponentField() != 0 && !integer_bit;
}

bool BelowTen(const Extended& a) {
  return a.ExponentField() < 0x4002 || (a.ExponentField() == 0x4002 && a.significand < kTen.significand);
}

}  // namespace

void MakeDigits(Extended y, int n, DigitString& out, Site site) { CutDigits(EighteenDigits(y, site), n, out); }

int FormatReal(Extended v, std::int32_t width, std::int32_t decimals, char* text, Site site) {
  std::int32_t w = width > kMaxFormattedLength ? kMaxFormattedLength : width;
  char body[kMaxFormattedLength + 1];
  int length = 0;

  if (v.IsSpecial() || IsNotANumber(v)) {
    const char* special = IsNotANumber(v) ? "Nan" : v.Negative() ? "-Inf" : "+Inf";
    while (*special != '\0') body[length++] = *special++;
  } else {
    bool negative = v.Negative();
    Extended a = v.Magnitude();
    if (decimals < 0) {
      length = Scientific(FindDecimalExponent(a, site), negative, width, body, site);
    } else {
      std::int32_t d = decimals > kMaxDecimals ? kMaxDecimals : decimals;
      DecimalExponent de{a, 0};
      if (!BelowTen(a)) de = FindDecimalExponent(a, site);
      if (de.k > 35) {
        length = Scientific(de, negative, width, body, site);
      } else {
        DigitString ds;
        MakeDigits(de.y, de.k + 1 + d, ds, site);
        if (negative) body[length++] = '-';
        if (ds.carry == '1') body[length++] = '1';
        for (int i = 1; i <= de.k + 1; ++i) body[length++] = ds.digits[i];
        if (d > 0) {
          body[length++] = '.';
          for (int i = de.k + 2; i <= de.k + 1 + d; ++i) body[length++] = ds.digits[i];
        }
      }
    }
  }

  int pad = w > length ? w - length : 0;
  for (int i = 0; i < pad; ++i) text[i] = ' ';
  for (int i = 0; i < length; ++i) text[pad + i] = body[i];
  return pad + length;
}

void WriteReal(TTextFile& file, Extended v, std::int32_t width, std::int32_t decimals, Site site) {
  char text[kMaxFormattedLength + 1];
  int length = FormatReal(v, width, decimals, text, site);
  WriteField(file, text, length, width);
}

}  // namespace pointside
