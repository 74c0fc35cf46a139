// Reading real numbers from text and writing them as text.
//
// The conversions are fixed procedures, not correctly rounded ones, so most
// expectations below are exact extended bit patterns or exact byte strings.
// Several of them are deliberately values that a correctly rounded
// conversion would get differently; those are marked where they appear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "errors/classes.h"
#include "float/checked.h"
#include "float/sites.h"
#include "support/test_support.h"
#include "textio/iocode.h"
#include "textio/realtext.h"
#include "textio/sysfile.h"
#include "textio/textfile.h"

namespace pointside {
namespace {

using namespace std::string_literals;
using testing::Bits80;
using testing::ExpectRaise;
using testing::Hex;
using testing::RaiseCatcher;
using testing::Raised;
using testing::ScratchDir;
using testing::X;

ParseResult Parse(std::string_view token, Site site = Site::kNone) {
  return ParseReal(reinterpret_cast<const unsigned char*>(token.data()), static_cast<int>(token.size()), site);
}

// `head` followed by `count` copies of `fill`.
std::string Repeat(std::string head, char fill, std::size_t count) { return head.append(count, fill); }

std::string HexOf(const Extended& x) { return Hex(x); }
std::string HexOf(double d) { return Hex(X(d)); }

std::string Format(Extended v, std::int32_t width, std::int32_t decimals, Site site = Site::kNone) {
  char text[kMaxFormattedLength + 1];
  int length = FormatReal(v, width, decimals, text, site);
  return std::string(text, static_cast<std::size_t>(length));
}

std::string_view MessageOf(const Exception* error) {
  return std::string_view(error->message_text, error->message_length);
}

// What a raised floating-point condition must look like: its class, its
// message and the failing point it was raised at.
void ExpectCondition(const Raised& raised, const ClassInfo& cls, std::string_view message, Site site) {
  ASSERT_NE(raised.error, nullptr);
  EXPECT_TRUE(raised.error->InheritsFrom(cls)) << raised.error->ClassName();
  EXPECT_STREQ(raised.error->ClassName(), cls.name);
  EXPECT_EQ(MessageOf(raised.error), message);
  EXPECT_FALSE(raised.address.is_code_address);
  EXPECT_EQ(raised.address.value, static_cast<std::uintptr_t>(site));
}

// ---------------------------------------------------------------------------
// ParseReal

struct TokenCase {
  std::string token;
  bool accepted;
  double value;  // widened exactly and compared bit for bit, so the sign of a zero counts
};

TEST(ParseReal, ReadingTable) {
  RaiseCatcher catcher;
  const TokenCase cases[] = {
      {"5", true, 5.0},
      {"+5", true, 5.0},
      {"5.", true, 5.0},
      {"5.0", true, 5.0},
      {"05", true, 5.0},
      {"5e0", true, 5.0},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {".", true, 0.0},
      {"+.", true, 0.0},
      {"e5", true, 0.0},
      {"E+05", true, 0.0},
      {".e1", true, 0.0},
      {"-.", true, -0.0},
      {"-0", true, -0.0},
      {"-e5", true, -0.0},
      {"-0e999", true, -0.0},
      {"1e5", true, 100000.0},
      {"1E+05", true, 100000.0},
      {"100000E00", true, 100000.0},
      {"10000000e-2", true, 100000.0},
      {"0.1E6", true, 100000.0},
      // Rejected tokens give the digits gathered when the offending byte
      // came, as one integer with no scale and no sign.
      {"+", false, 0.0},
      {"-", false, 0.0},
      {"E", false, 0.0},
      {"1e", false, 1.0},
      {"1e+", false, 1.0},
      {"1E-", false, 1.0},
      {"1.2.3", false, 12.0},
      {"1e5.0", false, 1.0},
      {"1e5e5", false, 1.0},
      {"1,5", false, 1.0},
      {"1,2,3,4", false, 1.0},
      {"--5", false, 0.0},
      {"+-5", false, 0.0},
      {"5-", false, 5.0},
      {"5+", false, 5.0},
      {"$10", false, 0.0},
      {"0x10", false, 0.0},
      {"1d5", false, 1.0},
      {"INF", false, 0.0},
      {"NaN", false, 0.0},
      {"12x", false, 12.0},
      {"-7q", false, 7.0},
      {"-12.5x", false, 125.0},
      {"1e-5x", false, 1.0},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE("token '" + c.token + "'");
    IoErrorCode = 0;
    ParseResult result = Parse(c.token);
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_EQ(HexOf(result.value), HexOf(c.value));
    EXPECT_EQ(IoErrorCode, 0);  // parsing alone stores no code
  }
}

TEST(ParseReal, BytesFrom0x80UpAreNeverPartOfANumber) {
  RaiseCatcher catcher;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const std::string b(1, static_cast<char>(byte));
    for (const auto& [token, partial] :
         {std::pair{b, 0.0}, std::pair{"7" + b, 7.0}, std::pair{"7" + b + "1", 7.0}, std::pair{"1e5" + b, 1.0}}) {
      ParseResult result = Parse(token);
      EXPECT_FALSE(result.accepted);
      EXPECT_EQ(HexOf(result.value), HexOf(partial));
    }
  }
}

struct BitsCase {
  std::string token;
  const char* bits;  // exponent field : significand
};

TEST(ParseReal, WorkedValues) {
  RaiseCatcher catcher;
  const std::string digits30 = "123456789012345678901234567890";
  const BitsCase cases[] = {
      {"0.1", "3FFB:CCCCCCCCCCCCCCCD"},
      {"1e126", "41A1:BD176620A501FC00"},
      // Not the nearest value: 10 x 10^29 x 10^96 takes two rounded products,
      // and a correctly rounded reader would give the same bits as '1e126'.
      {"10e125", "41A1:BD176620A501FBFF"},
      // One unit below the nearest value (C77487FB61B9F077): the digit steps
      // round from the 20th digit on.
      {digits30, "405F:C77487FB61B9F076"},
      // 2^64 - 1 is still exact; 2^64 + 1 is a tie that goes to the even 2^64.
      {"18446744073709551615", "403E:FFFFFFFFFFFFFFFF"},
      {"18446744073709551617", "403F:8000000000000000"},
      // Scales from 5120 up are infinite and from -5120 down zero, whatever
      // the digits; zero times any lesser power stays zero.
      {"1e5120", "7FFF:8000000000000000"},
      {"0e5120", "7FFF:8000000000000000"},
      {"-1e6000", "FFFF:8000000000000000"},
      {"0.0e5120", "0000:0000000000000000"},
      {"1e-5120", "0000:0000000000000000"},
      {"-1e-5120", "8000:0000000000000000"},
      // Exponent digit runs far beyond 32 bits.
      {"1e99999999999999999999", "7FFF:8000000000000000"},
      {"0e99999999999999999999", "7FFF:8000000000000000"},
      {"-1e+99999999999999999999", "FFFF:8000000000000000"},
      {"1e-99999999999999999", "0000:0000000000000000"},
      {"-1e-99999999999999999", "8000:0000000000000000"},
      {Repeat("1e", '9', 62), "7FFF:8000000000000000"},
      {Repeat("1e-", '9', 61), "0000:0000000000000000"},
      // Exponents up to 2^31 - 64 combined with up to 63 fraction digits.
      {"1e2147483584", "7FFF:8000000000000000"},
      {"-1e-2147483584", "8000:0000000000000000"},
      {Repeat(".", '1', 50) + "e-2147483584", "0000:0000000000000000"},
      {Repeat("1.", '0', 50) + "e2147483584", "7FFF:8000000000000000"},
      // Every one of up to 63 fraction digits counts, zeros included.
      {Repeat(".", '0', 59) + "1e60", "3FFF:8000000000000000"},
      {Repeat("-", '0', 62) + "3", "C000:C000000000000000"},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE("token '" + c.token + "'");
    ParseResult result = Parse(c.token);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(HexOf(result.value), c.bits);
  }
}

TEST(ParseReal, StoredInADoubleTheExtendedValueIsRoundedOnceMore) {
  // '1e126' lands one unit above the double nearest to 10^126, because the
  // extended value is rounded again by the store; '10e125', one unit lower
  // in extended, lands on the nearest double.
  RaiseCatcher catcher;
  const std::pair<const char*, std::uint64_t> cases[] = {{"1e126", 0x5A17A2ECC414A040}, {"10e125", 0x5A17A2ECC414A03F}};
  for (const auto& [token, expected] : cases) {
    SCOPED_TRACE(token);
    double stored = 0;
    CheckedStore(Parse(token).value, stored, Site::kStoreAx);
    std::uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    EXPECT_EQ(bits, expected);
  }
}

TEST(ParseReal, BeyondTheExtendedRangeRaisesOverflow) {
  RaiseCatcher catcher;
  for (const char* token : {"1e5000", "-1e5000", "1e4933", "12e4931", "0.0000000000000000000012e4953"}) {
    SCOPED_TRACE(token);
    Raised raised = ExpectRaise([&] { Parse(token, Site::kReadP1y); });
    ExpectCondition(raised, classes::EOverflow, "Floating point overflow", Site::kReadP1y);
  }
}

TEST(ParseReal, LargeAndSmallValuesInsideTheExtendedRange) {
  RaiseCatcher catcher;
  struct Case {
    const char* token;
    int exponent_field;  // of the binary power just below the value
  };
  // 10^4932 is about 2^16383.4, 1.1e4932 about 2^16383.3 (the largest
  // extended value is about 1.19e4932); 10^400 about 2^1328.8; 10^-400 about
  // 2^-1328.8; 10^-4940 lies below the normal range and becomes denormal.
  const Case cases[] = {
      {"1e4932", 0x7FFE}, {"11e4931", 0x7FFE}, {"1e400", 0x452F}, {"1e-400", 0x3ACE}, {"1e-4940", 0x0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    ParseResult result = Parse(c.token);
    EXPECT_TRUE(result.accepted);
    Extended bits = result.value;
    EXPECT_EQ(bits.ExponentField(), c.exponent_field) << Hex(bits);
    EXPECT_NE(bits.significand, 0u);
    EXPECT_FALSE(bits.Negative());
  }
}

// ---------------------------------------------------------------------------
// ReadReal over files

// An input file with the given bytes, open for reading.
class InputFile {
 public:
  explicit InputFile(const std::string& bytes) {
    dir_.Write("numbers.sol", bytes);
    OpenForReading(file, dir_.File("numbers.sol").c_str());
  }
  ~InputFile() {
    if (file.state == FileState::kInput) CloseFile(file);
  }
  TTextFile file;

 private:
  ScratchDir dir_;
};

struct ReadStep {
  ReadStep(double v, std::int32_t c) : value(X(v)), code(c) {}
  ReadStep(Extended v, std::int32_t c) : value(v), code(c) {}
  Extended value;     // compared bit for bit
  std::int32_t code;  // IoErrorCode after the read
};

void ExpectReads(TTextFile& file, const std::vector<ReadStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    Extended value = ReadReal(file, Site::kReadAx);
    EXPECT_EQ(HexOf(value), HexOf(steps[i].value));
    EXPECT_EQ(IoErrorCode, steps[i].code);
  }
}

struct FileCase {
  const char* name;
  std::string bytes;
  std::vector<ReadStep> reads;
};

TEST(ReadReal, Files) {
  const std::string leading_63_zeros(63, '0');
  const FileCase cases[] = {
      {"blanks of every kind separate", "1\r\n2\t3   4"s, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 0}}},
      {"control bytes and NUL are blanks",
       "\x00 1\x01\x1F"
       "2\x0B\x0C"
       "3\x00"s,
       {{1, 0}, {2, 0}, {3, 0}, {0, 0}}},
      {"a comma is no separator", "1,5 2"s, {{1, 106}, {2, 106}}},
      {"0x7F is no blank", "4\x7F 5"s, {{4, 106}, {5, 106}}},
      {"ctrl-z ends the file",
       "12\x1A"
       "34"s,
       {{12, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"ctrl-z right behind blanks",
       "  \x1A"
       "7"s,
       {{0, 0}, {0, 0}}},
      {"empty file", ""s, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"only blanks", " \r\n\t "s, {{0, 0}, {0, 0}}},
      {"a number ends at the end of the file", "-7"s, {{-7, 0}, {0, 0}}},
      {"negative zero is read as such", "-0 -.e3"s, {{-0.0, 0}, {-0.0, 0}}},
      {"a rejected token leaves 106 pending", "12x 3 4 5"s, {{12, 106}, {3, 106}, {4, 106}, {5, 106}}},
      // 70 digits are two tokens of 64 and 6: the cut falls right behind the 7.
      {"70 digits", leading_63_zeros + "7" + "123456", {{7, 0}, {123456, 0}, {0, 0}}},
      // The byte behind a 64-byte token stays unread, whatever it is.
      {"64 bytes then a sign", leading_63_zeros + "9" + "-2 x", {{9, 0}, {-2, 0}, {0, 106}}},
      {"64 bytes then a blank", leading_63_zeros + "9" + " 5", {{9, 0}, {5, 0}, {0, 0}}},
      {"64 bytes then ctrl-z",
       leading_63_zeros + "9" +
           "\x1A"
           "5",
       {{9, 0}, {0, 0}}},
      {"64 bytes of a rejected token", leading_63_zeros + "x" + "5", {{0, 106}, {5, 106}}},
      // The 128-byte buffer is refilled inside the token and the blank behind
      // it is given back across the refill.
      {"token across a refill", std::string(127, ' ') + "12 34", {{12, 0}, {34, 0}, {0, 0}}},
      {"blank given back across a refill", std::string(126, ' ') + "12 34", {{12, 0}, {34, 0}, {0, 0}}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    RaiseCatcher catcher;
    InputFile input(c.bytes);
    ASSERT_EQ(IoErrorCode, 0);
    ExpectReads(input.file, c.reads);
  }
}

TEST(ReadReal, TheBlankBehindATokenIsLeftForSkipLine) {
  // The LF behind the fourth number ends that line, so skipping the line
  // leaves the next one whole.
  RaiseCatcher catcher;
  InputFile input("1 2 3 4\n5 6\n7");
  ExpectReads(input.file, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  SkipLine(input.file);
  ExpectReads(input.file, {{5, 0}, {6, 0}});
  SkipLine(input.file);
  ExpectReads(input.file, {{7, 0}, {0, 0}});
}

TEST(ReadReal, SeventyDigitsGiveTheValuesOfTheFirst64AndTheLast6) {
  RaiseCatcher catcher;
  std::string digits;
  for (int i = 0; i < 7; ++i) digits += "1234567890";
  InputFile input(digits + "\r\n");
  const Extended first = Parse(digits.substr(0, 64)).value;
  ExpectReads(input.file, {{first, 0}, {567890, 0}, {0, 0}});
}

TEST(ReadReal, OverflowRaisesAndStoresNoCode) {
  RaiseCatcher catcher;
  InputFile input("1e5000 2");
  Raised raised = ExpectRaise([&] { ReadReal(input.file, Site::kReadBx); });
  ExpectCondition(raised, classes::EOverflow, "Floating point overflow", Site::kReadBx);
  EXPECT_EQ(IoErrorCode, 0);
}

TEST(ReadReal, FileNotOpenForInputGivesZeroAnd104) {
  RaiseCatcher catcher;
  TTextFile never_opened;
  EXPECT_EQ(HexOf(ReadReal(never_opened)), HexOf(0.0));
  EXPECT_EQ(IoErrorCode, 104);
}

// A system whose reads follow a script: each request takes the next step
// (bytes, or an error number); past the script every read gives 0 bytes.
struct ReadScriptStep {
  std::string bytes;
  std::int32_t error;
};
std::vector<ReadScriptStep> g_script;
std::size_t g_next_step = 0;
int g_read_requests = 0;

std::int32_t ScriptOpen(const char*, Handle* handle) {
  *handle = 3;
  return 0;
}
std::int32_t ScriptCreate(const char*, Handle*) { return kErrorAccessDenied; }
std::int32_t ScriptRead(Handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  ++g_read_requests;
  *bytes_read = 0;
  if (g_next_step == g_script.size()) return 0;
  const ReadScriptStep& step = g_script[g_next_step++];
  if (step.error != 0) return step.error;
  std::uint32_t count = static_cast<std::uint32_t>(step.bytes.size());
  if (count > size) count = size;
  std::memcpy(buffer, step.bytes.data(), count);
  *bytes_read = count;
  return 0;
}
std::int32_t ScriptWrite(Handle, const void*, std::uint32_t) { return 0; }
std::int32_t ScriptClose(Handle) { return 0; }
FileType ScriptFileType(Handle) { return FileType::kDisk; }
Handle ScriptStandardHandle(int which) { return which; }

const SysFileOps kScriptedOps{&ScriptOpen,  &ScriptCreate,   &ScriptRead,          &ScriptWrite,
                              &ScriptClose, &ScriptFileType, &ScriptStandardHandle};

class ScriptedFile {
 public:
  explicit ScriptedFile(std::vector<ReadScriptStep> script) : previous_(SetFileOps(&kScriptedOps)) {
    g_script = std::move(script);
    g_next_step = 0;
    g_read_requests = 0;
    OpenForReading(file, "scripted.sol");
  }
  ~ScriptedFile() { SetFileOps(previous_); }
  TTextFile file;

 private:
  const SysFileOps* previous_;
};

TEST(ReadReal, TokenSplitBetweenTwoReadRequests) {
  RaiseCatcher catcher;
  ScriptedFile input({{"  1", 0}, {"2 3", 0}});
  ExpectReads(input.file, {{12, 0}, {3, 0}, {0, 0}, {0, 0}});
  // Once the end was seen no further request is made.
  EXPECT_EQ(g_read_requests, 3);
}

TEST(ReadReal, ReadFailureInsideATokenKeepsTheBytesCollected) {
  RaiseCatcher catcher;
  ScriptedFile input({{" 12", 0}, {"", kErrorAccessDenied}, {"", 0}});
  // The failure ends the token, which is a number; the code is the system's.
  ExpectReads(input.file, {{12, kErrorAccessDenied}, {0, kErrorAccessDenied}});
}

TEST(ReadReal, ReadFailureBeforeAnyByteGivesZero) {
  RaiseCatcher catcher;
  ScriptedFile input({{"", kErrorAccessDenied}, {"8", 0}});
  // The buffer stays empty after a failure, so the next read asks again.
  ExpectReads(input.file, {{0, kErrorAccessDenied}, {8, kErrorAccessDenied}});
}

// A rejected token stores 106 even over a code an earlier read left pending:
// the latest failure is the one the check reports.
TEST(ReadReal, RejectedTokenReplacesACodeLeftByAnEarlierRead) {
  RaiseCatcher catcher;
  ScriptedFile input({{"", 30}, {" x7 ", 0}});
  ExpectReads(input.file, {{0, 30}, {0, 106}});
}

// ---------------------------------------------------------------------------
// FindDecimalExponent and MakeDigits

TEST(FindDecimalExponent, ExactResults) {
  RaiseCatcher catcher;
  struct Case {
    Extended a, y;
    std::int32_t k;
  };
  const Case cases[] = {
      {X(0.0), X(0.0), 0},
      {X(1.0), X(1.0), 0},
      {X(12.0), X(12.0), 0},  // from 10 up to 16 nothing is scaled
      {X(15.75), X(15.75), 0},
      {X(16.0), Bits80(0x3FFF, 0xCCCCCCCCCCCCCCCD), 1},  // one division by 10: 1.6 rounded to nearest
      {X(0.5), X(5.0), -1},                              // the estimate rounds down for negative powers too
      {X(0.0625), X(6.25), -2},
      {X(1000.0), X(10.0), 2},  // the estimate of the power falls one short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HexOf(c.a));
    DecimalExponent result = FindDecimalExponent(c.a);
    EXPECT_EQ(HexOf(result.y), HexOf(c.y));
    EXPECT_EQ(result.k, c.k);
  }
}

// a < b for two positive normal values: their bits order them.
bool PositiveBelow(const Extended& a, const Extended& b) {
  return a.ExponentField() != b.ExponentField() ? a.ExponentField() < b.ExponentField() : a.significand < b.significand;
}

TEST(FindDecimalExponent, SomeValuesEndAboveTen) {
  RaiseCatcher catcher;
  const double below_2_120 = std::nextafter(std::ldexp(1.0, 120), 0.0);
  struct Case {
    const char* name;
    Extended a;
    std::int32_t k;
    double y_low, y_high;  // y lies in [y_low, y_high)
  };
  const Case cases[] = {
      {"1e36", WidenExactly(1e36), 35, 10, 16},
      {"1.2e36", WidenExactly(1.2e36), 35, 10, 16},
      {"largest double below 2^120", WidenExactly(below_2_120), 35, 10, 16},
      {"2^120", WidenExactly(std::ldexp(1.0, 120)), 36, 1, 10},
      {"0.001", WidenExactly(0.001), -4, 10, 16},
      // Two passes: the first estimate leaves y at about 18.
      {"largest double", WidenExactly(std::numeric_limits<double>::max()), 308, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecimalExponent result = FindDecimalExponent(c.a);
    EXPECT_EQ(result.k, c.k);
    EXPECT_FALSE(PositiveBelow(result.y, X(c.y_low))) << HexOf(result.y);
    EXPECT_TRUE(PositiveBelow(result.y, X(c.y_high))) << HexOf(result.y);
  }
}

TEST(MakeDigits, CarryTiesAndTheOneDigitLookedAt) {
  RaiseCatcher catcher;
  const Extended one_plus_1 = X(1.0 + std::ldexp(1.0, -18));      // x 10^17 ends in ...562.5
  const Extended one_plus_3 = X(1.0 + 3 * std::ldexp(1.0, -18));  // x 10^17 ends in ...687.5
  struct Case {
    const char* name;
    Extended y;
    int n;
    char carry;
    std::string digits;  // D[1] .. D[n]
  };
  const Case cases[] = {
      {"y from 10 up carries at once", X(12.0), 3, '1', "200"},
      {"y from 10 up, all 18 digits", X(15.75), 18, '1', "575000000000000000"},
      {"rounding carries through D[1]", Bits80(0x4002, 0x9FFE5C91D14E3BCD), 4, '1', "0000"},  // 9.9996
      {"rounding carries part way", Bits80(0x3FFF, 0xA65604189374BC6A), 3, '0', "130"},       // 1.2995
      {"zero", X(0.0), 5, '0', "00000"},
      // The 18-digit integer is rounded with ties to even, down and up.
      {"tie to even, down", one_plus_1, 18, '0', "100000381469726562"},
      {"tie to even, up", one_plus_3, 18, '0', "100001144409179688"},
      {"no decimal rounding past 18 digits", one_plus_1, 21, '0', "100000381469726562000"},
      {"digit 17 rounded half up", one_plus_1, 16, '0', "1000003814697266"},
      // Only D[n + 1] is looked at, after the 18-digit rounding: a value just
      // below a decimal tie goes up when its 18 digits reach the tie.  A
      // correctly rounded conversion gives 5 and 0005 here.
      {"just below 5.5", Bits80(0x4001, 0xAFFFFFFFFFFFFFFF), 1, '0', "6"},
      {"double nearest 0.0055", WidenExactly(0.0055), 4, '0', "0006"},
      {"D[n+1] below 5 with nines behind", Bits80(0x3FFF, 0xBFFFFFFFFFFFFC66), 1, '0', "1"},  // 1.4999999999999999
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DigitString out;
    std::memset(&out, '#', sizeof out);
    MakeDigits(c.y, c.n, out);
    EXPECT_EQ(out.carry, c.carry);
    EXPECT_EQ(std::string(out.digits + 1, static_cast<std::size_t>(c.n)), c.digits);
  }
}

// ---------------------------------------------------------------------------
// FormatReal

struct FormatCase {
  const char* name;
  Extended value;
  std::int32_t width;
  std::int32_t decimals;
  std::string text;
};

void ExpectFormats(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.value, c.width, c.decimals), c.text);
  }
}

TEST(FormatReal, ResultFileFields) {
  RaiseCatcher catcher;
  const double two_120 = std::ldexp(1.0, 120);
  const double below_2_120 = std::nextafter(two_120, 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  auto field = [](const char* name, double value, std::string text) {
    return FormatCase{name, WidenExactly(value), 3, 3, std::move(text)};
  };
  ExpectFormats({
      field("0", 0.0, "0.000"),
      field("-0", -0.0, "-0.000"),
      field("0.0625", 0.0625, "0.063"),
      field("-0.0625", -0.0625, "-0.063"),
      field("0.0005", 0.0005, "0.001"),
      // The double lies below 0.0055; correct rounding would give 0.005.
      field("0.0055", 0.0055, "0.006"),
      field("0.0015", 0.0015, "0.002"),
      field("0.0025", 0.0025, "0.003"),
      field("-0.0004", -0.0004, "-0.000"),
      field("-1e-30", -1e-30, "-0.000"),
      field("1/3", 1.0 / 3.0, "0.333"),
      field("2/3", 2.0 / 3.0, "0.667"),
      field("1.0005", 1.0005, "1.000"),
      field("2.0005", 2.0005, "2.001"),
      field("9.9995", 9.9995, "9.999"),
      field("9.9996", 9.9996, "10.000"),
      field("1234.5", 1234.5, "1234.500"),
      field("123456789012.3456", 123456789012.3456, "123456789012.346"),
      field("1e20", 1e20, "100000000000000000000.000"),
      // Only 18 significant digits, then zeros: the double is
      // 99999999999999991611392 and 10^36 + 42420637374017961984.
      field("1e23", 1e23, "99999999999999991600000.000"),
      field("1e36", 1e36, "1000000000000000042000000000000000000.000"),
      field("largest double below 2^120", below_2_120, "1329227995784915725000000000000000000.000"),
      field("2^120", two_120, " 1.3E+0036"),
      field("-1.5e37", -1.5e37, "-1.5E+0037"),
      field("1.29e38", 1.29e38, " 1.3E+0038"),
      field("1e300", 1e300, " 1.0E+0300"),
      field("largest double", std::numeric_limits<double>::max(), " 1.8E+0308"),
      field("-largest double", -std::numeric_limits<double>::max(), "-1.8E+0308"),
      field("+inf", inf, "+Inf"),
      field("-inf", -inf, "-Inf"),
      field("quiet NaN", std::numeric_limits<double>::quiet_NaN(), "Nan"),
      field("negative NaN", -std::numeric_limits<double>::quiet_NaN(), "Nan"),
      field("signalling NaN", std::numeric_limits<double>::signaling_NaN(), "Nan"),
      field("smallest subnormal", std::numeric_limits<double>::denorm_min(), "0.000"),
      field("-smallest subnormal", -std::numeric_limits<double>::denorm_min(), "-0.000"),
  });
}

TEST(FormatReal, OtherWidthsAndDecimals) {
  RaiseCatcher catcher;
  const double third = 1.0 / 3.0;
  const std::string third_216 = Repeat("0.33333333333333331", '0', 199);
  ExpectFormats({
      // No decimals: cut to a whole number half up, and no point.
      {"0.5 no decimals", WidenExactly(0.5), 0, 0, "1"},
      {"1.5 no decimals", WidenExactly(1.5), 0, 0, "2"},
      {"2.5 no decimals", WidenExactly(2.5), 0, 0, "3"},
      {"-2.5 no decimals", WidenExactly(-2.5), 0, 0, "-3"},
      {"12.5 no decimals", WidenExactly(12.5), 3, 0, " 13"},
      {"-0.5 no decimals", WidenExactly(-0.5), 3, 0, " -1"},
      {"0.49999999999999994 no decimals", WidenExactly(0.49999999999999994), 3, 0, "  0"},
      // Just below one half in extended, the 18 digits reach the tie and the
      // value goes up, where correct rounding gives 0.
      {"extended just below 0.5", Bits80(0x3FFD, 0xFFFFFFFFFFFFFFFF), 0, 0, "1"},
      {"5 width 8", WidenExactly(5.0), 8, 0, "       5"},
      {"3.14159 width 10", WidenExactly(3.14159), 10, 2, "      3.14"},
      {"0.0625 width 6", WidenExactly(0.0625), 6, 3, " 0.063"},
      // Digits down to the 17th place behind the point, then zeros; correct
      // rounding would show 0.33333333333333331483 and ...1234567890.
      {"1/3 with 20 decimals", WidenExactly(third), 3, 20, "0.33333333333333331000"},
      {"123456789.123456789 with 10 decimals", WidenExactly(123456789.123456789), 3, 10, "123456789.1234567910"},
      {"1/3 with 300 decimals", WidenExactly(third), 3, 300, third_216},
      {"1/3 with 216 decimals", WidenExactly(third), 3, 216, third_216},
      {"1/3 with 217 decimals and width 255", WidenExactly(third), 255, 217, std::string(37, ' ') + third_216},
      // The text itself never exceeds 255 bytes; WriteField adds the rest.
      {"1.5 width 300", WidenExactly(1.5), 300, 3, std::string(250, ' ') + "1.500"},
      {"-1.5 width -5", WidenExactly(-1.5), -5, 3, "-1.500"},
      {"12.5 width -5, 1 decimal", WidenExactly(12.5), -5, 1, "12.5"},
      // Negative decimals: the scientific form for every value.
      {"1/3 width 20", WidenExactly(third), 20, -1, " 3.33333333333E-0001"},
      {"0.001 width 3", WidenExactly(0.001), 3, -1, " 1.0E-0003"},
      {"zero", WidenExactly(0.0), 3, -1, " 0.0E+0000"},
      {"negative zero", WidenExactly(-0.0), 3, -1, "-0.0E+0000"},
      {"1.5e40 width 12", WidenExactly(1.5e40), 12, -1, " 1.500E+0040"},
      {"1.5e40 width 30", WidenExactly(1.5e40), 30, -1, "     1.50000000000000011E+0040"},
      {"-1.5 width 10", WidenExactly(-1.5), 10, -7, "-1.5E+0000"},
      {"9.96 width 10 carries into the exponent", WidenExactly(9.96), 10, -1, " 1.0E+0001"},
      // The shortest mantissa also for the most negative widths, which must
      // not wrap around when the digit count is worked out from them.
      {"1.0 at the most negative width", WidenExactly(1.0), std::numeric_limits<std::int32_t>::min(), -1, " 1.0E+0000"},
      {"1e300 at the most negative width plus 7", WidenExactly(1e300), std::numeric_limits<std::int32_t>::min() + 7, 3,
       " 1.0E+0300"},
      {"+inf width 10", WidenExactly(std::numeric_limits<double>::infinity()), 10, 3, "      +Inf"},
      {"-inf width -1", WidenExactly(-std::numeric_limits<double>::infinity()), -1, 3, "-Inf"},
      {"NaN width 5", WidenExactly(std::numeric_limits<double>::quiet_NaN()), 5, -1, "  Nan"},
  });
}

TEST(FormatReal, ExtremeExtendedValuesHaveATextAndRaiseNothing) {
  RaiseCatcher catcher;
  const Extended largest = Bits80(0x7FFE, 0xFFFFFFFFFFFFFFFF);
  const Extended smallest_normal = Bits80(0x0001, 0x8000000000000000);
  const Extended smallest_denormal = Bits80(0x0000, 0x0000000000000001);
  ExpectFormats({
      {"largest extended", largest, 3, 3, " 1.2E+4932"},
      {"largest extended, scientific", largest, 10, -1, " 1.2E+4932"},
      {"smallest normal extended", smallest_normal, 10, -1, " 3.4E-4932"},
      {"smallest denormal extended", smallest_denormal, 10, -1, " 3.6E-4951"},
      {"smallest denormal extended, fixed", smallest_denormal, 3, 3, "0.000"},
      {"smallest subnormal double", WidenExactly(std::numeric_limits<double>::denorm_min()), 10, -1, " 4.9E-0324"},
  });
}

// Encodings the unit refuses as operands are written as a NaN: the
// pseudo-infinity (exponent all ones, integer bit clear, fraction zero) must
// not pass for an infinity because its fraction is zero, nor the others for
// numbers.
TEST(FormatReal, EncodingsTheUnitRefusesAreWrittenAsNan) {
  RaiseCatcher catcher;
  ExpectFormats({
      {"pseudo-infinity", Bits80(0x7FFF, 0), 3, 3, "Nan"},
      {"negative pseudo-infinity", Bits80(0xFFFF, 0), 3, 3, "Nan"},
      {"pseudo-infinity width 6, scientific", Bits80(0x7FFF, 0), 6, -1, "   Nan"},
      {"pseudo-NaN", Bits80(0x7FFF, 0x4000000000000000), 3, 3, "Nan"},
      {"unnormal", Bits80(0x4000, 0x4000000000000000), 3, 3, "Nan"},
  });
  EXPECT_EQ(IoErrorCode, 0);
}

TEST(WriteReal, WideFieldIsCompletedBehindTheText) {
  RaiseCatcher catcher;
  ScratchDir dir;
  TTextFile out;
  CreateForWriting(out, dir.File("out.sol").c_str());
  WriteReal(out, WidenExactly(1.5), 300, 3, Site::kWriteSide1);
  WriteChar(out, ' ');
  WriteReal(out, WidenExactly(-2.0), 3, 3, Site::kWriteSide2);
  WriteLineEnd(out);
  CloseFile(out);
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir.Read("out.sol"), std::string(295, ' ') + "1.500 -2.000\r\n");
}

// ---------------------------------------------------------------------------
// Under other control words

TEST(ChangedControlWord, AllMaskedOverflowGivesInfinity) {
  RaiseCatcher catcher(0x133F);
  for (const auto& [token, bits] :
       {std::pair{"1e5000", "7FFF:8000000000000000"}, std::pair{"-1e5000", "FFFF:8000000000000000"}}) {
    SCOPED_TRACE(token);
    ParseResult result = Parse(token, Site::kReadP1x);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(HexOf(result.value), bits);
  }
}

TEST(ChangedControlWord, PrecisionUnmaskedRaisesOnTheFirstInexactStep) {
  struct Case {
    const char* token;
    bool raises;
  };
  const Case cases[] = {
      {"5", false},
      {"0.25", false},                  // 25 / 100 is exact
      {"12345678901234567890", false},  // 20 digits, still below 2^64
      // 1 times the (inexact) entry for 10^30 is an exact product.
      {"1e30", false},
      {"1234567890123456789012345", true},
      {"0.1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    RaiseCatcher catcher(0x1312);
    InputFile input(c.token);
    if (c.raises) {
      Raised raised = ExpectRaise([&] { ReadReal(input.file, Site::kReadP2x); });
      ExpectCondition(raised, classes::EInvalidOp, "Invalid floating point operation", Site::kReadP2x);
    } else {
      ReadReal(input.file, Site::kReadP2x);
      EXPECT_EQ(IoErrorCode, 0);
    }
  }
}

TEST(ChangedControlWord, UnderflowUnmaskedRaisesBelowTheNormalRange) {
  {
    RaiseCatcher catcher(0x1322);
    Raised raised = ExpectRaise([] { Parse("1e-4940", Site::kReadAy); });
    ExpectCondition(raised, classes::EUnderflow, "Floating point underflow", Site::kReadAy);
  }
  {
    RaiseCatcher catcher(0x1322);
    ParseResult result = Parse("1e-400", Site::kReadAy);
    EXPECT_TRUE(result.accepted);
    EXPECT_NE(result.value.ExponentField(), 0);
  }
}

TEST(ChangedControlWord, PrecisionUnmaskedFormatting) {
  {
    RaiseCatcher catcher(0x1312);
    Raised raised = ExpectRaise([] { Format(WidenExactly(1.0 / 3.0), 3, 3, Site::kWriteSide2); });
    ExpectCondition(raised, classes::EInvalidOp, "Invalid floating point operation", Site::kWriteSide2);
  }
  {
    // 0.5 x 10^17 is exact, so nothing is inexact.
    RaiseCatcher catcher(0x1312);
    EXPECT_EQ(Format(WidenExactly(0.5), 3, 3, Site::kWriteSide2), "0.500");
  }
}

}  // namespace
}  // namespace pointside
