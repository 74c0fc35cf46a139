// The software float unit against the x87, which defines every result bit
// and every flag: a table of the behaviours that are easiest to get wrong
// and a digest of the x87's results over many cases, both of which hold the
// software unit to the x87 also where there is none; and, where there is,
// every operation over the boundary patterns crossed pairwise and a short
// run of random operands on both units.  unit_compare runs the comparison
// at length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/unit_operands.h"

namespace pointside::testing {
namespace {

constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) { return {significand, sign_exponent}; }
constexpr UnitOperands Doubles(std::uint64_t a, std::uint64_t b) { return {{a, 0}, {b, 0}}; }

constexpr std::uint64_t kIndefiniteSignificand = 0xC000000000000000;
constexpr std::uint64_t kIntegerIndefinite = 0x8000000000000000;

struct Fact {
  const char* what;
  UnitOp op;
  UnitOperands operands;
  UnitResult expected;
};

// Results as the x87 gives them (the test checks that it still does, where
// it runs), so that the software unit is held to them on every processor.
const Fact kFacts[] = {
    // NaN operands: the larger significand as stored wins, so a quiet NaN
    // beats a signalling one whatever the payloads; equal significands of
    // opposite signs give the positive one; the NaN keeps its own sign in a
    // subtraction; a signalling NaN is quieted and flags invalid.
    {"two quiet NaNs",
     UnitOp::kAdd,
     {X(0x7FFF, 0xC000000000000001), X(0xFFFF, 0xC000000000000002)},
     {0xC000000000000002, 0xFFFF, 0x00}},
    {"quiet beats signalling",
     UnitOp::kAdd,
     {X(0xFFFF, 0x8000000000000002), X(0x7FFF, 0xC000000000000001)},
     {0xC000000000000001, 0x7FFF, 0x01}},
    {"two signalling NaNs",
     UnitOp::kMul,
     {X(0x7FFF, 0x8000000000000001), X(0xFFFF, 0x8000000000000002)},
     {0xC000000000000002, 0xFFFF, 0x01}},
    {"equal payloads, signs differ",
     UnitOp::kDiv,
     {X(0xFFFF, 0xC000000000000001), X(0x7FFF, 0xC000000000000001)},
     {0xC000000000000001, 0x7FFF, 0x00}},
    {"subtracted NaN keeps its sign",
     UnitOp::kSub,
     {X(0x3FFF, 0x8000000000000000), X(0xFFFF, 0xC000000000000001)},
     {0xC000000000000001, 0xFFFF, 0x00}},
    {"NaN hides a denormal operand",
     UnitOp::kAdd,
     {X(0x7FFF, 0xC000000000000001), X(0x0000, 1)},
     {0xC000000000000001, 0x7FFF, 0x00}},
    // Refused encodings beat NaNs and give the default NaN with invalid.
    {"unnormal beats a NaN",
     UnitOp::kAdd,
     {X(0x7FFF, 0xC000000000000001), X(0x3FFF, 5)},
     {kIndefiniteSignificand, 0xFFFF, 0x01}},
    {"pseudo-NaN",
     UnitOp::kMul,
     {X(0x7FFF, 0x4000000000000000), X(0x3FFF, 0x8000000000000000)},
     {kIndefiniteSignificand, 0xFFFF, 0x01}},
    {"pseudo-infinity",
     UnitOp::kDiv,
     {X(0x3FFF, 0x8000000000000000), X(0xFFFF, 0)},
     {kIndefiniteSignificand, 0xFFFF, 0x01}},
    // Invalid operations, division by zero, and which of them hide the
    // denormal-operand flag.
    {"inf - inf",
     UnitOp::kSub,
     {X(0x7FFF, 0x8000000000000000), X(0x7FFF, 0x8000000000000000)},
     {kIndefiniteSignificand, 0xFFFF, 0x01}},
    {"0 x inf", UnitOp::kMul, {X(0x8000, 0), X(0x7FFF, 0x8000000000000000)}, {kIndefiniteSignificand, 0xFFFF, 0x01}},
    {"0 / 0", UnitOp::kDiv, {X(0, 0), X(0x8000, 0)}, {kIndefiniteSignificand, 0xFFFF, 0x01}},
    {"inf + denormal", UnitOp::kAdd, {X(0x7FFF, 0x8000000000000000), X(0x0000, 1)}, {0x8000000000000000, 0x7FFF, 0x02}},
    {"denormal / 0: zero divide only", UnitOp::kDiv, {X(0x0000, 1), X(0x8000, 0)}, {0x8000000000000000, 0xFFFF, 0x04}},
    {"0 / denormal", UnitOp::kDiv, {X(0, 0), X(0x0000, 1)}, {0, 0x0000, 0x02}},
    // Pseudo-denormals count as denormals, with the value their bits say.
    {"pseudo-denormal sum",
     UnitOp::kAdd,
     {X(0x0000, 0x8000000000000005), X(0x0000, 0x8000000000000005)},
     {0x8000000000000005, 0x0002, 0x02}},
    // Signed zeros under rounding to nearest.
    {"x - x is +0", UnitOp::kSub, {X(0xBFFF, 0x8000000000000000), X(0xBFFF, 0x8000000000000000)}, {0, 0x0000, 0x00}},
    {"-0 - +0 is -0", UnitOp::kSub, {X(0x8000, 0), X(0x0000, 0)}, {0, 0x8000, 0x00}},
    // Overflow, and underflow judged after rounding: a product just below
    // the smallest normal that rounds up to it is not tiny; one that stays
    // denormal and inexact is.
    {"overflow",
     UnitOp::kMul,
     {X(0x7FFE, 0xFFFFFFFFFFFFFFFF), X(0x4000, 0x8000000000000000)},
     {0x8000000000000000, 0x7FFF, 0x28}},
    {"rounds up to the smallest normal",
     UnitOp::kMul,
     {X(0x0001, 0xFFFFFFFFFFFFFFFE), X(0x3FFE, 0x8000000000000001)},
     {0x8000000000000000, 0x0001, 0x20}},
    {"tiny and inexact",
     UnitOp::kMul,
     {X(0x0001, 0x8000000000000001), X(0x3FFE, 0x8000000000000000)},
     {0x4000000000000000, 0x0000, 0x30}},
    // The store: NaNs narrowed and quieted, refused encodings, tininess
    // after rounding at 53 bits, the subnormal halfway, the overflow
    // threshold; no denormal-operand flag.
    {"store a signalling NaN",
     UnitOp::kStoreDouble,
     {X(0xFFFF, 0x8000000000000801), {}},
     {0xFFF8000000000001, 0, 0x01}},
    {"store an unnormal", UnitOp::kStoreDouble, {X(0x3FFF, 5), {}}, {0xFFF8000000000000, 0, 0x01}},
    {"store a denormal", UnitOp::kStoreDouble, {X(0x8000, 1), {}}, {0x8000000000000000, 0, 0x30}},
    {"store rounding up to 2^-1022",
     UnitOp::kStoreDouble,
     {X(0x3FFF - 1023, 0xFFFFFFFFFFFFFC00), {}},
     {0x0010000000000000, 0, 0x20}},
    {"store 2^-1075, halfway to even 0",
     UnitOp::kStoreDouble,
     {X(0x3FFF - 1075, 0x8000000000000000), {}},
     {0, 0, 0x30}},
    {"store just above 2^-1075", UnitOp::kStoreDouble, {X(0x3FFF - 1075, 0x8000000000000001), {}}, {1, 0, 0x30}},
    {"store at the overflow threshold",
     UnitOp::kStoreDouble,
     {X(0x3FFF + 1023, 0xFFFFFFFFFFFFFC00), {}},
     {0x7FF0000000000000, 0, 0x28}},
    {"store just below it",
     UnitOp::kStoreDouble,
     {X(0x3FFF + 1023, 0xFFFFFFFFFFFFFBFF), {}},
     {0x7FEFFFFFFFFFFFFF, 0, 0x20}},
    // The round to an integer: ties to even, the end of the range after
    // rounding (invalid alone, no precision), -2^63 exactly in range.
    {"2.5 to even", UnitOp::kRoundToInteger, {X(0x4000, 0xA000000000000000), {}}, {2, 0, 0x20}},
    {"2^63 - 0.5 rounds out of range",
     UnitOp::kRoundToInteger,
     {X(0x403D, 0xFFFFFFFFFFFFFFFF), {}},
     {kIntegerIndefinite, 0, 0x01}},
    {"-(2^63 - 0.5) rounds to -2^63",
     UnitOp::kRoundToInteger,
     {X(0xC03D, 0xFFFFFFFFFFFFFFFF), {}},
     {kIntegerIndefinite, 0, 0x20}},
    {"-2^63", UnitOp::kRoundToInteger, {X(0xC03E, 0x8000000000000000), {}}, {kIntegerIndefinite, 0, 0x00}},
    {"denormal to 0", UnitOp::kRoundToInteger, {X(0x8000, 1), {}}, {0, 0, 0x20}},
    // Two doubles: the first operand's load flags a subnormal and quiets a
    // signalling NaN before the subtraction meets the second.
    {"subnormal - NaN", UnitOp::kSubDoubles, Doubles(1, 0x7FF8000000000001), {0xC000000000000800, 0x7FFF, 0x02}},
    {"NaN - subnormal", UnitOp::kSubDoubles, Doubles(0x7FF8000000000001, 1), {0xC000000000000800, 0x7FFF, 0x00}},
    {"subnormal - signalling NaN",
     UnitOp::kSubDoubles,
     Doubles(1, 0x7FF0000000000001),
     {0xC000000000000800, 0x7FFF, 0x03}},
    {"loaded NaN against a larger signalling one",
     UnitOp::kSubDoubles,
     Doubles(0x7FF0000000000002, 0x7FF0000000000001),
     {0xC000000000001000, 0x7FFF, 0x01}},
    {"1 - smallest subnormal", UnitOp::kSubDoubles, Doubles(0x3FF0000000000000, 1), {0x8000000000000000, 0x3FFF, 0x22}},
    {"-2^63 widened", UnitOp::kFromInt64, {{kIntegerIndefinite, 0}, {}}, {0x8000000000000000, 0xC03E, 0x00}},
};

TEST(UnitFacts, SoftwareUnitGivesTheX87Results) {
#if defined(POINTSIDE_HAVE_X87)
  x87::Reset(0x1332);
#endif
  for (const Fact& fact : kFacts) {
    SCOPED_TRACE(std::string(fact.what) + ": " + DescribeUnitCall(fact.op, fact.operands));
    const std::string expected = DescribeUnitResult(fact.op, fact.expected);
    EXPECT_EQ(DescribeUnitResult(fact.op, RunSoft(fact.op, fact.operands)), expected);
#if defined(POINTSIDE_HAVE_X87)
    EXPECT_EQ(DescribeUnitResult(fact.op, RunX87(fact.op, fact.operands)), expected)
        << "the table no longer says what the x87 does";
#endif
  }
}

// Every result of the boundary cases and of a fixed run of random operands,
// folded into one 64-bit FNV-1a digest: bits, sign and exponent, flags.
class ResultDigest {
 public:
  void Add(const UnitResult& r) {
    Mix(r.bits);
    Mix(r.sign_exponent | (std::uint64_t{r.flags} << 16));
  }
  std::string Hex() const { return Hex64(hash_); }

