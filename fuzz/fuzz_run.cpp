// The whole run on two arbitrary input files, with one system request
// failing on demand.
//
// Input: a fault byte (which request fails, see fake::Fault; values past the
// list mean none), a code byte (low 4 bits: the code the request gives; high
// 4 bits: which read request fails), a chunk byte (how the read requests cut
// the files, see fake::Reset), two bytes of the length of "polygon.sol"
// (little-endian, cut to what is left), then the content of "polygon.sol"
// and the rest as "original.sol".
//
// Every run must either complete, leaving in "mertol.sol" exactly the line of
// the two side values, or raise one of the errors a run can end with, at a
// failing point that fits the cause, with "mertol.sol" in the state that
// point leaves it in and a report of the expected shape.  And every input
// goes through the run once on the x87 and once on the software unit, which
// must leave the same bytes in "mertol.sol", the same report and the same
// ten variables.  When no request fails, the library call on the same two
// files must give that outcome too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "errors/classes.h"
#include "errors/report.h"
#include "float/extended.h"
#include "float/sites.h"
#include "fuzz_support.h"
#include "pointside.h"
#include "run/program.h"
#include "text_shape.h"
#include "textio/realtext.h"
#include "textio/textfile.h"

using namespace pointside;
using namespace pointside::fuzz;
using fake::Fault;

