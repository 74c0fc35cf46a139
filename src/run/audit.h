// The audit of a case: what the run writes beside the exact side values of
// the numbers as written, and a verdict on the difference.  The case's
// inputs are read as a run reads them; its result file is never created.
#pragma once

#include <cstddef>
#include <cstdint>

#include "errors/address.h"
#include "errors/classes.h"
#include "textio/realtext.h"
#include "textio/sysfile.h"

namespace pointside {

// In the order of the library's POINTSIDE_AUDIT_ numbers.
enum class AuditVerdict : std::uint8_t {
  kSame,    // both texts are the exact texts
  kDigits,  // every point on its exact side, but a text differs
  kSide,    // a point on another side than its exact one
  kFailed,  // the run fails
  kBeyond,  // a number too far from 1 to compute exactly
};

// The verdict as the audit line writes it: "same", "digits", ...
const char* VerdictName(AuditVerdict verdict);

constexpr std::size_t kAuditTextRoom = 48;
constexpr std::size_t kAuditReportRoom = 256;

struct AuditResult {
  AuditVerdict verdict;
  // The texts the run writes for Side1 and Side2, or "-" when it fails.
  char side[2][kAuditTextRoom];
  // The exact side values' texts, "-" when not every number was read, "?"
  // when a number is beyond the audit's range.
  char exact[2][kAuditTextRoom];
  // The failure: the run's status, failing point and report (module name
  // "pointside", CR LF line ends as the run writes them); empty on success.
  int status;
  ErrorAddress address;
  std::size_t report_size;
  char report[kAuditReportRoom];
  // For the picture: the numbers as the run stored them, P1x P1y P2x P2y
  // then Ax Ay Bx By, how many of them were read before the first that was
  // not, and the sign of each exact side value (-1, 0, 1; 2 where none was
  // computed).
  double numbers[8];
  int numbers_read;
  // The text each of those read was read from, zero-terminated.
  char number_text[8][kMaxTokenLength + 1];
  int exact_sign[2];
};

// Runs the case with its inputs read through `inputs` and its result file
// kept in memory, under `control_word`, with the errors in `arena`, and
// audits it.  `scratch` holds kExactScratchLimbs limbs; `slow_only` takes
// the long exact path in every case (to check the short one against it).
// The caller sees to the processor's floating-point state, as for RunCase.
void AuditCase(const SysFileOps& inputs, ErrorArena& arena, std::uint16_t control_word, std::int64_t* scratch,
               AuditResult& result, bool slow_only = false);

// The audit line without the line feed: verdict, side texts and exact texts
// separated by tabs, into `line` (room for kAuditLineRoom bytes); returns
// its length.  Each field is shorter than kAuditTextRoom, and a tab follows
// all but the last.
constexpr int kAuditLineFields = 5;
constexpr std::size_t kAuditLineRoom = kAuditLineFields * kAuditTextRoom;
std::size_t FormatAuditLine(const AuditResult& result, char* line);

// The picture of an audited case into `out` (at most `room` bytes, no zero
// byte behind it); returns its whole length, which may exceed `room`.
std::size_t DrawAuditedCase(const AuditResult& result, char* out, std::size_t room);

}  // namespace pointside
