// Reading numbers from a file: the read statement of the run on arbitrary
// file content.
//
// Input: a chunk byte (how many bytes each read request serves, see
// fake::Reset), a failure byte (bit 7: one read request fails; bits 0-3:
// its code; bits 4-6: which request, from the first to the eighth), then the
// file's content.  The statement is the run's: open, four reads each stored
// into a double, the skip to the next line; one more byte is then taken to
// see where the skip left the file.
//
// A model of the same statement, written against the content as a whole
// (so that it cannot depend on how the requests cut it), predicts every
// value, the pending code, each raised error and the byte after the skip.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "errors/classes.h"
#include "float/extended.h"
#include "fuzz_support.h"
#include "textio/realtext.h"
#include "textio/textfile.h"

using namespace pointside;
using namespace pointside::fuzz;

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr Site kReads[4] = {Site::kReadP1x, Site::kReadP1y, Site::kReadP2x, Site::kReadP2y};
constexpr Site kStores[4] = {Site::kStoreP1x, Site::kStoreP1y, Site::kStoreP2x, Site::kStoreP2y};

// ---- The model --------------------------------------------------------

// The stream the file delivers: its bytes up to the first Ctrl-Z, with the
// end-of-file indication of a failed read request inserted where it came.
// A failure with the broken-pipe code is a real end; any other passes.
struct Stream {
  const std::uint8_t* data;
  std::size_t end;  // the first Ctrl-Z, or the size
  std::size_t position;
  bool has_blip;           // a passing end-of-file indication ...
  std::size_t blip_at;     // ... before this byte ...
  std::int32_t blip_code;  // ... that stores this code
  std::int32_t code;       // the pending code, as the model sees it
};

constexpr int kModelEnd = -1;

int ModelNextChar(Stream& s) {
  if (s.has_blip && s.position == s.blip_at) {
    s.has_blip = false;
    s.code = s.blip_code;
    return kModelEnd;
  }
  if (s.position >= s.end) return kModelEnd;
  return s.data[s.position++];
}

// The token grammar, on its own: [sign] [digits] [. [digits]] [exponent],
// with something behind a leading sign.  Also gives the digits met before
// the token ended or was found wrong, and the scale when accepted.
struct TokenFacts {
  bool accepted;
  bool negative;
  int mantissa_digits;  // digits that entered the accumulator
  bool nonzero_mantissa;
  std::uint64_t small_value;  // their value while at most 19 digits
  long double accumulated;    // their value, by the two rounded steps per digit
  std::int64_t scale;         // exponent minus fraction digits, saturated
};

