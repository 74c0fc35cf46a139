#include "exact/exact.h"

namespace pointside {

namespace {

__extension__ using Wide = unsigned __int128;
__extension__ using SignedWide = __int128;

constexpr std::uint64_t kPowersOfTen[19] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Beyond this the exponent is past any limit already; its further digits
// change nothing and must not overflow.
constexpr std::int32_t kExponentBound = 100000000;

int DigitCount(std::uint64_t limb) {
  int count = 1;
  while (count < kLimbDigits && limb >= kPowersOfTen[count]) ++count;
  return count;
}

}  // namespace

DecimalRead ReadDecimal(const unsigned char* token, int length, DecimalNumber& number) {
  const unsigned char* p = token;
  const unsigned char* end = token + length;
  number = DecimalNumber{};
  if (p != end && (*p == '-' || *p == '+')) number.negative = *p++ == '-';

  // The significant digits, without the leading zeros; the point only counts
  // the digits behind it.
  char digits[64];
  int count = 0;
  std::int32_t fraction = 0;
  auto take = [&](unsigned char c) {
    if (c != '0' || count != 0) digits[count++] = static_cast<char>(c);
  };
  while (p != end && IsDigit(*p)) take(*p++);
  if (p != end && *p == '.') {
    ++p;
    for (; p != end && IsDigit(*p); ++p, ++fraction) take(*p);
  }
  std::int32_t exponent = 0;
  if (p != end) {
    ++p;  // the 'e' or 'E'
    bool exponent_negative = false;
    if (p != end && (*p == '-' || *p == '+')) exponent_negative = *p++ == '-';
    for (; p != end; ++p)
      if (exponent < kExponentBound) exponent = exponent * 10 + (*p - '0');
    if (exponent_negative) exponent = -exponent;
  }

  // Trailing zeros go into the scale, so that short numbers stay short.
  int trailing = 0;
  while (count > 0 && digits[count - 1] == '0') {
    --count;
    ++trailing;
  }
  if (count == 0) return DecimalRead::kRead;  // zero, of either sign
  number.digits = count;
  number.scale = exponent - fraction + trailing;
  const std::int32_t leading = number.scale + count - 1;
  if (leading > kExactExponentLimit || leading < -kExactExponentLimit) return DecimalRead::kBeyond;

  // 18 digits to a limb, from the right.
  for (int stop = count; stop > 0; stop -= kLimbDigits) {
    const int start = stop > kLimbDigits ? stop - kLimbDigits : 0;
    std::uint64_t limb = 0;
    for (int i = start; i < stop; ++i) limb = limb * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    number.limbs[number.limb_count++] = limb;
  }
  return DecimalRead::kRead;
}

int FormatExact(bool negative, const std::uint64_t* limbs, int count, std::int32_t exponent, char* text) {
  while (count > 0 && limbs[count - 1] == 0) --count;
  if (count == 0) {
    for (int i = 0; i < 5; ++i) text[i] = "0.000"[i];
    return 5;
  }
  // Digit k counts from the magnitude's last digit (k = 0), whose weight is
  // 10^exponent; digits outside the magnitude are zeros.
  const std::int64_t nd = std::int64_t{kLimbDigits} * (count - 1) + DigitCount(limbs[count - 1]);
  auto digit = [&](std::int64_t k) -> int {
    if (k < 0 || k >= nd) return 0;
    return static_cast<int>(limbs[k / kLimbDigits] / kPowersOfTen[k % kLimbDigits] % 10);
  };
  // Whether a digit below k is not zero.
  auto any_below = [&](std::int64_t k) -> bool {
    if (k <= 0) return false;
    if (k > nd) k = nd;
    const std::int64_t whole = k / kLimbDigits;
    for (std::int64_t i = 0; i < whole; ++i)
      if (limbs[i] != 0) return true;
    return whole < count && limbs[whole] % kPowersOfTen[k % kLimbDigits] != 0;
  };
  // Whether the digits kept from k up go up by one: to nearest, ties to even.
  auto rounds_up = [&](std::int64_t k) -> bool {
    const int first_dropped = digit(k - 1);
    if (first_dropped != 5) return first_dropped > 5;
    if (any_below(k - 1)) return true;
    return digit(k) % 2 == 1;
  };

  // The decimal exponent of the leading digit; 2^120 has 37 digits.
  std::int64_t leading = nd - 1 + exponent;
  bool scientific = leading > 36;
  if (leading == 36) {
    static constexpr char kTwoTo120[] = "1329227995784915872903807060280344576";
    scientific = true;  // unless a digit shows it below
    for (int i = 0; i < 37; ++i) {
      const int d = digit(nd - 1 - i);
      if (d != kTwoTo120[i] - '0') {
        scientific = d > kTwoTo120[i] - '0';
        break;
      }
    }
  }

  int length = 0;
  if (scientific) {
    int kept = digit(nd - 1) * 10 + digit(nd - 2);
    if (rounds_up(nd - 2)) ++kept;
    if (kept == 100) {
      kept = 10;
      ++leading;
    }
    text[length++] = negative ? '-' : ' ';
    text[length++] = static_cast<char>('0' + kept / 10);
    text[length++] = '.';
    text[length++] = static_cast<char>('0' + kept % 10);
    text[length++] = 'E';
    text[length++] = leading >= 0 ? '+' : '-';
    const std::int64_t magnitude = leading >= 0 ? leading : -leading;
    for (std::int64_t place = magnitude >= 10000 ? 10000 : 1000; place >= 1; place /= 10)
      text[length++] = static_cast<char>('0' + magnitude / place % 10);
    return length;
  }

  // Fixed: the digits down to the one of weight 10^-3, rounded there.  Below
  // 2^120 they are at most 40, and one more when the rounding carries.
  const std::int64_t last = -3 - std::int64_t{exponent};
  char kept[48];
  int n = 0;
  for (std::int64_t k = nd - 1; k >= last; --k) kept[n++] = static_cast<char>('0' + digit(k));
  if (rounds_up(last)) {
    int i = n - 1;
    for (; i >= 0 && kept[i] == '9'; --i) kept[i] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {
      for (int j = n; j > 0; --j) kept[j] = kept[j - 1];
      kept[0] = '1';
      ++n;
    }
  }
  // At least "0.ddd", and no leading zeros but the one in front of the point.
  if (n < 4) {
    const int pad = 4 - n;
    for (int j = n - 1; j >= 0; --j) kept[j + pad] = kept[j];
    for (int j = 0; j < pad; ++j) kept[j] = '0';
    n = 4;
  }
  int first = 0;
  while (first < n - 4 && kept[first] == '0') ++first;
  if (negative) text[length++] = '-';
  for (int i = first; i < n; ++i) {
    if (i == n - 3) text[length++] = '.';
    text[length++] = kept[i];
  }
  return length;
}

namespace {

// All six operands scaled to the smallest scale among them fit 18 digits:
// then each difference is below 2^61, each product below 2^122 and the side
// value below 2^123, exact in 128 bits.
bool FastSide(const DecimalNumber* const numbers[6], SignedWide& value, std::int32_t& exponent) {
  std::int32_t low = 0;
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    if (numbers[i]->limb_count == 0) continue;
    if (!any || numbers[i]->scale < low) low = numbers[i]->scale;
    any = true;
  }
  std::int64_t scaled[6];
  for (int i = 0; i < 6; ++i) {
    const DecimalNumber& n = *numbers[i];
    scaled[i] = 0;
    if (n.limb_count == 0) continue;
    const std::int64_t shift = std::int64_t{n.scale} - low;
    if (n.digits + shift > kLimbDigits) return false;
    const auto magnitude = static_cast<std::int64_t>(n.limbs[0] * kPowersOfTen[shift]);
    scaled[i] = n.negative ? -magnitude : magnitude;
  }
  // px, py, ax, ay, bx, by
  const SignedWide px = scaled[0], py = scaled[1], ax = scaled[2], ay = scaled[3], bx = scaled[4], by = scaled[5];
  value = (px - ax) * (by - ay) - (py - ay) * (bx - ax);
  exponent = 2 * low;
  return true;
}

// a × b into `product` (eight limbs).
void Multiply(const DecimalNumber& a, const DecimalNumber& b, std::uint64_t product[9]) {
  for (int i = 0; i < 9; ++i) product[i] = 0;
  for (int i = 0; i < a.limb_count; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < b.limb_count; ++j) {
      const Wide t = Wide{a.limbs[i]} * b.limbs[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint64_t>(t % kLimbBase);
      carry = static_cast<std::uint64_t>(t / kLimbBase);
    }
    product[i + b.limb_count] = carry;
  }
}

// The sum of the six products of the expanded side value,
// Px·By − Px·Ay − Ax·By − Py·Bx + Py·Ax + Ay·Bx, each product placed at its
// own power of ten: the operands' spread costs a few limbs per 18 digits,
// never a multiplication of long numbers.  Returns the limb count; the
// magnitude is left in `acc`, its sign in `negative`.
int SlowSide(const SideOperands& o, std::int64_t* acc, bool& negative, std::int32_t& exponent) {
  struct Term {
    const DecimalNumber* a;
    const DecimalNumber* b;
    bool minus;
  };
  const Term terms[6] = {{o.px, o.by, false}, {o.px, o.ay, true},  {o.ax, o.by, true},
                         {o.py, o.bx, true},  {o.py, o.ax, false}, {o.ay, o.bx, false}};
  std::int32_t low = 0, high = 0;
  bool any = false;
  for (const Term& t : terms) {
    if (t.a->limb_count == 0 || t.b->limb_count == 0) continue;
    const std::int32_t bottom = t.a->scale + t.b->scale;
    const std::int32_t top = bottom + t.a->digits + t.b->digits;
    if (!any || bottom < low) low = bottom;
    if (!any || top > high) high = top;
    any = true;
  }
  negative = false;
  exponent = low;
  if (!any) return 0;
  // Every term's nine limbs land below this, the sign's carry included.
  const int count = (high - low) / kLimbDigits + 10;
  for (int i = 0; i < count; ++i) acc[i] = 0;
  for (const Term& t : terms) {
    if (t.a->limb_count == 0 || t.b->limb_count == 0) continue;
    std::uint64_t product[9];
    Multiply(*t.a, *t.b, product);
    const std::int32_t shift = t.a->scale + t.b->scale - low;
    const std::uint64_t factor = kPowersOfTen[shift % kLimbDigits];
    std::uint64_t carry = 0;
    const bool minus = t.minus != (t.a->negative != t.b->negative);
    std::int64_t* at = acc + shift / kLimbDigits;
    for (int i = 0; i < 9; ++i) {
      const Wide w = Wide{product[i]} * factor + carry;
      const auto limb = static_cast<std::int64_t>(w % kLimbBase);
      carry = static_cast<std::uint64_t>(w / kLimbBase);
      // Six terms of limbs below 10^18 stay within ±6 × 10^18.
      at[i] += minus ? -limb : limb;
    }
  }
  // Carries, floored, from the bottom: every limb in [0, 10^18), and the
  // carry out of the top is −1 exactly when the sum is negative.
  std::int64_t carry = 0;
  const auto base = static_cast<std::int64_t>(kLimbBase);
  for (int i = 0; i < count; ++i) {
    const std::int64_t v = acc[i] + carry;
    std::int64_t limb = v % base;
    carry = v / base;
    if (limb < 0) {
      limb += base;
      --carry;
    }
    acc[i] = limb;
  }
  if (carry < 0) {
    // The magnitude is 10^(18·count) minus the limbs.
    negative = true;
    std::int64_t borrow = 1;
    for (int i = 0; i < count; ++i) {
      std::int64_t limb = base - 1 - acc[i] + borrow;
      borrow = limb == base ? 1 : 0;
      acc[i] = limb == base ? 0 : limb;
    }
  }
  return count;
}

}  // namespace

