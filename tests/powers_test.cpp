// The power-of-ten tables, recomputed from exact integers and rounded to the
// extended format here, independently of how the tables were written down.
#include "textio/powers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace pointside {
namespace {

using testing::Hex;

// A natural number as 32-bit limbs, least significant first, with no
// leading zero limb.
class Natural {
 public:
  explicit Natural(std::vector<std::uint32_t> limbs) : limbs_(std::move(limbs)) {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  int BitLength() const {
    if (limbs_.empty()) return 0;
    return 32 * static_cast<int>(limbs_.size() - 1) + (32 - __builtin_clz(limbs_.back()));
  }

  bool Bit(int index) const {
    if (index < 0 || index >= BitLength()) return false;
    return ((limbs_[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1) != 0;
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

struct Rounded {
  Extended bits;
  bool exact;
};

// The extended value nearest to a positive natural number, ties to even.
Rounded RoundToExtended(const Natural& n) {
  const int length = n.BitLength();
  std::uint64_t significand = 0;
  for (int i = 0; i < 64; ++i) significand = (significand << 1) | (n.Bit(length - 1 - i) ? 1 : 0);
  const int half_bit = length - 65;
  const bool half = n.Bit(half_bit);
  bool sticky = false;
  for (int i = 0; i < half_bit && !sticky; ++i) sticky = n.Bit(i);
  int exponent = length - 1;
  if (half && (sticky || (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {  // carried out of the top: the next power of two
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {Extended{significand, static_cast<std::uint16_t>(16383 + exponent)}, !half && !sticky};
}

// 10^e for every e from 0 to `last`, in order.
std::vector<Rounded> PowersOfTenUpTo(int last) {
  std::vector<Rounded> powers;
  Natural n({1});
  for (int e = 0; e <= last; ++e) {
    if (e > 0) n.MultiplyBy(10);
    powers.push_back(RoundToExtended(n));
  }
  return powers;
}

const std::vector<Rounded>& AllPowers() {
  static const std::vector<Rounded> powers = PowersOfTenUpTo(512 * 9);
  return powers;
}

TEST(PowersOfTen, TheReferenceRoundingItself) {
  struct Case {
    std::vector<std::uint32_t> limbs;
    const char* expected;
    bool exact;
  };
  const Case cases[] = {
      {{1}, "3FFF:8000000000000000", true},
      {{0xFFFFFFFF, 0xFFFFFFFF}, "403E:FFFFFFFFFFFFFFFF", true},  // 2^64 - 1 fits
      {{0, 0, 1}, "403F:8000000000000000", true},                 // 2^64
      {{1, 0, 1}, "403F:8000000000000000", false},                // tie, stays even
      {{3, 0, 1}, "403F:8000000000000002", false},                // tie, goes up to even
      {{2, 0, 1}, "403F:8000000000000001", true},
      {{0x80000001, 0, 0, 1}, "405F:8000000000000000", false},        // below half
      {{0, 1, 0, 1}, "405F:8000000000000000", false},                 // tie at a wider gap
      {{1, 1, 0, 1}, "405F:8000000000000001", false},                 // just above the tie
      {{0xFFFFFFFF, 0xFFFFFFFF, 1}, "4040:8000000000000000", false},  // 2^65 - 1 carries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Rounded r = RoundToExtended(Natural(c.limbs));
    EXPECT_EQ(Hex(r.bits), c.expected);
    EXPECT_EQ(r.exact, c.exact);
  }
}

TEST(PowersOfTen, LowTable) {
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE("10^" + std::to_string(i));
    const Rounded& expected = AllPowers()[static_cast<std::size_t>(i)];
    EXPECT_EQ(Hex(PowersOfTenLow[i]), Hex(expected.bits));
    // Up to 10^27 the power fits in 64 bits of significand.
    EXPECT_EQ(expected.exact, i <= 27);
  }
}

TEST(PowersOfTen, MidTable) {
  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE("10^" + std::to_string(32 * k));
    EXPECT_EQ(Hex(PowersOfTenMid[k - 1]), Hex(AllPowers()[static_cast<std::size_t>(32 * k)].bits));
  }
}

TEST(PowersOfTen, HighTable) {
  for (int j = 1; j <= 9; ++j) {
    SCOPED_TRACE("10^" + std::to_string(512 * j));
    EXPECT_EQ(Hex(PowersOfTenHigh[j - 1]), Hex(AllPowers()[static_cast<std::size_t>(512 * j)].bits));
  }
}

TEST(PowersOfTen, CheckValues) {
  EXPECT_EQ(Hex(PowersOfTenLow[28]), "405C:813F3978F8940984");
  EXPECT_EQ(Hex(PowersOfTenHigh[8]), "7BCA:AE3511626ED559F0");
  EXPECT_EQ(Hex(AllPowers()[28].bits), "405C:813F3978F8940984");
  EXPECT_EQ(Hex(AllPowers()[4608].bits), "7BCA:AE3511626ED559F0");
}

}  // namespace
}  // namespace pointside