namespace {

bool IsFinite(double d) { return (((WidenExactly(d)).ExponentField()) != 0x7FFF); }

// The side value recomputed here: every operand enters exactly, every
// operation is rounded to 64 bits, and the result is rounded once to double.
long double SideExtended(double px, double py, const RunVariables& v) {
  long double t1 = static_cast<long double>(px) - static_cast<long double>(v.Ax);
  long double t2 = static_cast<long double>(v.By) - static_cast<long double>(v.Ay);
  long double t3 = t1 * t2;
  long double t4 = static_cast<long double>(py) - static_cast<long double>(v.Ay);
  long double t5 = static_cast<long double>(v.Bx) - static_cast<long double>(v.Ax);
  long double t6 = t4 * t5;
  return t3 - t6;
}

// A finite value that rounds beyond the largest double.
bool BeyondDouble(const Extended& bits) {
  int e = bits.ExponentField();
  if (e == 0x7FFF) return false;
  return e > 16383 + 1023 || (e == 16383 + 1023 && bits.significand >= 0xFFFFFFFFFFFFFC00ull);
}

bool IsNan(const Extended& bits) { return bits.ExponentField() == 0x7FFF && (bits.significand << 1) != 0; }

void CheckSide(double px, double py, const RunVariables& v, double side) {
  long double t7 = SideExtended(px, py, v);
  FUZZ_CHECK(!IsNan(Ext(t7)) && !BeyondDouble(Ext(t7)));
  FUZZ_CHECK(SameBits(side, static_cast<double>(t7)));
}

// "mertol.sol" holds exactly the line of the two stored side values.
void CheckResultLine(const RunVariables& v) {
  const fake::State& s = fake::g_state;
  char field1[256], field2[256];
  int n1 = FormatReal(WidenExactly(v.Side1), 3, 3, field1);
  int n2 = FormatReal(WidenExactly(v.Side2), 3, 3, field2);
  // Width 3 never pads: the shortest text of any form has 3 bytes.
  FUZZ_CHECK(CheckFormatted(field1, n1, (WidenExactly(v.Side1)), 3, 3) == 0);
  FUZZ_CHECK(CheckFormatted(field2, n2, (WidenExactly(v.Side2)), 3, 3) == 0);
  FUZZ_CHECK(n1 <= 42 && n2 <= 42);
  std::size_t length = static_cast<std::size_t>(n1 + 1 + n2 + 2);
  FUZZ_CHECK(s.result_length == length);
  FUZZ_CHECK(std::memcmp(s.result, field1, static_cast<std::size_t>(n1)) == 0);
  FUZZ_CHECK(s.result[n1] == ' ');
  FUZZ_CHECK(std::memcmp(s.result + n1 + 1, field2, static_cast<std::size_t>(n2)) == 0);
  FUZZ_CHECK(s.result[length - 2] == '\r' && s.result[length - 1] == '\n');
}

bool Between(Site site, Site first, Site last) {
  auto value = static_cast<std::uint32_t>(site);
  return value >= static_cast<std::uint32_t>(first) && value <= static_cast<std::uint32_t>(last);
}

bool IsReadOrStoreSite(Site site) {
  return Between(site, Site::kReadP1x, Site::kReadP2y) || Between(site, Site::kStoreP1x, Site::kStoreP2y) ||
         Between(site, Site::kReadAx, Site::kReadBy) || Between(site, Site::kStoreAx, Site::kStoreBy);
}

bool IsReadFault(Fault fault) { return fault == Fault::kReadProbe || fault == Fault::kReadSegment; }

// Whether an EInOutError with `code` fits the failing point and the fault.
bool IoErrorFits(Site site, std::int32_t code) {
  const fake::State& s = fake::g_state;
  bool injected = s.fired && code == s.code;
  switch (site) {
    case Site::kCheckOpenProbe: return injected && s.fault == Fault::kOpenProbe;
    case Site::kCheckOpenSegment: return injected && s.fault == Fault::kOpenSegment;
    case Site::kCheckReadProbe:
      return code == kCodeInvalidNumber || (injected && s.fault == Fault::kReadProbe && code != kErrorBrokenPipe);
    case Site::kCheckReadSegment:
      return code == kCodeInvalidNumber || (injected && s.fault == Fault::kReadSegment && code != kErrorBrokenPipe);
    case Site::kCheckCloseProbe: return injected && s.fault == Fault::kCloseProbe;
    case Site::kCheckCloseSegment: return injected && s.fault == Fault::kCloseSegment;
    case Site::kCheckCreateResult:
      return (injected && s.fault == Fault::kCreateResult) ||
             (s.fault == Fault::kResultTypeUnknown && code == kCodeNotOpenForOutput);
    case Site::kCheckWriteResult: return injected && s.fault == Fault::kResultTypeCharWriteResult;
    case Site::kCheckCloseResult: return injected && (s.fault == Fault::kWriteResult || s.fault == Fault::kCloseResult);
    default: return false;
  }
}

// "Exception <class> in module pointside at <8 hex digits>.", CR LF, the
// message and its period, CR LF.
void CheckReport(const Raised& raised, const char* class_name, const char* message) {
  char report[1024];
  std::size_t length = FormatErrorReport(*raised.error, raised.address, "pointside", report, sizeof report);
  char expected[1024];
  int expected_length =
      std::snprintf(expected, sizeof expected, "Exception %s in module pointside at %08lX.\r\n%s.\r\n", class_name,
                    static_cast<unsigned long>(raised.address.value), message);
  FUZZ_CHECK(!raised.address.is_code_address && raised.address.value <= 0xFFFFFFFFu);
  FUZZ_CHECK(length == static_cast<std::size_t>(expected_length));
  FUZZ_CHECK(std::memcmp(report, expected, length) == 0);
}

void CheckIoError(const Raised& raised, Site site) {
  auto* error = static_cast<EInOutErrorObject*>(raised.error);
  char message[64];
  IoMessageFor(error->io_code, message, sizeof message);
  FUZZ_CHECK(std::strcmp(error->message_text, message) == 0);
  CheckReport(raised, "EInOutError", message);
  if (!IoErrorFits(site, error->io_code)) {
    std::fprintf(stderr, "code %d at %08X\n", error->io_code, static_cast<unsigned>(site));
    FUZZ_CHECK(false);
  }
  // Making the error took the pending code.
  FUZZ_CHECK(IoErrorCode == 0);
}

// What "mertol.sol" is after a failure at `site`.
void CheckResultAfterFailure(Site site, const RunVariables& v) {
  const fake::State& s = fake::g_state;
  if (site == Site::kCheckCreateResult) {
    FUZZ_CHECK(s.create_calls == 1 && s.writes == 0 && s.result_length == 0 && !s.result_open);
  } else if (Between(site, Site::kComputeSide1, Site::kStoreSide2)) {
    // Created, still empty, and left open.
    FUZZ_CHECK(s.create_calls == 1 && s.writes == 0 && s.result_length == 0 && s.result_open);
  } else if (site == Site::kCheckWriteResult) {
    FUZZ_CHECK(s.writes == 1 && s.result_length == 0 && s.result_open);
  } else if (site == Site::kCheckCloseResult) {
    if (s.fault == Fault::kCloseResult) {
      CheckResultLine(v);
    } else {
      // The write-out failed: the variable stays open and the line is lost.
      FUZZ_CHECK(s.writes == 1 && s.result_length == 0 && s.result_open);
    }
  } else {
    FUZZ_CHECK(s.create_calls == 0);
  }
}

// The fuzz data as the files, the failing request and the read sizes.
void SetUpInput(const std::uint8_t* data, std::size_t size) {
  Fault fault = data[0] < static_cast<std::uint8_t>(Fault::kCount) ? static_cast<Fault>(data[0]) : Fault::kNone;
  fake::Reset(fault, data[1], data[2]);
  std::size_t rest = size - 5;
  std::size_t probe_length = static_cast<std::size_t>(data[3] | (data[4] << 8));
  if (probe_length > rest) probe_length = rest;
  fake::SetInput(0, data + 5, probe_length);
  fake::SetInput(1, data + 5 + probe_length, rest - probe_length);
}

// What one run leaves behind, for comparing two of them.
struct RunTrace {
  bool completed = false;
  unsigned create_calls = 0, writes = 0;
  bool result_open = false, result_closed = false;
  std::size_t result_length = 0;
  unsigned char result[fake::kResultRoom] = {};
  std::size_t report_length = 0;  // 0 for a completed run
  char report[1024] = {};
  std::uint64_t variables[10] = {};
};

RunTrace TraceRun(const std::uint8_t* data, std::size_t size, bool soft) {
  switchable::use_soft = soft;
  SetUpInput(data, size);
  ResetForInput();
  RunVariables v;
  RunTrace t;
  try {
    RunSequence(v);
    t.completed = true;
  } catch (const Raised& r) {
    // The report as it would be written, its own check included: a code
    // still pending is reported instead of the error raised.
    Exception* error = r.error;
    ErrorAddress address = r.address;
    if (IoErrorCode != 0) {
      address = ErrorAddress::At(Site::kCheckReport);
      error = MakeIoError(address);
    }
    t.report_length = FormatErrorReport(*error, address, "pointside", t.report, sizeof t.report);
  }
  switchable::use_soft = false;
  const fake::State& s = fake::g_state;
  t.create_calls = s.create_calls;
  t.writes = s.writes;
  t.result_open = s.result_open;
  t.result_closed = s.result_closed;
  t.result_length = s.result_length;
  std::memcpy(t.result, s.result, s.result_length);
  const double values[10] = {v.Ax, v.Ay, v.Bx, v.By, v.P1x, v.P1y, v.P2x, v.P2y, v.Side1, v.Side2};
  std::memcpy(t.variables, values, sizeof values);
  return t;
}

// The library, on the files the fake file system served, must give what the
// run gave: "mertol.sol" untouched, empty or holding the same line, and the
// same report with its empty line behind.
void CheckLibraryAgrees(const std::uint8_t* data, std::size_t size, const RunTrace& run) {
  if (data[0] < static_cast<std::uint8_t>(Fault::kCount) && data[0] != static_cast<std::uint8_t>(Fault::kNone)) return;
  std::size_t rest = size - 5;
  std::size_t probe_length = static_cast<std::size_t>(data[3] | (data[4] << 8));
  if (probe_length > rest) probe_length = rest;
  static pointside_outcome out;
  int status = pointside_compute(data + 5, probe_length, data + 5 + probe_length, rest - probe_length, &out);
  FUZZ_CHECK(status == out.status && status == (run.completed ? 0 : 1));
  const int state = run.create_calls == 0    ? POINTSIDE_UNTOUCHED
                    : run.result_length == 0 ? POINTSIDE_EMPTY
                                             : POINTSIDE_WRITTEN;
  FUZZ_CHECK(out.result_state == state);
  FUZZ_CHECK(out.result_size == run.result_length && std::memcmp(out.result, run.result, run.result_length) == 0);
  if (run.completed) {
    FUZZ_CHECK(out.report_size == 0 && out.address == 0);
  } else {
    FUZZ_CHECK(out.report_size == run.report_length + 2);
    FUZZ_CHECK(std::memcmp(out.report, run.report, run.report_length) == 0);
    FUZZ_CHECK(std::memcmp(out.report + run.report_length, "\r\n", 2) == 0);
  }
}

void CheckUnitsAgree(const std::uint8_t* data, std::size_t size) {
  static RunTrace x87, soft;  // large: kept off the stack
  x87 = TraceRun(data, size, false);
  soft = TraceRun(data, size, true);
  if (x87.completed != soft.completed || x87.report_length != soft.report_length ||
      std::memcmp(x87.report, soft.report, x87.report_length) != 0) {
    std::fprintf(stderr, "x87 report: %.*s\nsoftware unit report: %.*s\n", static_cast<int>(x87.report_length),
                 x87.report, static_cast<int>(soft.report_length), soft.report);
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(x87.create_calls == soft.create_calls && x87.writes == soft.writes);
  FUZZ_CHECK(x87.result_open == soft.result_open && x87.result_closed == soft.result_closed);
  if (x87.result_length != soft.result_length || std::memcmp(x87.result, soft.result, x87.result_length) != 0) {
    std::fprintf(stderr, "x87 line: %.*s\nsoftware unit line: %.*s\n", static_cast<int>(x87.result_length),
                 reinterpret_cast<const char*>(x87.result), static_cast<int>(soft.result_length),
                 reinterpret_cast<const char*>(soft.result));
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(std::memcmp(x87.variables, soft.variables, sizeof x87.variables) == 0);
  CheckLibraryAgrees(data, size, x87);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFileTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  CheckUnitsAgree(data, size);

  // Then the run on the x87 once more, checked against what it must give.
  SetUpInput(data, size);
  ResetForInput();
  RunVariables v;
  bool completed = false;
  Raised raised{nullptr, ErrorAddress::At(Site::kNone)};
  try {
    RunSequence(v);
    completed = true;
  } catch (const Raised& r) {
    raised = r;
  }
  const fake::State& s = fake::g_state;

  if (completed) {
    // A failure that was given to a request must have ended the run; a
    // broken pipe on a read is only an early end of the file.
    bool failure = s.fired && !(IsReadFault(s.fault) && s.code == kErrorBrokenPipe);
    FUZZ_CHECK(!failure);
    FUZZ_CHECK(IoErrorCode == 0);
    FUZZ_CHECK(s.create_calls == 1 && s.writes == 1 && s.result_closed && !s.result_open);
    CheckSide(v.P1x, v.P1y, v, v.Side1);
    CheckSide(v.P2x, v.P2y, v, v.Side2);
    CheckResultLine(v);
    ResetFloatingPoint();
    return 0;
  }

  FUZZ_CHECK(raised.error != nullptr && !raised.address.is_code_address);
  auto site = static_cast<Site>(raised.address.value);
  const ClassInfo* cls = raised.error->class_info;
  if (cls == &classes::EInOutError) {
    CheckIoError(raised, site);
  } else if (cls == &classes::EOverflow) {
    CheckReport(raised, "EOverflow", "Floating point overflow");
    if (IsReadOrStoreSite(site)) {
      // A code left pending by an earlier read of the same statement.
      std::int32_t pending = IoErrorCode;
      FUZZ_CHECK(pending == 0 || pending == kCodeInvalidNumber ||
                 (s.fired && IsReadFault(s.fault) && pending == s.code));
      if (pending != 0) {
        // The report's own check finds it and reports it instead.
        Raised second{nullptr, ErrorAddress::At(Site::kNone)};
        try {
          WriteErrorReport(raised.error, raised.address);
        } catch (const Raised& r) {
          second = r;
        }
        FUZZ_CHECK(second.error != nullptr && second.error->class_info == &classes::EInOutError);
        FUZZ_CHECK(second.address.value == static_cast<std::uintptr_t>(Site::kCheckReport));
        FUZZ_CHECK(static_cast<EInOutErrorObject*>(second.error)->io_code == pending);
        char message[64];
        IoMessageFor(pending, message, sizeof message);
        CheckReport(second, "EInOutError", message);
      }
    } else {
      // Finite inputs cannot overflow inside the computation, infinite ones
      // give infinities: only the store of a side value overflows.
      FUZZ_CHECK(site == Site::kStoreSide1 || site == Site::kStoreSide2);
      FUZZ_CHECK(IoErrorCode == 0);
      bool first = site == Site::kStoreSide1;
      if (!first) CheckSide(v.P1x, v.P1y, v, v.Side1);
      long double t7 = first ? SideExtended(v.P1x, v.P1y, v) : SideExtended(v.P2x, v.P2y, v);
      FUZZ_CHECK(BeyondDouble(Ext(t7)));
    }
  } else if (cls == &classes::EInvalidOp) {
    CheckReport(raised, "EInvalidOp", "Invalid floating point operation");
    // Only an operation on an infinity can be invalid here.
    FUZZ_CHECK(site == Site::kComputeSide1 || site == Site::kComputeSide2);
    FUZZ_CHECK(IoErrorCode == 0);
    bool first = site == Site::kComputeSide1;
    if (!first) CheckSide(v.P1x, v.P1y, v, v.Side1);
    double px = first ? v.P1x : v.P2x, py = first ? v.P1y : v.P2y;
    FUZZ_CHECK(!IsFinite(px) || !IsFinite(py) || !IsFinite(v.Ax) || !IsFinite(v.Ay) || !IsFinite(v.Bx) ||
               !IsFinite(v.By));
    FUZZ_CHECK(IsNan(Ext(SideExtended(px, py, v))));
  } else {
    std::fprintf(stderr, "raised %s at %08lX\n", raised.error->ClassName(),
                 static_cast<unsigned long>(raised.address.value));
    FUZZ_CHECK(false);
  }
  CheckResultAfterFailure(site, v);
  ResetFloatingPoint();
  return 0;
}
