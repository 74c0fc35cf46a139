#include "support/picture_cases.h"

#include <charconv>
#include <deque>
#include <limits>
#include <string>

namespace pointside::testing {

namespace {

constexpr ExactSign kRight = ExactSign::kPositive, kLeft = ExactSign::kNegative, kOn = ExactSign::kZero,
                    kUnknown = ExactSign::kUnknown;

struct Texts {
  const char* side1;
  const char* side2;
  const char* exact1;
  const char* exact2;
};

// The numbers in the run's order: P1x P1y P2x P2y, then Ax Ay Bx By.
CaseSketch Sketch(std::initializer_list<double> numbers, Verdict verdict, Texts texts, ExactSign sign1,
                  ExactSign sign2) {
  // The texts the numbers were read from, kept for the sketches' lifetime:
  // here their shortest round-trip forms.
  static std::deque<std::string> texts_read;
  CaseSketch sketch;
  int i = 0;
  for (double number : numbers) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    texts_read.emplace_back(digits, written.ptr);
    sketch.number_text[i] = texts_read.back();
    sketch.numbers[i++] = number;
  }
  sketch.numbers_read = i;
  sketch.verdict = verdict;
  sketch.side[0] = texts.side1;
  sketch.side[1] = texts.side2;
  sketch.exact[0] = texts.exact1;
  sketch.exact[1] = texts.exact2;
  sketch.exact_sign[0] = sign1;
  sketch.exact_sign[1] = sign2;
  return sketch;
}

CaseSketch Failed(CaseSketch sketch, const char* line1, const char* line2) {
  sketch.verdict = Verdict::kFailed;
  sketch.side[0] = sketch.side[1] = "";
  sketch.report[0] = line1;
  sketch.report[1] = line2;
  return sketch;
}

std::vector<PictureCase> MakeCases() {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  std::vector<PictureCase> cases = {
      {"quadrant",
       Sketch({0, -1, 0, 1, 0, 0, 1, 0}, Verdict::kSame, {"1.000", "-1.000", "1.000", "-1.000"}, kRight, kLeft),
       {kRight, kLeft},
       true,
       "give the same texts"},
      // Both points lie exactly on y = 3x; the run puts the second one left.
      {"on_the_line",
       Sketch({0.2, 0.6, 0.3, 0.9, 0, 0, 0.1, 0.3}, Verdict::kSide, {"0.000", "-0.000", "0.000", "0.000"}, kOn, kOn),
       {kOn, kOn},
       true,
       "another side"},
      {"both_left_on_the_line",
       Sketch({0.7, 0.1, 1.4, 0.2, 0, 0, 0.07, 0.01}, Verdict::kSide, {"-0.000", "-0.000", "0.000", "0.000"}, kOn, kOn),
       {kOn, kOn},
       true,
       "exactly on the line"},
      // A point on the line that no grid point near it shares: it must be
      // put on the drawn line exactly.
      {"on_a_slanted_line",
       Sketch({5.132, 2.309, -3.3, 0, 0.1, 0.2, 13.7, 5.9}, Verdict::kDigits, {"0.000", "-16.661", "0.000", "-16.660"},
              kOn, kLeft),
       {kOn, kLeft},
       true,
       "differ in their digits"},
      // A hair right of the line and, by the exact values, a hair left where
      // the doubles say right: both must be seen on their exact sides.
      {"hairs_off_the_line",
       Sketch({0.5, -1e-12, 0.25, -1e-17, 0, 0, 1, 0}, Verdict::kSide, {"0.000", "0.000", "0.000", "-0.000"}, kRight,
              kLeft),
       {kRight, kLeft},
       true,
       "too near the line"},
      // The same line run to the left, P2's label kept off it.
      {"leftward",
       Sketch({5.132, 2.309, -3.3, 0, 13.7, 5.9, 0.1, 0.2}, Verdict::kDigits, {"0.000", "16.661", "0.000", "16.660"},
              kOn, kRight),
       {kOn, kRight},
       true,
       nullptr},
      // A and B just far enough apart to be drawn at scale.
      {"shortest_line",
       Sketch({45, 1, 0, -1, 0, 0, 1, 0}, Verdict::kSame, {"-1.000", "1.000", "-1.000", "1.000"}, kLeft, kRight),
       {kLeft, kRight},
       true,
       nullptr},
      {"one_beside_1e300",
       Sketch({1e300, 1, 0, 1, 0, 0, 1, 0}, Verdict::kSame, {"-1.000", "-1.000", "-1.000", "-1.000"}, kLeft, kLeft),
       {kLeft, kLeft},
       true,
       "cannot share one scale"},
      // Differences past the double range.
      {"whole_double_range",
       Sketch({1e308, -1e308, -1e308, 1e308, -1e308, -1e308, 1e308, 1e308}, Verdict::kSame,
              {"4.0E+0616", "-4.0E+0616", "4.0E+0616", "-4.0E+0616"}, kRight, kLeft),
       {kRight, kLeft},
       true,
       nullptr},
      {"subnormal",
       Sketch({4 * kTiny, -8 * kTiny, 4 * kTiny, 8 * kTiny, 0, 0, 8 * kTiny, 0}, Verdict::kDigits,
              {"0.000", "-0.000", "0.000", "-0.000"}, kRight, kLeft),
       {kRight, kLeft},
       true,
       nullptr},
      // No exact values: the run's own sides place the points.
      {"infinite",
       Sketch({kInfinity, 0, 0, 1, 0, 0, 1, 0}, Verdict::kBeyond, {"-1.000", "-1.000", "", ""}, kUnknown, kUnknown),
       {kLeft, kLeft},
       true,
       "cannot share one scale"},
      {"same_point",
       Sketch({1, 2, 3, 4, 5, 5, 5, 5}, Verdict::kSame, {"0.000", "0.000", "0.000", "0.000"}, kOn, kOn),
       {kOn, kOn},
       false,
       "same point"},
      // A and B one double, but apart in the exact values.
      {"same_double_apart",
       Sketch({1, 2, 3, 1, 5, 5, 5, 5}, Verdict::kSide, {"0.000", "0.000", "0.001", "0.000"}, kRight, kOn),
       {kRight, kOn},
       true,
       "cannot share one scale"},
      {"failed_reading",
       Failed(Sketch({1, 2, 3}, Verdict::kFailed, {"", "", "", ""}, kUnknown, kUnknown),
              "Exception EInOutError in module pointside at 00010013.", "Invalid numeric format."),
       {kUnknown, kUnknown},
       false,
       "3 of the 8 numbers were read: there is no line."},
      {"failed_after_reading",
       Failed(Sketch({0, -1, 0, 1, 0, 0, 1, 0}, Verdict::kFailed, {"", "", "1.000", "-1.000"}, kRight, kLeft),
              "Exception EInOutError in module pointside at 00010016.", "Access denied."),
       {kRight, kLeft},
       true,
       "P1 exact 1.000"},
  };
  return cases;
}

}  // namespace

const std::vector<PictureCase>& PictureCases() {
  static const std::vector<PictureCase> cases = MakeCases();
  return cases;
}

}  // namespace pointside::testing