 private:
  void Mix(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (v >> (8 * i)) & 0xFF;
      hash_ *= 0x100000001B3;
    }
  }
  std::uint64_t hash_ = 0xCBF29CE484222325;
};

template <typename Visit>
void ForEachDigestCase(Visit&& visit) {
  ForEachBoundaryCase(visit);
  Random random(99);
  for (int i = 0; i < 1000000; ++i) {
    const auto op = static_cast<UnitOp>(i % kUnitOpCount);
    visit(op, RandomOperands(random, op));
  }
}

// The digest of the x87's results over those cases, recorded on x86-64.
// Where there is an x87 this test derives it again from the hardware, so it
// cannot drift from the truth; where there is none it is what the software
// unit is held to.  It changes whenever the tables or the generator change:
// the failure message gives the new value.
constexpr char kX87Digest[] = "4C74C3C1BC15D002";

TEST(UnitDigest, SoftwareUnitMatchesTheX87OverTheCases) {
  ResultDigest soft_digest;
  ForEachDigestCase([&](UnitOp op, const UnitOperands& o) { soft_digest.Add(RunSoft(op, o)); });
  EXPECT_EQ(soft_digest.Hex(), kX87Digest);
#if defined(POINTSIDE_HAVE_X87)
  x87::Reset(0x1332);
  ResultDigest x87_digest;
  ForEachDigestCase([&](UnitOp op, const UnitOperands& o) { x87_digest.Add(RunX87(op, o)); });
  EXPECT_EQ(x87_digest.Hex(), kX87Digest) << "record the x87's digest of the cases";
#endif
}