TokenFacts Examine(const unsigned char* t, int n) {
  TokenFacts f{false, false, 0, false, 0, 0.0L, 0};
  int i = 0;
  if (i < n && (t[i] == '+' || t[i] == '-')) f.negative = t[i++] == '-';
  if (i == n) return f;
  int fraction = 0;
  auto digit = [&](bool in_fraction) {
    ++f.mantissa_digits;
    if (t[i] != '0') f.nonzero_mantissa = true;
    if (f.mantissa_digits <= 19) f.small_value = f.small_value * 10 + static_cast<std::uint64_t>(t[i] - '0');
    // Each step rounded to 64 bits by the unit, as the digits are defined
    // to be taken, however the reader gets there.
    f.accumulated = f.accumulated * 10.0L;
    f.accumulated = f.accumulated + static_cast<long double>(t[i] - '0');
    if (in_fraction) ++fraction;
    ++i;
  };
  while (i < n && IsDigit(t[i])) digit(false);
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && IsDigit(t[i])) digit(true);
  }
  std::int64_t exponent = 0;
  if (i < n) {
    if (t[i] != 'e' && t[i] != 'E') return f;
    ++i;
    bool exponent_negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) exponent_negative = t[i++] == '-';
    if (i == n) return f;
    for (; i < n; ++i) {
      if (!IsDigit(t[i])) return f;
      if (exponent < 1000000000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  f.accepted = true;
  f.scale = exponent - fraction;
  return f;
}

// What one read is expected to give.
struct ModelRead {
  bool raises;  // an overflow inside the read or at the store
  bool at_store;
  Extended value;
  double stored;
  std::int32_t code_after;  // the pending code once the read (and store) ended
};

// The store raises exactly for a finite value that rounds beyond the
// largest double: 2^1024 - 2^970 and more in magnitude.
bool StoreOverflows(const Extended& bits) {
  int e = bits.ExponentField();
  if (e == 0x7FFF) return false;
  return e > 16383 + 1023 || (e == 16383 + 1023 && bits.significand >= 0xFFFFFFFFFFFFFC00ull);
}

// Checks what the grammar alone says about the value ParseReal gave.
void CheckValueFacts(const TokenFacts& f, const Extended& bits) {
  if (!f.accepted) {
    // The digits so far as one integer, no sign, no scale.
    FUZZ_CHECK(!bits.Negative());
    if (f.mantissa_digits <= 19) FUZZ_CHECK(bits == Ext(static_cast<long double>(f.small_value)));
    return;
  }
  FUZZ_CHECK(bits.Negative() == f.negative);
  bool infinite = bits.ExponentField() == 0x7FFF;
  FUZZ_CHECK(!infinite || bits.significand == 0x8000000000000000ull);
  bool zero = bits.significand == 0 && bits.ExponentField() == 0;
  if (f.scale >= 5120) {
    FUZZ_CHECK(infinite);
    return;
  }
  // Below that an overflow would have raised.
  FUZZ_CHECK(!infinite);
  if (!f.nonzero_mantissa || f.scale <= -5120) {
    FUZZ_CHECK(zero);
  } else if (f.scale == 0 && f.mantissa_digits <= 19) {
    Extended exact = Ext(static_cast<long double>(f.small_value));
    exact.sign_exponent = static_cast<std::uint16_t>(exact.sign_exponent | (f.negative ? 0x8000 : 0));
    FUZZ_CHECK(bits == exact);
  } else if (f.scale > -4940) {
    // A mantissa of at least 1 scaled by no less than 10^-4940 stays above
    // the smallest extended value.
    FUZZ_CHECK(!zero);
  }
}

// Runs the model over the statement.  Returns how many reads were made (the
// last one raising when fewer than four finished), and fills `next` with
// what the file gives after the skip.
int Model(Stream& s, ModelRead reads[4], int& next, std::int32_t& code_after_skip) {
  for (int r = 0; r < 4; ++r) {
    ModelRead& m = reads[r];
    m = ModelRead{false, false, Ext(0.0L), 0.0, 0};
    // Blanks, then the token.
    int c;
    do c = ModelNextChar(s);
    while (c != kModelEnd && c <= 0x20);
    if (c == kModelEnd) {
      m.code_after = s.code;
      continue;
    }
    unsigned char token[64];
    int length = 0;
    token[length++] = static_cast<unsigned char>(c);
    while (length < 64) {
      c = ModelNextChar(s);
      if (c == kModelEnd) break;
      if (c <= 0x20) {
        --s.position;  // given back
        break;
      }
      token[length++] = static_cast<unsigned char>(c);
    }
    TokenFacts facts = Examine(token, length);
    // The value from the accumulated digits, scaled and signed here.
    bool expect_raise = false;
    long double expected_value = facts.accumulated;
    if (facts.accepted) {
      std::int64_t scale = facts.scale < -6000 ? -6000 : facts.scale > 6000 ? 6000 : facts.scale;
      ResetFloatingPoint();
      try {
        expected_value = Ld(ScaleByPowerOfTen(Ext(expected_value), static_cast<std::int32_t>(scale), kReads[r]));
      } catch (const Raised& raised) {
        FUZZ_CHECK(raised.error->class_info == &classes::EOverflow);
        expect_raise = true;
      }
      if (facts.negative) expected_value = -expected_value;
    }
    ResetFloatingPoint();
    ParseResult parsed{kPositiveZero, false};
    try {
      parsed = ParseReal(token, length, kReads[r]);
    } catch (const Raised& raised) {
      // Only a scale that multiplies an accepted, non-zero mantissa past
      // the extended range overflows.
      FUZZ_CHECK(raised.error->class_info == &classes::EOverflow);
      FUZZ_CHECK(facts.accepted && facts.nonzero_mantissa && facts.scale > 0 && facts.scale < 5120);
      FUZZ_CHECK(expect_raise);
      m.raises = true;
      m.code_after = s.code;
      return r + 1;
    }
    FUZZ_CHECK(!expect_raise);
    FUZZ_CHECK(parsed.accepted == facts.accepted);
    m.value = parsed.value;
    FUZZ_CHECK(m.value == Ext(expected_value));
    CheckValueFacts(facts, m.value);
    if (!parsed.accepted) s.code = kCodeInvalidNumber;
    m.code_after = s.code;
    if (StoreOverflows(m.value)) {
      m.raises = true;
      m.at_store = true;
      return r + 1;
    }
    m.stored = static_cast<double>(Ld(parsed.value));
  }
  // The skip: up to and including the first LF, or the end.
  for (;;) {
    int c = ModelNextChar(s);
    if (c == '\n' || c == kModelEnd) break;
  }
  code_after_skip = s.code;
  next = ModelNextChar(s);
  return 4;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFileTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t chunk_byte = data[0];
  std::uint8_t failure_byte = data[1];
  bool inject = (failure_byte & 0x80) != 0;
  fake::Reset(inject ? fake::Fault::kReadProbe : fake::Fault::kNone, static_cast<std::uint8_t>(failure_byte & 0x7F),
              chunk_byte);
  const std::uint8_t* content = data + 2;
  std::size_t length = size - 2;
  fake::SetInput(0, content, length);

  // ---- The statement ----
  ResetForInput();
  TTextFile file;
  OpenForReading(file, "polygon.sol");
  FUZZ_CHECK(IoErrorCode == 0 && file.state == FileState::kInput);

  Extended values[4];
  double stored[4] = {0, 0, 0, 0};
  std::int32_t codes[4] = {0, 0, 0, 0};
  int done = 0;
  bool raised = false;
  bool raised_at_store = false;
  for (; done < 4; ++done) {
    Extended value = kPositiveZero;
    try {
      value = ReadReal(file, kReads[done]);
    } catch (const Raised& r) {
      FUZZ_CHECK(r.error->class_info == &classes::EOverflow || r.error->class_info == &classes::EInvalidOp);
      FUZZ_CHECK(!r.address.is_code_address && r.address.value == static_cast<std::uintptr_t>(kReads[done]));
      raised = true;
      codes[done] = IoErrorCode;
      ++done;
      break;
    }
    values[done] = value;
    codes[done] = IoErrorCode;
    try {
      CheckedStore(value, stored[done], kStores[done]);
    } catch (const Raised& r) {
      FUZZ_CHECK(r.error->class_info == &classes::EOverflow || r.error->class_info == &classes::EInvalidOp);
      FUZZ_CHECK(!r.address.is_code_address && r.address.value == static_cast<std::uintptr_t>(kStores[done]));
      raised = true;
      raised_at_store = true;
      ++done;
      break;
    }
  }
  int next = kEndOfFile;
  std::int32_t code_after_skip = IoErrorCode;
  if (!raised) {
    SkipLine(file);
    code_after_skip = IoErrorCode;
    next = NextChar(file);
  }

  // Whatever happened, the only codes are the invalid number and the one a
  // failing request gave.
  std::int32_t injected = fake::g_state.code;
  for (int r = 0; r < done; ++r)
    FUZZ_CHECK(codes[r] == 0 || codes[r] == kCodeInvalidNumber || (fake::g_state.fired && codes[r] == injected));
  FUZZ_CHECK(code_after_skip == 0 || code_after_skip == kCodeInvalidNumber ||
             (fake::g_state.fired && code_after_skip == injected));

  // ---- The model, on the content as a whole ----
  const fake::InputFile& served = fake::g_state.inputs[0];
  Stream s{content, length, 0, false, 0, 0, 0};
  const void* ctrl_z = std::memchr(content, kCtrlZ, length);
  if (ctrl_z != nullptr) s.end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z) - content);
  if (served.read_failed) {
    // No request is made once a Ctrl-Z has been buffered, so a failure can
    // only come before it.
    FUZZ_CHECK(served.fail_offset <= s.end);
    if (injected == kErrorBrokenPipe) {
      s.end = served.fail_offset;
    } else {
      s.has_blip = true;
      s.blip_at = served.fail_offset;
      s.blip_code = injected;
    }
  }
  ModelRead expected[4];
  int model_next = kModelEnd;
  std::int32_t model_code_after_skip = 0;
  IoErrorCode = 0;
  int model_done = Model(s, expected, model_next, model_code_after_skip);

  FUZZ_CHECK(model_done == done);
  for (int r = 0; r < done; ++r) {
    const ModelRead& m = expected[r];
    bool last = r == done - 1;
    if (last && raised) {
      FUZZ_CHECK(m.raises && m.at_store == raised_at_store);
      FUZZ_CHECK(codes[r] == m.code_after);
      if (raised_at_store) FUZZ_CHECK(values[r] == m.value);
      continue;
    }
    FUZZ_CHECK(!m.raises);
    FUZZ_CHECK(values[r] == m.value);
    FUZZ_CHECK(SameBits(stored[r], m.stored));
    FUZZ_CHECK(codes[r] == m.code_after);
  }
  if (!raised) {
    FUZZ_CHECK(code_after_skip == model_code_after_skip);
    FUZZ_CHECK(next == model_next);
  }
  ResetFloatingPoint();
  return 0;
}
