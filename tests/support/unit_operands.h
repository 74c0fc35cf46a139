// Operands for comparing the two float units: tables of boundary patterns,
// and a seeded generator of random operands that lean toward the places
// where rounding, cancellation, overflow and underflow decide the result.
#pragma once

#include <cstdint>
#include <vector>

#include "support/unit_pair.h"

namespace pointside::testing {

// Extended values: exponents at the edges of the format, of the double's
// range and of an int64, crossed with significands at the roundings to 64
// and 53 bits (halfway and one off), all ones, powers of two, and with the
// integer bit clear (denormals, unnormals, pseudo-NaNs); both signs.
std::vector<Extended> BoundaryExtendeds();

// Double bit patterns: zeros, subnormals, normals at both ends, around 1 and
// 2^52, infinities, quiet and signalling NaNs; both signs.
std::vector<std::uint64_t> BoundaryDoubles();

std::vector<std::int64_t> BoundaryIntegers();

// Every operation over the boundary tables: binary operations over every
// ordered pair, the others over every value.  `visit` is called as
// visit(op, operands); returns the number of operations visited.
template <typename Visit>
std::uint64_t ForEachBoundaryCase(Visit&& visit) {
  std::uint64_t count = 0;
  const std::vector<Extended> values = BoundaryExtendeds();
  for (UnitOp op : {UnitOp::kAdd, UnitOp::kSub, UnitOp::kMul, UnitOp::kDiv})
    for (const Extended& a : values)
      for (const Extended& b : values) {
        visit(op, UnitOperands{a, b});
        ++count;
      }
  for (UnitOp op : {UnitOp::kStoreDouble, UnitOp::kRoundToInteger})
    for (const Extended& a : values) {
      visit(op, UnitOperands{a, {}});
      ++count;
    }
  const std::vector<std::uint64_t> doubles = BoundaryDoubles();
  for (std::uint64_t a : doubles)
    for (std::uint64_t b : doubles) {
      visit(UnitOp::kSubDoubles, UnitOperands{{a, 0}, {b, 0}});
      ++count;
    }
  for (std::int64_t v : BoundaryIntegers()) {
    visit(UnitOp::kFromInt64, UnitOperands{{static_cast<std::uint64_t>(v), 0}, {}});
    ++count;
  }
  return count;
}

// A small, fast generator (xoshiro256**), seeded through splitmix64.
class Random {
 public:
  explicit Random(std::uint64_t seed);
  std::uint64_t Next();
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  bool OneIn(std::uint64_t n) { return Below(n) == 0; }

 private:
  std::uint64_t s_[4];
};

// Random operands for `op`.  Most are finite normal values; a few percent
// are of every other class.  Second operands often take an exponent near
// the first's (so that sums cancel and roundings matter) or one that puts a
// product or quotient at the edge of the range, and a significand that
// differs from the first's in a few low bits.
UnitOperands RandomOperands(Random& random, UnitOp op);

}  // namespace pointside::testing
