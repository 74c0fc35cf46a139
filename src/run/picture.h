// A picture of one case as an SVG document: the directed line through A and
// B with its two half-planes, the probe points on their sides labelled with
// the run's texts, and where the exact answer differs, the exact texts
// beside them.
//
// Drawing is pure: the bytes depend on the sketch alone.  Every coordinate
// is placed and written in integers, and the numbers shown are the texts
// they were read from, so no locale, floating-point environment or C
// library's formatting enters the document: the same sketch gives the same
// bytes on every platform.
#pragma once

#include <cstddef>
#include <string_view>

namespace pointside {

// How the run's answer compares with the exact one.
enum class Verdict {
  kSame,    // both texts equal the exact texts
  kDigits,  // every point on its exact side, but a text differs
  kSide,    // a point on another side than its exact one
  kFailed,  // the run failed
  kBeyond,  // a number too large or too small for the exact values
};

// The sign of an exact side value: positive is right of A→B, negative left,
// zero on the line.  kUnknown where no exact value was computed.
enum class ExactSign { kNegative, kZero, kPositive, kUnknown };

// What a picture shows of a case.  The texts are borrowed: they must outlive
// the call, and may hold any bytes (what is not valid UTF-8 text is replaced).
struct CaseSketch {
  // The numbers as the run stored them, in the order it reads them:
  // P1x P1y P2x P2y from "polygon.sol", then Ax Ay Bx By from "original.sol".
  double numbers[8] = {};
  // How many of them were read (0 to 8); a failed run may stop early.  A
  // point is drawn only when both of its numbers were read.
  int numbers_read{};
  // The text of each number read, as it stands in its file, for the panel.
  std::string_view number_text[8];
  Verdict verdict = Verdict::kSame;
  // The texts the run writes for P1 and P2, without the line end; empty when
  // the run failed.
  std::string_view side[2];
  // The exact side values as texts, and their signs; empty and kUnknown where
  // they were not computed.
  std::string_view exact[2];
  ExactSign exact_sign[2] = {ExactSign::kUnknown, ExactSign::kUnknown};
  // The report's two lines, without their line ends, when the run failed.
  std::string_view report[2];
};

// Writes the picture into `out` (at most `room` bytes, no zero byte behind
// it) and returns its whole length, which may exceed `room`: the picture
// is then cut there, and a second call with that much room gives all of it.
// Allocates nothing.
std::size_t DrawCase(const CaseSketch& sketch, char* out, std::size_t room);

}  // namespace pointside
