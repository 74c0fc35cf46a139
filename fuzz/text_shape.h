// The shapes a formatted number can take, checked byte by byte without the
// formatter's own code.
#pragma once

#include <cstdint>

#include "float/extended.h"

namespace pointside::fuzz {

inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

enum class TextForm { kSpecial, kFixed, kScientific };

// The form FormatReal must choose for a (canonical) value.
inline TextForm FormFor(const Extended& bits, std::int32_t decimals) {
  if (bits.ExponentField() == 0x7FFF) return TextForm::kSpecial;
  // 2^120 and more in magnitude always take the scientific form.
  if (decimals < 0 || bits.ExponentField() >= 16383 + 120) return TextForm::kScientific;
  return TextForm::kFixed;
}

inline int ScientificDigits(std::int32_t width) {
  std::int64_t m = static_cast<std::int64_t>(width) - 8;
  if (m < 2) m = 2;
  if (m > 18) m = 18;
  return static_cast<int>(m);
}

// "-"? then the integer part without leading zeros (a single "0" allowed),
// then "." and exactly `decimals` digits when decimals > 0.
inline bool IsFixedBody(const char* s, int n, bool negative, int decimals) {
  int i = 0;
  if (negative) {
    if (n < 1 || s[0] != '-') return false;
    i = 1;
  }
  int start = i;
  while (i < n && IsDigitChar(s[i])) ++i;
  int integer_digits = i - start;
  if (integer_digits < 1 || integer_digits > 37) return false;
  if (integer_digits > 1 && s[start] == '0') return false;
  if (decimals == 0) return i == n;
  if (i >= n || s[i] != '.') return false;
  ++i;
  int fraction_start = i;
  while (i < n && IsDigitChar(s[i])) ++i;
  return i == n && i - fraction_start == decimals;
}

// " " or "-", one digit, ".", m - 1 digits, "E", "+" or "-", four digits.
// A non-zero value shows a non-zero first digit; a zero shows only zeros.
inline bool IsScientificBody(const char* s, int n, bool negative, bool zero, int m) {
  if (n != m + 8) return false;
  if (s[0] != (negative ? '-' : ' ')) return false;
  if (!IsDigitChar(s[1]) || s[2] != '.') return false;
  for (int i = 3; i < m + 2; ++i)
    if (!IsDigitChar(s[i])) return false;
  if (s[m + 2] != 'E' || (s[m + 3] != '+' && s[m + 3] != '-')) return false;
  for (int i = m + 4; i < m + 8; ++i)
    if (!IsDigitChar(s[i])) return false;
  if (zero) {
    for (int i = 1; i < m + 8; ++i)
      if (IsDigitChar(s[i]) && s[i] != '0') return false;
    return s[m + 3] == '+';
  }
  return s[1] != '0';
}

inline bool IsSpecialBody(const char* s, int n, const Extended& bits) {
  bool nan = (bits.significand << 1) != 0;
  const char* expected = nan ? "Nan" : bits.Negative() ? "-Inf" : "+Inf";
  int length = 0;
  while (expected[length] != '\0') ++length;
  if (n != length) return false;
  for (int i = 0; i < n; ++i)
    if (s[i] != expected[i]) return false;
  return true;
}

// The whole text: spaces in front up to the width (at most 255), then the
// body.  Returns the length of the padding, or -1 when the text is wrong.
inline int CheckFormatted(const char* text, int n, const Extended& bits, std::int32_t width, std::int32_t decimals) {
  if (n < 1 || n > 255) return -1;
  for (int i = 0; i < n; ++i)
    if (text[i] < 0x20 || text[i] > 0x7E) return -1;
  std::int32_t w = width > 255 ? 255 : width;
  TextForm form = FormFor(bits, decimals);
  int pad;
  if (form == TextForm::kScientific) {
    // The body starts with a space for a positive value: its length fixes
    // where the padding ends.
    int m = ScientificDigits(width);
    pad = n - (m + 8);
    if (pad < 0) return -1;
    if (!IsScientificBody(text + pad, n - pad, bits.Negative(), bits.significand == 0, m)) return -1;
  } else {
    pad = 0;
    while (pad < n && text[pad] == ' ') ++pad;
    bool ok = form == TextForm::kSpecial
                  ? IsSpecialBody(text + pad, n - pad, bits)
                  : IsFixedBody(text + pad, n - pad, bits.Negative(), decimals > 216 ? 216 : decimals);
    if (!ok) return -1;
  }
  for (int i = 0; i < pad; ++i)
    if (text[i] != ' ') return -1;
  int body = n - pad;
  int expected_pad = w > body ? w - body : 0;
  return pad == expected_pad ? pad : -1;
}

}  // namespace pointside::fuzz