int ExactSideText(const SideOperands& operands, std::int64_t* scratch, char* text, int& sign, bool slow_only) {
  const DecimalNumber* const numbers[6] = {operands.px, operands.py, operands.ax,
                                           operands.ay, operands.bx, operands.by};
  SignedWide value = 0;
  std::int32_t exponent = 0;
  if (!slow_only && FastSide(numbers, value, exponent)) {
    const bool negative = value < 0;
    Wide magnitude = negative ? -static_cast<Wide>(value) : static_cast<Wide>(value);
    std::uint64_t limbs[3];
    for (std::uint64_t& limb : limbs) {
      limb = static_cast<std::uint64_t>(magnitude % kLimbBase);
      magnitude /= kLimbBase;
    }
    sign = value < 0 ? -1 : value > 0 ? 1 : 0;
    return FormatExact(negative, limbs, 3, exponent, text);
  }
  bool negative = false;
  int count = SlowSide(operands, scratch, negative, exponent);
  // The limbs are in [0, 10^18) now: the same bits read as unsigned.
  const auto* limbs = reinterpret_cast<const std::uint64_t*>(scratch);
  bool zero = true;
  for (int i = 0; i < count && zero; ++i) zero = limbs[i] == 0;
  sign = zero ? 0 : negative ? -1 : 1;
  return FormatExact(negative, limbs, count, exponent, text);
}

}  // namespace pointside
