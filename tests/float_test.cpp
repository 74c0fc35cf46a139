// The floating-point environment: the keyboard test and the mask override at
// start-up, and the checked operations that decide, under the control word
// of the run, which conditions end it, where, and with which error.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "float/checked.h"
#include "run/fpenv.h"
#include "run/program.h"
#include "support/test_support.h"
#include "textio/realtext.h"

namespace pointside::testing {
namespace {

// Compares stored bit patterns and raised errors with tables of expected results, one control word
// at a time. The start-up tests put the platform's answers into the global g_fake, run the
// initialization and read the resulting StartupControlWord. The operation tests first build a
// RaiseCatcher, usually with a chosen word, then run the operation inside Outcome, which turns a
// thrown Raised into one line of text. The word and g_fake outlive a test, so the fixture restores
// the first and the tests refill the second before use.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Destinations start with this value, which no table row expects as a result, so finding it
// afterwards proves that a raising operation wrote nothing.
constexpr double kSentinel = 42.0;

// Extended values that no double holds, each the nearest to its decimal.
constexpr Extended kTenToMinus320 = Bits80(0x3BD7, 0xFD00B897478238D1);
// About 2^-1329, below half the smallest double subnormal (2^-1075), so a store rounds it to a
// zero, while 1e-320 above still lands on a subnormal.
constexpr Extended kTenToMinus400 = Bits80(0x3ACE, 0x95FE7E07C91EFAFA);
// Exponent field 0x43FF less the bias 0x3FFF is 1024, so this number and the next lie just past
// the double range, yet are ordinary extended values.
constexpr Extended kTwoE308 = Bits80(0x43FF, 0x8E679C2F5E44FF8F);
constexpr Extended kThreeE308 = Bits80(0x43FF, 0xD59B6A470D677F57);
// Its square, 1e8000, is beyond even the extended range (about 1.2e4932), so multiplying it by
// itself overflows in the arithmetic and not at a store.
constexpr Extended kTenTo4000 = Bits80(0x73E6, 0xD1BA8323FE558C61);

// Comparing bits instead of values tells -0 from +0 and lets a NaN be compared, neither of which
// == on doubles can do.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// "Class | message | eight digits" of what was raised.
std::string Describe(const Raised& raised) {
  // Keeps a Raised without an error apart from the empty string that Outcome returns when nothing
  // was thrown.
  if (raised.error == nullptr) return "<nothing raised>";
  char digits[32];
  // The 32 bytes hold the longest case exactly: 16 hex digits of a 64-bit value, the 15 characters
  // of the suffix and the terminator.
  std::snprintf(digits, sizeof digits, "%08llX%s", static_cast<unsigned long long>(raised.address.value),
                raised.address.is_code_address ? " (code address)" : "");
  // The message is taken by its stored length, so the text does not depend on a terminator.
  return std::string(raised.error->ClassName()) + " | " +
         std::string(raised.error->message_text, raised.error->message_length) + " | " + digits;
}

// Runs `body`; "" when nothing was raised, else what was.
std::string Outcome(const std::function<void()>& body) {
  // Catches Raised alone; another exception type passes through and fails the test in the
  // framework instead of being mistaken for an outcome.
  try {
    body();
  } catch (const Raised& raised) {
    return Describe(raised);
  }
  return "";
}

// These prefixes end where the eight address digits begin. A test appends the digits of the site
// it expects, such as 00020021 for kStoreP1x, 00020051 for kComputeSide1 or 00020052 for
// kStoreSide1.
const std::string kOverflowAt = "EOverflow | Floating point overflow | ";
const std::string kInvalidAt = "EInvalidOp | Invalid floating point operation | ";
const std::string kUnderflowAt = "EUnderflow | Floating point underflow | ";
const std::string kZeroDivideAt = "EZeroDivide | Floating point division by zero | ";

// Every test leaves the default word loaded, whatever it did to it.
class FloatingPointTest : public ::testing::Test {
 protected:
  // Repeats the work of TearDown so that a test does not rely on what ran before it, including
  // tests outside this fixture.
  void SetUp() override {
    SetStartupControlWord(kDefaultControlWord);
    ResetFloatingPoint();
  }
  void TearDown() override {
    SetStartupControlWord(kDefaultControlWord);
    ResetFloatingPoint();
  }
};

// ---------------------------------------------------------------------------
// Keyboard test and mask override, through a fake platform.

enum class Query { kNoKey, kNoValue, kOneByte, kFourBytes };

// The fakes are free functions without a context argument, so their answers and records have to
// live in a global. A default-constructed state describes a keyboard that fails the Japanese test
// (type 4) and a registry without the key.
struct FakeState {
  int type = 4;
  int subtype = 0;
  Query query = Query::kNoKey;
  std::uint32_t value = 0;
  int query_calls = 0;
  // The buffer as it arrived, copied before the fake answers, so a test can see what the caller
  // had put there.
  unsigned char seen[4] = {};
  std::uint32_t seen_size = 0;
};
FakeState g_fake;

// Zero asks for the type; any other argument gets the subtype.
int FakeKeyboardType(int which) { return which == 0 ? g_fake.type : g_fake.subtype; }

// Records the call, then answers as g_fake.query says. It reads four bytes whatever size is
// passed, so the buffer must hold at least four; the start-up test checks that size is 4.
bool FakeQueryMaskValue(unsigned char* buffer, std::uint32_t size) {
  ++g_fake.query_calls;
  g_fake.seen_size = size;
  for (int i = 0; i < 4; ++i) g_fake.seen[i] = buffer[i];
  switch (g_fake.query) {
    case Query::kNoKey: return false;
    // Success with the buffer untouched: the caller must then end up with the word it put in.
    case Query::kNoValue: return true;
    // Replaces the lowest byte alone. With 32 13 00 00 in the buffer and the value 0xFD, the
    // result is FD 13 00 00, whose low six bits are 0x3D.
    case Query::kOneByte: buffer[0] = static_cast<unsigned char>(g_fake.value); return true;
    case Query::kFourBytes:
      // Writes the value lowest byte first, so 0x3F becomes 3F 00 00 00 on any host.
      for (int i = 0; i < 4; ++i) buffer[i] = static_cast<unsigned char>(g_fake.value >> (8 * i));
      return true;
  }
  return true;
}

const PlatformSettings kFakePlatform{&FakeKeyboardType, &FakeQueryMaskValue};

TEST(KeyboardTest, JapaneseOemKeyboardIsTypeSevenWithSubtypeHighByte0Dor04) {
  struct Case {
    int type;
    int subtype;
    bool japanese;
  };
  // The rows pin down which bits count. 0x0D2A and 0x10400 pass because the low byte and the bits
  // above the sixteenth are ignored; 0xFD00 fails because the whole high byte is compared, not its
  // low half. Type 0x107 fails because the type is compared in full.
  const Case cases[] = {
      {7, 0x0D00, true},  {7, 0x0400, true},  {7, 0x0D2A, true},  {7, 0x10400, true}, {7, 0x0000, false},
      {7, 0x000D, false}, {7, 0x0004, false}, {7, 0x0200, false}, {7, 0x0C00, false}, {7, 0x0500, false},
      {7, 0xFD00, false}, {4, 0x0D00, false}, {4, 0x0400, false}, {8, 0x0D00, false}, {0x107, 0x0D00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", subtype " + std::to_string(c.subtype));
    // Clears the answers and the call record of the previous row.
    g_fake = FakeState{};
    g_fake.type = c.type;
    g_fake.subtype = c.subtype;
    EXPECT_EQ(IsJapaneseOemKeyboard(kFakePlatform), c.japanese);
  }
  // With the Linux settings the keyboard test fails, so start-up there keeps clear of the
  // override.
  EXPECT_FALSE(IsJapaneseOemKeyboard(LinuxPlatformSettings()));
}

TEST_F(FloatingPointTest, StartupTakesOnlyTheMaskBitsOfTheSettingAndOnlyOnAJapaneseKeyboard) {
  struct Case {
    const char* name;
    int type;
    Query query;
    std::uint32_t value;
    std::uint16_t word;
  };
  // The expected word is 0x1300, the bits kept from 0x1332, plus the low six bits of the buffer
  // after the query. So 0x17 gives 0x1317, and 0xFFFFFFC0, whose low six bits are zero, gives
  // 0x1300. In the two rows with a missing key or value the 0x3F must not get through.
  const Case cases[] = {
      {"all masked", 7, Query::kFourBytes, 0x3F, 0x133F},
      {"key missing", 7, Query::kNoKey, 0x3F, 0x1332},
      {"value missing", 7, Query::kNoValue, 0x3F, 0x1332},
      {"value of one byte", 7, Query::kOneByte, 0xFD, 0x133D},
      {"value of one zero byte", 7, Query::kOneByte, 0x00, 0x1300},
      {"all bits set", 7, Query::kFourBytes, 0xFFFFFFFF, 0x133F},
      {"high bits only", 7, Query::kFourBytes, 0xFFFFFFC0, 0x1300},
      {"precision and overflow unmasked", 7, Query::kFourBytes, 0x00000017, 0x1317},
      {"no Japanese keyboard", 4, Query::kFourBytes, 0x3F, 0x1332},
      {"no Japanese keyboard, all unmasked", 4, Query::kFourBytes, 0x00, 0x1332},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row may have changed the word, and the bytes 0x32 and 0x13 expected below are
    // those of the default.
    SetStartupControlWord(kDefaultControlWord);
    g_fake = FakeState{};
    g_fake.type = c.type;
    // The same passing subtype in every row, so the type alone decides whether the override
    // applies.
    g_fake.subtype = 0x0D00;
    g_fake.query = c.query;
    g_fake.value = c.value;
    InitializeFloatingPoint(kFakePlatform);
    EXPECT_EQ(StartupControlWord, c.word);
    if (c.type != 7) {
      // A keyboard that fails the test must prevent the query itself, not just the use of its
      // answer.
      EXPECT_EQ(g_fake.query_calls, 0);
    } else {
      // The query gets four bytes that hold the word as it stands.
      EXPECT_EQ(g_fake.query_calls, 1);
      EXPECT_EQ(g_fake.seen_size, 4u);
      // 0x1332 with its lowest byte first; the two upper bytes must be zero.
      EXPECT_EQ(g_fake.seen[0], 0x32);
      EXPECT_EQ(g_fake.seen[1], 0x13);
      EXPECT_EQ(g_fake.seen[2], 0x00);
      EXPECT_EQ(g_fake.seen[3], 0x00);
    }
  }
}

TEST_F(FloatingPointTest, OverrideStartsFromTheCurrentWord) {
  g_fake = FakeState{};
  g_fake.type = 7;
  g_fake.subtype = 0x0400;
  g_fake.query = Query::kNoValue;
  // A word other than the default, so that an override starting from a fixed 0x1332 would show up.
  // kNoValue leaves the buffer alone, and the word must come back as 0x1325.
  SetStartupControlWord(0x1325);
  ApplyMaskOverride(kFakePlatform);
  EXPECT_EQ(StartupControlWord, 0x1325);
  EXPECT_EQ(g_fake.seen[0], 0x25);
  EXPECT_EQ(g_fake.seen[1], 0x13);
}

// The masks take effect: under the overridden word a number beyond double
// is stored as infinity; with the Linux settings it still ends the run.
TEST_F(FloatingPointTest, OverriddenMasksGovernTheChecks) {
  g_fake = FakeState{};
  g_fake.type = 7;
  g_fake.subtype = 0x0D00;
  g_fake.query = Query::kFourBytes;
  g_fake.value = 0x3F;
  InitializeFloatingPoint(kFakePlatform);
  {
    // The catcher takes the word at the moment it is built, so it has to follow
    // InitializeFloatingPoint. The braces end it before the word is changed for the second half.
    RaiseCatcher catcher(StartupControlWord);
    double stored = kSentinel;
    EXPECT_EQ(Outcome([&] { CheckedStore(kTwoE308, stored, Site::kStoreP1x); }), "");
    EXPECT_EQ(Bits(stored), 0x7FF0000000000000u);
  }
  // Takes back the 0x133F of the first half, so that the overflow mask, bit 0x08, is clear again
  // in 0x1332.
  SetStartupControlWord(kDefaultControlWord);
  InitializeFloatingPoint(LinuxPlatformSettings());
  {
    RaiseCatcher catcher(StartupControlWord);
    double stored = kSentinel;
    EXPECT_EQ(Outcome([&] { CheckedStore(kTwoE308, stored, Site::kStoreP1x); }), kOverflowAt + "00020021");
  }
}

// Start-up loads 64-bit precision and rounding to nearest, whatever the
// unit held before.
TEST_F(FloatingPointTest, StartupLoadsExtendedPrecisionAndRoundingToNearest) {
  RaiseCatcher catcher;
#if defined(POINTSIDE_HAVE_X87) && !defined(POINTSIDE_SOFT_UNIT)
  // Double precision and chopping in the unit, as some other code may leave it.
  const std::uint16_t double_precision_chopping = 0x0E7F;
  // In 0x0E7F the precision field (0x0300) selects 53 bits, the rounding field (0x0C00) selects
  // chopping, and the six condition masks are set.
  asm volatile("fldcw %0" : : "m"(double_precision_chopping));
  // Lambdas, so that the same two operations run once under the foreign word and again after
  // start-up.
  auto square = [] { return Hex(CheckedMul(X(134217729.0), X(134217729.0), Site::kComputeSide1)); };
  auto two_thirds = [] { return Hex(CheckedDiv(X(2.0), X(3.0), Site::kComputeSide1)); };
  // Proves that the foreign word took hold; without that the checks after start-up would show
  // nothing. The exact square needs 55 bits, so its final 1 is lost here.
  ASSERT_EQ(square(), "4035:8000002000000000");  // (2^27 + 1)^2 rounded to 53 bits
  ASSERT_EQ(two_thirds(), "3FFE:AAAAAAAAAAAAA800");

  InitializeFloatingPoint(LinuxPlatformSettings());
  EXPECT_EQ(StartupControlWord, kDefaultControlWord);
  EXPECT_EQ(square(), "4035:8000002000000200");  // 2^54 + 2^28 + 1, exact
  // The last digit shows the rounding: the significand of 2/3 repeats A without end, so chopping
  // at 64 bits would end in A, and rounding to nearest ends in B.
  EXPECT_EQ(two_thirds(), "3FFE:AAAAAAAAAAAAAAAB");
  // Bits 8 to 11 hold the precision and rounding fields; 0x0300 means a 64-bit significand and
  // rounding to nearest.
  EXPECT_EQ(x87::ControlWord() & 0x0F00, 0x0300);
#else
  GTEST_SKIP() << "the software unit has no control word of its own to leave behind: it always works with a "
                  "64-bit significand and rounds to nearest";
#endif
}

// ---------------------------------------------------------------------------
// Stores into doubles under the default word.

TEST_F(FloatingPointTest, StoresRoundToDoubleAndRaiseOnlyBeyondItsRange) {
  // 0x1332 masks denormal operand (0x02), underflow (0x10) and precision (0x20). Invalid
  // operation, zero divide and overflow stay unmasked, which is why tiny and inexact stores below
  // pass quietly.
  RaiseCatcher catcher(0x1332);
  // 2^1024 - 2^970 lies halfway between the largest double and 2^1024 and
  // rounds to the even side, beyond the range; one unit below it does not.
  const Extended threshold = Bits80(0x43FE, 0xFFFFFFFFFFFFFC00u);
  // A double drops the low 11 bits of the significand. Here they are 0x3FF, less than half, so the
  // value rounds down to the largest double; in the threshold they are 0x400, exactly half.
  const Extended below_threshold = Bits80(0x43FE, 0xFFFFFFFFFFFFFBFFu);
  struct Case {
    const char* name;
    Extended value;
    std::uint64_t bits;  // when nothing is raised
    std::string raised;  // "" when nothing is
  };
  // The ties go to the even neighbour: 2^-1075 lies between 0 and 1 unit of 2^-1074 and becomes 0,
  // while 1.5 units lie between 1 and 2 and become 2. Infinities pass because storing one is exact
  // and no overflow.
  const Case cases[] = {
      {"1e-320 becomes a subnormal", kTenToMinus320, 0x00000000000007E8u, ""},
      {"1e-400 becomes +0", kTenToMinus400, 0x0000000000000000u, ""},
      {"-1e-400 becomes -0", kTenToMinus400.Negated(), 0x8000000000000000u, ""},
      {"-0 stays -0", X(-0.0), 0x8000000000000000u, ""},
      {"half the smallest subnormal rounds to even, +0", Bits80(0x3BCC, 0x8000000000000000), 0x0000000000000000u, ""},
      {"three quarters of it rounds up", Bits80(0x3BCC, 0xC000000000000000), 0x0000000000000001u, ""},
      {"one and a half of it rounds to even", Bits80(0x3BCD, 0xC000000000000000), 0x0000000000000002u, ""},
      {"just below the overflow threshold", below_threshold, 0x7FEFFFFFFFFFFFFFu, ""},
      {"-just below the overflow threshold", below_threshold.Negated(), 0xFFEFFFFFFFFFFFFFu, ""},
      {"+infinity", X(kInf), 0x7FF0000000000000u, ""},
      {"-infinity", X(-kInf), 0xFFF0000000000000u, ""},
      {"0.1 rounded", Bits80(0x3FFB, 0xCCCCCCCCCCCCCCCD), 0x3FB999999999999Au, ""},
      {"the overflow threshold", threshold, 0, kOverflowAt + "00020021"},
      {"-the overflow threshold", threshold.Negated(), 0, kOverflowAt + "00020021"},
      {"2e308", kTwoE308, 0, kOverflowAt + "00020021"},
      {"1e4000", kTenTo4000, 0, kOverflowAt + "00020021"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double stored = kSentinel;
    EXPECT_EQ(Outcome([&] { CheckedStore(c.value, stored, Site::kStoreP1x); }), c.raised);
    if (c.raised.empty()) {
      EXPECT_EQ(Bits(stored), c.bits);
    } else {
      EXPECT_EQ(Bits(stored), Bits(kSentinel)) << "written although the store raised";
    }
  }
}

// ---------------------------------------------------------------------------
// Side values.

struct SideCase {
  const char* name;
  double ax, ay, bx, by;  // the segment
  double px, py;          // the probe point
  std::uint64_t bits;     // the side value stored, when nothing is raised
  std::string raised;     // for Side1's sites; "" when nothing is raised
};

// Takes over the segment alone; the probe point goes to ComputeSide as arguments.
RunVariables Segment(const SideCase& c) {
  RunVariables v;
  v.Ax = c.ax;
  v.Ay = c.ay;
  v.Bx = c.bx;
  v.By = c.by;
  return v;
}

// Checks the rows in [begin, end) under one word. One catcher serves the whole list, so a
// condition left over from a raising row would show as a wrong error or site in the next.
void ExpectSides(std::uint16_t word, const SideCase* begin, const SideCase* end) {
  RaiseCatcher catcher(word);
  for (const SideCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    RunVariables v = Segment(*c);
    double side = kSentinel;
    // The arithmetic and the final store have separate sites, so the digits tell whether a row
    // failed while computing (51) or while storing (52).
    EXPECT_EQ(Outcome([&] { ComputeSide(c->px, c->py, v, side, Site::kComputeSide1, Site::kStoreSide1); }), c->raised);
    if (c->raised.empty()) {
      EXPECT_EQ(Bits(side), c->bits);
    } else {
      EXPECT_EQ(Bits(side), Bits(kSentinel)) << "written although the computation raised";
    }
  }
}

TEST_F(FloatingPointTest, SideValuesUnderTheDefaultWord) {
  // The product 1e600 fits an extended value, so the arithmetic passes and the overflow appears at
  // the store.
  const double big = 1e300;
  // The rows follow (px-ax)(by-ay) - (py-ay)(bx-ax), where t1 is the first difference, t3 and t6
  // are the products and t7 is the result. In the first row the products are 2^54+2^28+1 and
  // 2^54+2^28, so the side is 1. Products rounded to double would lose that 1 and give 0.
  const SideCase cases[] = {
      {"extended products", 0, 0, 268435460, 134217729, 134217729, 67108864, 0x3FF0000000000000u, ""},
      {"(+0)(-3) - (+0)(5) is -0", 0, 0, 5, -3, 0, 0, 0x8000000000000000u, ""},
      {"on the line, +0", 1, 1, 3, 5, -1, -3, 0x0000000000000000u, ""},
      {"+infinity times a positive number", 0, 0, 0, 1, kInf, 0, 0x7FF0000000000000u, ""},
      {"infinity minus minus infinity", 0, 0, 1, 1, kInf, -kInf, 0x7FF0000000000000u, ""},
      {"a subnormal result (and operand)", 0, 0, 1, 0, 0, 1e-320, 0x80000000000007E8u, ""},
      {"a product below the double range becomes +0", 0, 0, 0, 1e-200, 1e-200, 0, 0x0000000000000000u, ""},
      {"infinity minus infinity in t1", kInf, 0, 0, 1, kInf, 0, 0, kInvalidAt + "00020051"},
      {"-infinity minus -infinity in t1", -kInf, 0, 0, 1, -kInf, 0, 0, kInvalidAt + "00020051"},
      {"infinity times zero in t3", 0, 0, 1, 0, kInf, 0, 0, kInvalidAt + "00020051"},
      {"infinity times zero in t6", 0, 0, 0, 1, 0, kInf, 0, kInvalidAt + "00020051"},
      {"infinity minus infinity in t7", 0, 0, 1, 1, kInf, kInf, 0, kInvalidAt + "00020051"},
      {"beyond double: raised at the store", 0, 0, 0, big, big, 0, 0, kOverflowAt + "00020052"},
      {"beyond double, negative", 0, 0, 0, big, -big, 0, 0, kOverflowAt + "00020052"},
  };
  ExpectSides(0x1332, std::begin(cases), std::end(cases));
}

TEST_F(FloatingPointTest, SideValuesWithEveryConditionMasked) {
  // The same kinds of input as the raising rows above. Masked, an overflow gives infinity and an
  // invalid operation gives the x87 default NaN, a quiet NaN with its sign bit set.
  const SideCase cases[] = {
      {"beyond double: +infinity", 0, 0, 0, 1e300, 1e300, 0, 0x7FF0000000000000u, ""},
      {"infinity times zero: the default NaN", 0, 0, 1, 0, kInf, 0, 0xFFF8000000000000u, ""},
      {"infinity minus infinity: the default NaN", kInf, 0, 0, 1, kInf, 0, 0xFFF8000000000000u, ""},
  };
  ExpectSides(0x133F, std::begin(cases), std::end(cases));
}

TEST_F(FloatingPointTest, EveryConditionMaskedGivesDefaultResults) {
  RaiseCatcher catcher(0x133F);
  double stored = kSentinel;
  EXPECT_EQ(Outcome([&] { CheckedStore(kTwoE308, stored, Site::kStoreP1x); }), "");
  EXPECT_EQ(Bits(stored), 0x7FF0000000000000u);

  RunVariables v;
  // The test counts on the other members starting at zero: the segment is then (0,0) to (1,0), and
  // an infinite px gives infinity times zero.
  v.Bx = 1;
  double side = kSentinel;
  EXPECT_EQ(Outcome([&] { ComputeSide(kInf, 0, v, side, Site::kComputeSide1, Site::kStoreSide1); }), "");
  char text[256];
  int length = FormatReal(WidenExactly(side), 3, 3, text);
  // The sign bit of the default NaN does not appear in the text.
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "Nan");
}

// With one mask bit cleared from the all-masked word, that condition alone
// raises, with its own class, at the operation that meets it.
TEST_F(FloatingPointTest, EachUnmaskedConditionRaisesItsOwnError) {
  struct Case {
    const char* name;
    std::uint16_t word;
    std::function<void(double&)> operation;
    std::string raised;
    std::uint64_t bits;  // what lands in the destination when nothing is raised
  };
  // The denormal rows capture this by reference, so it must outlive the table. With the segment
  // (0,0) to (1,0) the side is -py, hence 2 for a py of -2.
  RunVariables segment;
  segment.Bx = 1;
  // A word such as 0x133B is 0x133F less one mask bit, here zero divide (0x04). The expected texts
  // also fix the mapping to errors: a denormal operand reports EUnderflow, and an inexact result
  // reports EInvalidOp.
  const Case cases[] = {
      {"zero-divide: 1/0", 0x133B,
       [](double& d) { CheckedStore(CheckedDiv(X(1.0), X(0.0), Site::kComputeSide1), d, Site::kStoreSide1); },
       kZeroDivideAt + "00020051", 0},
      {"zero-divide: 1/2 is fine", 0x133B,
       [](double& d) { CheckedStore(CheckedDiv(X(1.0), X(2.0), Site::kComputeSide1), d, Site::kStoreSide1); }, "",
       0x3FE0000000000000u},
      {"zero-divide unmasked in the default word too", 0x1332,
       [](double& d) { CheckedStore(CheckedDiv(X(-1.0), X(0.0), Site::kComputeSide1), d, Site::kStoreSide1); },
       kZeroDivideAt + "00020051", 0},
      {"underflow: 1e-320 stored", 0x132F, [](double& d) { CheckedStore(kTenToMinus320, d, Site::kStoreP1x); },
       kUnderflowAt + "00020021", 0},
      {"underflow: 1e-400 stored as a zero", 0x132F,
       [](double& d) { CheckedStore(kTenToMinus400, d, Site::kStoreP1x); }, kUnderflowAt + "00020021", 0},
      {"underflow: 0.5 is fine", 0x132F, [](double& d) { CheckedStore(X(0.5), d, Site::kStoreP1x); }, "",
       0x3FE0000000000000u},
      {"underflow: an exact zero is fine", 0x132F, [](double& d) { CheckedStore(X(0.0), d, Site::kStoreP1x); }, "", 0},
      {"denormal operand: a subnormal double enters a side value", 0x133D,
       [&](double& d) { ComputeSide(0, 1e-320, segment, d, Site::kComputeSide1, Site::kStoreSide1); },
       kUnderflowAt + "00020051", 0},
      {"denormal operand: normal operands are fine", 0x133D,
       [&](double& d) { ComputeSide(0, -2, segment, d, Site::kComputeSide1, Site::kStoreSide1); }, "",
       0x4000000000000000u},
      {"precision: 0.1 stored", 0x131F,
       [](double& d) { CheckedStore(Bits80(0x3FFB, 0xCCCCCCCCCCCCCCCD), d, Site::kStoreP1x); }, kInvalidAt + "00020021",
       0},
      {"precision: 0.5 stored", 0x131F, [](double& d) { CheckedStore(X(0.5), d, Site::kStoreP1x); }, "",
       0x3FE0000000000000u},
      {"precision: an inexact quotient", 0x131F,
       [](double& d) { CheckedStore(CheckedDiv(X(1.0), X(3.0), Site::kComputeSide1), d, Site::kStoreSide1); },
       kInvalidAt + "00020051", 0},
      // Unmasked, underflow is met by a tiny result even when it is exact; from
      // the default word with the override's one change.
      {"underflow unmasked: the exact product 2^-8192 x 2^-8192", 0x1322,
       [](double& d) {
         // The product 2^-16384 is below the smallest normal extended value, 2^-16382, but is
         // still held exactly as a subnormal. While underflow is masked, such an exact result does
         // not count as one.
         CheckedStore(
             CheckedMul(Bits80(0x1FFF, 0x8000000000000000), Bits80(0x1FFF, 0x8000000000000000), Site::kComputeSide1), d,
             Site::kStoreSide1);
       },
       kUnderflowAt + "00020051", 0},
      {"underflow unmasked: the store of exactly 2^-1074", 0x1322,
       [](double& d) { CheckedStore(Bits80(0x3BCD, 0x8000000000000000), d, Site::kStoreP1x); },
       kUnderflowAt + "00020021", 0},
      // The denormal mask alone changed: neither has a denormal operand.
      {"denormal unmasked: the exact product 2^-8192 x 2^-8192", 0x1330,
       [](double& d) {
         // Both factors are normal and only the result is subnormal. The store then rounds
         // 2^-16384 to +0 quietly, because underflow is masked in 0x1330.
         CheckedStore(
             CheckedMul(Bits80(0x1FFF, 0x8000000000000000), Bits80(0x1FFF, 0x8000000000000000), Site::kComputeSide1), d,
             Site::kStoreSide1);
       },
       "", 0},
      {"denormal unmasked: the store of exactly 2^-1074", 0x1330,
       [](double& d) { CheckedStore(Bits80(0x3BCD, 0x8000000000000000), d, Site::kStoreP1x); }, "", 1},
      {"overflow only: 1e-320 stored quietly", 0x1337,
       [](double& d) { CheckedStore(kTenToMinus320, d, Site::kStoreP1x); }, "", 0x00000000000007E8u},
      {"invalid only: 2e308 stored as infinity", 0x133E, [](double& d) { CheckedStore(kTwoE308, d, Site::kStoreP1x); },
       "", 0x7FF0000000000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, since each row has its own word.
    RaiseCatcher catcher(c.word);
    double destination = kSentinel;
    EXPECT_EQ(Outcome([&] { c.operation(destination); }), c.raised);
    // In the raising rows the bits column is a filler, and the destination must still hold the
    // sentinel.
    EXPECT_EQ(Bits(destination), c.raised.empty() ? c.bits : Bits(kSentinel));
  }
}

// A condition surfaces at the operation that met it, not at a later one,
// also when the later ones would raise as well.
TEST_F(FloatingPointTest, ConditionSurfacesAtItsOwnOperation) {
  RaiseCatcher catcher(0x1332);
  Extended first = kPositiveZero;
  EXPECT_EQ(Outcome([&] {
              // The sites in this test are labels: neighbouring operations get different ones so
              // that the digits name the operation that raised.
              first = CheckedMul(X(3.0), X(4.0), Site::kReadAx);
              // The expected error comes from here. An x87 exception left pending surfaces at a
              // later floating-point instruction, so a late check would report one of the
              // following sites instead.
              Extended second = CheckedMul(kTenTo4000, kTenTo4000, Site::kReadAy);
              Extended third = CheckedMul(second, kTenTo4000, Site::kReadBx);
              Extended fourth = CheckedDiv(third, X(0.0), Site::kReadBy);
              first = CheckedMul(fourth, X(2.0), Site::kReadP1x);
            }),
            kOverflowAt + "00020032");
  // 12 is 1.5 times 2^3, hence the exponent 0x4002. It shows that the first product was kept and
  // the last assignment was never reached.
  EXPECT_EQ(Hex(first), "4002:C000000000000000");

  Extended inf = X(kInf);
  EXPECT_EQ(Outcome([&] {
              Extended a = CheckedSub(X(5.0), X(2.0), Site::kComputeSide1);
              // Infinity minus infinity is invalid and must be reported here, with 61. The product
              // below is invalid too, but under another site.
              Extended b = CheckedSub(inf, inf, Site::kComputeSide2);
              Extended c = CheckedMul(inf, X(0.0), Site::kStoreSide1);
              double sink = 0;
              CheckedStore(CheckedAdd(CheckedAdd(a, b, Site::kStoreSide2), c, Site::kStoreSide2), sink,
                           Site::kStoreSide2);
            }),
            kInvalidAt + "00020061");

  // Three destinations separate the cases: the store before the failure is kept as 1.5, the
  // failing one writes nothing, and the one after it is not reached, although 3e308 would overflow
  // as well.
  double stored[3] = {kSentinel, kSentinel, kSentinel};
  EXPECT_EQ(Outcome([&] {
              CheckedStore(X(1.5), stored[0], Site::kStoreAx);
              CheckedStore(kTwoE308, stored[1], Site::kStoreAy);
              CheckedStore(kThreeE308, stored[2], Site::kStoreBx);
            }),
            kOverflowAt + "00020042");
  EXPECT_EQ(Bits(stored[0]), 0x3FF8000000000000u);
  EXPECT_EQ(Bits(stored[1]), Bits(kSentinel));
  EXPECT_EQ(Bits(stored[2]), Bits(kSentinel));
}

}  // namespace
}  // namespace pointside::testing