#if defined(POINTSIDE_HAVE_X87)

// Compares both units on each case it is given; a failure lists the first
// mismatches in full.
class UnitDiff {
 public:
  void operator()(UnitOp op, const UnitOperands& o) {
    const UnitResult hardware = RunX87(op, o);
    const UnitResult software = RunSoft(op, o);
    ++compared_;
    if (hardware == software) [[likely]]
      return;
    if (shown_.size() < 20) shown_.push_back(DescribeUnitMismatch(op, o, hardware, software));
    ++mismatches_;
  }
  void Expect(std::uint64_t at_least) const {
    EXPECT_GE(compared_, at_least);
    EXPECT_EQ(mismatches_, 0u) << "of " << compared_ << " operations";
    for (const std::string& line : shown_) ADD_FAILURE() << line;
  }

 private:
  std::uint64_t compared_ = 0;
  std::uint64_t mismatches_ = 0;
  std::vector<std::string> shown_;
};

TEST(UnitDiffTest, BoundaryPatternsCrossedPairwise) {
  x87::Reset(0x1332);
  UnitDiff diff;
  ForEachBoundaryCase(diff);
  diff.Expect(4 * BoundaryExtendeds().size() * BoundaryExtendeds().size());
}

TEST(UnitDiffTest, RandomOperands) {
  x87::Reset(0x1332);
  UnitDiff diff;
  Random random(20240611);
  constexpr std::uint64_t kCount = 4000000;
  for (std::uint64_t i = 0; i < kCount; ++i) {
    const auto op = static_cast<UnitOp>(i % kUnitOpCount);
    diff(op, RandomOperands(random, op));
  }
  diff.Expect(kCount);
}

#else

TEST(UnitDiffTest, NeedsTheX87) {
  GTEST_SKIP() << "this processor has no x87 to compare the software unit with; the table of x87 results still runs";
}

#endif

}  // namespace
}  // namespace pointside::testing
