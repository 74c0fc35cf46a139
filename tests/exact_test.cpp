// The exact side value: numbers read as written, the side value in integers,
// and its text rounded correctly in the run's forms.
//
// Every case goes through both paths, the 128-bit one where it applies and
// the long one always, and both must give the same text and sign.
#include "exact/exact.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pointside {
namespace {

DecimalRead Read(std::string_view token, DecimalNumber& number) {
  return ReadDecimal(reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size()), number);
}

struct Side {
  std::string text;
  int sign;
};

// The side value of P against A→B on both paths; the test fails when they
// disagree.
Side Exact(std::string_view px, std::string_view py, std::string_view ax, std::string_view ay, std::string_view bx,
           std::string_view by) {
  DecimalNumber n[6];
  const std::string_view tokens[6] = {px, py, ax, ay, bx, by};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Read(tokens[i], n[i]), DecimalRead::kRead) << tokens[i];
  const SideOperands operands{&n[0], &n[1], &n[2], &n[3], &n[4], &n[5]};
  std::vector<std::int64_t> scratch(kExactScratchLimbs);
  char text[kExactTextRoom];
  int sign = 9;
  const int length = ExactSideText(operands, scratch.data(), text, sign, false);
  char slow_text[kExactTextRoom];
  int slow_sign = 9;
  const int slow_length = ExactSideText(operands, scratch.data(), slow_text, slow_sign, true);
  Side side{std::string(text, static_cast<std::size_t>(length)), sign};
  EXPECT_EQ(std::string(slow_text, static_cast<std::size_t>(slow_length)), side.text) << "the long path differs";
  EXPECT_EQ(slow_sign, sign) << "the long path differs";
  return side;
}

// With A at the origin and B at (0, 1) the side value is Px itself.
Side Value(std::string_view v) { return Exact(v, "0", "0", "0", "0", "1"); }

TEST(ExactText, RoundsToThreeDecimalsTiesToEven) {
  struct Row {
    const char* value;
    const char* text;
    int sign;
  };
  const Row rows[] = {
      {"0", "0.000", 0},
      {"-0", "0.000", 0},
      {"1", "1.000", 1},
      {"-1", "-1.000", -1},
      {"0.0625", "0.062", 1},  // a tie: the even digit, where the old program writes 0.063
      {"-0.0625", "-0.062", -1},
      {"0.0005", "0.000", 1},  // a tie down to zero
      {"0.00050000000000000000001", "0.001", 1},
      {"0.0015", "0.002", 1},
      {"0.0025", "0.002", 1},
      {"0.0055", "0.006", 1},
      {"-0.0004", "-0.000", -1},
      {"-0.0005", "-0.000", -1},
      {"-1e-30", "-0.000", -1},
      {"1e-30", "0.000", 1},
      {"1.0005", "1.000", 1},
      {"2.0005", "2.000", 1},
      {"9.9995", "10.000", 1},
      {"99.9996", "100.000", 1},
      {"1234.5", "1234.500", 1},
      {"123456789012.3456", "123456789012.346", 1},
      {"1e20", "100000000000000000000.000", 1},
      {"1e23", "100000000000000000000000.000", 1},
      {"12e34", "120000000000000000000000000000000000.000", 1},
      // 2^120 and the values round it.
      {"1329227995784915872903807060280344575", "1329227995784915872903807060280344575.000", 1},
      {"1329227995784915872903807060280344575.9999", "1329227995784915872903807060280344576.000", 1},
      {"-1329227995784915872903807060280344575.9999", "-1329227995784915872903807060280344576.000", -1},
      {"1329227995784915872903807060280344576", " 1.3E+0036", 1},
      {"1329227995784915872903807060280344576.0001", " 1.3E+0036", 1},
      {"1329227995784915872903807060280344577", " 1.3E+0036", 1},
      {"1329227995784915872903807060280344566e1", " 1.3E+0037", 1},
      {"9999999999999999999999999999999999999", " 1.0E+0037", 1},
      {"-1.5e37", "-1.5E+0037", -1},
      {"1.25e40", " 1.2E+0040", 1},  // ties to even in the mantissa too
      {"1.35e40", " 1.4E+0040", 1},
      {"1.2500000000000000000001e40", " 1.3E+0040", 1},
      {"9.95e40", " 1.0E+0041", 1},
      {"-9.94e40", "-9.9E+0040", -1},
      {"1e9999", " 1.0E+9999", 1},
      {"1e10000", " 1.0E+10000", 1},
      {"-1e20000", "-1.0E+20000", -1},
  };
  for (const Row& row : rows) {
    const Side side = Value(row.value);
    EXPECT_EQ(side.text, row.text) << row.value;
    EXPECT_EQ(side.sign, row.sign) << row.value;
  }
}

