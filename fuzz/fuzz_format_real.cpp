// Formatting a real number: any double, any width, any number of decimals.
//
// Input: 8 bytes of a double's bit pattern, 4 bytes of width and 4 bytes of
// decimals (little-endian, the whole signed 32-bit range).  Two more bytes
// make the value a raw 80-bit pattern instead (those two bytes as sign and
// exponent, the first eight as the significand), so that encodings no double
// widens to, and the far ends of the extended range, are formatted too.
//
// The text must have 1 to 255 printable bytes and the shape of its form;
// formatting must raise nothing; and the text of a finite value must read
// back, once its leading spaces are dropped, as a number close to the value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "errors/classes.h"
#include "float/extended.h"
#include "fuzz_support.h"
#include "text_shape.h"
#include "textio/realtext.h"

using namespace pointside;
using namespace pointside::fuzz;

namespace {

// A canonical encoding: what the unit produces itself.  Pseudo-denormals,
// unnormals, pseudo-infinities and pseudo-NaNs only have to come out as some
// text without a fault.
bool Canonical(const Extended& bits) {
  bool integer_bit = (bits.significand >> 63) != 0;
  return bits.ExponentField() == 0 ? !integer_bit : integer_bit;
}

// The exponent of a scientific text, or 0 for any other.
int ScientificExponent(const char* body, int n) {
  if (n < 6 || body[n - 6] != 'E') return 0;
  int e = (body[n - 4] - '0') * 1000 + (body[n - 3] - '0') * 100 + (body[n - 2] - '0') * 10 + (body[n - 1] - '0');
  return body[n - 5] == '-' ? -e : e;
}

long double PowerOfTen(int e) {
  long double p = 1.0L;
  long double base = e < 0 ? 0.1L : 10.0L;
  for (int i = 0; i < (e < 0 ? -e : e); ++i) p *= base;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallThrowingDispatch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  ResetForInput();

  std::uint64_t pattern;
  std::memcpy(&pattern, data, 8);
  std::int32_t width, decimals;
  std::memcpy(&width, data + 8, 4);
  std::memcpy(&decimals, data + 12, 4);
  bool from_double = size < 18;

  Extended bits;
  if (from_double) {
    double d;
    std::memcpy(&d, &pattern, 8);
    bits = WidenExactly(d);
  } else {
    bits.significand = pattern;
    bits.sign_exponent = static_cast<std::uint16_t>(data[16] | (data[17] << 8));
  }
  const long double v = Ld(bits);
  bool canonical = Canonical(bits);

  char text[256];
  int n = 0;
  try {
    n = FormatReal(bits, width, decimals, text, Site::kWriteSide1);
  } catch (const Raised& raised) {
    std::fprintf(stderr, "FormatReal raised %s\n", raised.error->ClassName());
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(n >= 1 && n <= 255);
  for (int i = 0; i < n; ++i) FUZZ_CHECK(text[i] >= 0x20 && text[i] <= 0x7E);
  if (!canonical) return 0;

  int pad = CheckFormatted(text, n, bits, width, decimals);
  if (pad < 0) {
    std::fprintf(stderr, "text '%.*s' for width %d, decimals %d\n", n, text, width, decimals);
    FUZZ_CHECK(false);
  }
  if (bits.ExponentField() == 0x7FFF) return 0;

  // Read it back.  The scientific body of a positive value starts with its
  // own space, which goes with the padding.
  const char* body = text + pad;
  int length = n - pad;
  if (*body == ' ') {
    ++body;
    --length;
  }
  ResetFloatingPoint();
  ParseResult back{kPositiveZero, false};
  try {
    back = ParseReal(reinterpret_cast<const unsigned char*>(body), length, Site::kReadP1x);
  } catch (const Raised& raised) {
    // Only a text beyond the extended range may overflow when read back,
    // and only a raw pattern gives one.
    FUZZ_CHECK(raised.error->class_info == &classes::EOverflow);
    FUZZ_CHECK(!from_double && ScientificExponent(body, length) >= 4932);
    return 0;
  }
  FUZZ_CHECK(back.accepted);
  if (!from_double) return 0;

  // How far the text may lie from the value.  The digits are first rounded
  // to 18 (for a value below 10: to the 17th place behind the point), which
  // costs up to half a unit there, and then cut half up at the last place
  // shown, which costs up to half a unit of that place again.  A little more
  // goes to the roundings of scaling and of reading back.
  long double a = std::fabs(v);
  long double error = std::fabs(Ld(back.value) - v);
  long double allowed;
  if (FormFor(bits, decimals) == TextForm::kFixed) {
    int places = decimals > 17 ? 17 : decimals;
    allowed = (0.5L * PowerOfTen(-places) + 0.5L * PowerOfTen(-17)) * 1.001L + a * 1e-16L;
  } else {
    int m = ScientificDigits(width);
    allowed = a * (0.5L * PowerOfTen(1 - m) * 1.001L + 1e-16L);
  }
  if (!(error <= allowed)) {
    std::fprintf(stderr, "text '%.*s' reads back as %.21Lg for %.21Lg\n", n, text, Ld(back.value), v);
    FUZZ_CHECK(false);
  }
  // The comparisons above left flags behind; the next input starts afresh.
  ResetFloatingPoint();
  return 0;
}