TEST(ExactSide, PointsOnTheLineGiveZero) {
  // The two cases the old arithmetic puts off the line.
  EXPECT_EQ(Exact("0.2", "0.6", "0", "0", "0.1", "0.3").text, "0.000");
  EXPECT_EQ(Exact("0.3", "0.9", "0", "0", "0.1", "0.3").sign, 0);
  EXPECT_EQ(Exact("0.7", "0.1", "0", "0", "0.07", "0.01").sign, 0);
  EXPECT_EQ(Exact("1.4", "0.2", "0", "0", "0.07", "0.01").sign, 0);
  // Right and left of the x axis taken from left to right.
  EXPECT_EQ(Exact("0", "-1", "0", "0", "1", "0").text, "1.000");
  EXPECT_EQ(Exact("0", "1", "0", "0", "1", "0").text, "-1.000");
  // Every operand takes part: A away from the origin.
  EXPECT_EQ(Exact("3", "4", "1", "2", "5", "-7").text, "-26.000");
  EXPECT_EQ(Exact("-123456789.012", "-0.000987654321", "1e10", "-2.5e-10", "3.14159e-9", "271828.18284").text,
            "-2751840872892936.480");
}

TEST(ExactSide, StaysExactAcrossTheWholeRange) {
  const std::string m = "999999999999999999";
  // The largest operands of the 128-bit path, and one digit past it.
  EXPECT_EQ(Exact(m, "-" + m, "-" + m, "-" + m, m, m).text, " 4.0E+0036");
  EXPECT_EQ(Exact("9" + m, "-9" + m, "-9" + m, "-9" + m, "9" + m, "9" + m).text, " 4.0E+0038");
  // Terms 80,000 digits apart: the small one decides the rounding or the sign.
  EXPECT_EQ(Exact("1", "1e-20000", "0", "0", "1e-20000", "1").text, "1.000");
  EXPECT_EQ(Exact("0.0005", "-1e-20000", "0", "0", "1e-20000", "1").text, "0.001");
  EXPECT_EQ(Exact("0.0005", "1e-20000", "0", "0", "1e-20000", "1").text, "0.000");
  const Side tiny = Exact("1e-19999", "0", "0", "0", "0", "-1e-19999");
  EXPECT_EQ(tiny.text, "-0.000");
  EXPECT_EQ(tiny.sign, -1);
  EXPECT_EQ(Exact("1e20000", "1e-20000", "0", "0", "1", "1e20000").text, " 1.0E+40000");
  EXPECT_EQ(Exact("1e20000", "1e20000", "-1e20000", "-1e20000", "1e20000", "1e20000").sign, 0);
  // The longest tokens at both ends of the range in every operand.
  const std::string high = "9." + std::string(55, '7') + "e19999", low = "-1." + std::string(54, '7') + "e-19937",
                    mid = "-3." + std::string(54, '7') + "e-19999";
  EXPECT_EQ(Exact(high, low, mid, high, low, mid).text, "-9.6E+39999");
  EXPECT_EQ(Exact(mid, low, low, mid, mid, high).text, " 1.7E+0063");
}

TEST(ReadDecimal, TakesEveryAcceptedFormAndStopsAtTheLimit) {
  struct Row {
    const char* token;
    DecimalRead read;
    int digits;
    int scale;
    bool negative;
  };
  const Row rows[] = {
      {".", DecimalRead::kRead, 0, 0, false},
      {"-.", DecimalRead::kRead, 0, 0, true},
      {"e5", DecimalRead::kRead, 0, 0, false},
      {"-0e99999999999999", DecimalRead::kRead, 0, 0, true},
      {"+5", DecimalRead::kRead, 1, 0, false},
      {"-.5", DecimalRead::kRead, 1, -1, true},
      {"00120.0300", DecimalRead::kRead, 5, -2, false},
      {"1.5E+03", DecimalRead::kRead, 2, 2, false},
      {"1e20000", DecimalRead::kRead, 1, 20000, false},
      {"10e19999", DecimalRead::kRead, 1, 20000, false},
      {"1e20001", DecimalRead::kBeyond, 0, 0, false},
      {"15e19999", DecimalRead::kRead, 2, 19999, false},
      {"100e19999", DecimalRead::kBeyond, 0, 0, false},
      {"1e-20000", DecimalRead::kRead, 1, -20000, false},
      {"0.001e-19997", DecimalRead::kRead, 1, -20000, false},
      {"0.001e-19998", DecimalRead::kBeyond, 0, 0, false},
      {"1e99999999999999999999", DecimalRead::kBeyond, 0, 0, false},
      {"1e-99999999999999999999", DecimalRead::kBeyond, 0, 0, false},
  };
  for (const Row& row : rows) {
    DecimalNumber n;
    EXPECT_EQ(Read(row.token, n), row.read) << row.token;
    if (row.read != DecimalRead::kRead) continue;
    EXPECT_EQ(n.digits, row.digits) << row.token;
    EXPECT_EQ(n.negative, row.negative) << row.token;
    if (n.digits != 0) {
      EXPECT_EQ(n.scale, row.scale) << row.token;
    }
  }
  // 63 digits: four limbs, the top one of the first nine digits.
  DecimalNumber n;
  ASSERT_EQ(Read("123456789" + std::string(54, '1'), n), DecimalRead::kRead);
  EXPECT_EQ(n.limb_count, 4);
  EXPECT_EQ(n.limbs[3], 123456789u);
  EXPECT_EQ(n.limbs[0], 111111111111111111u);
}

}  // namespace
}  // namespace pointside
