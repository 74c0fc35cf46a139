#include "run/audit.h"

#include <cstring>

#include "errors/report.h"
#include "exact/exact.h"
#include "run/case.h"
#include "run/program.h"
#include "textio/realtext.h"

namespace pointside {

namespace {

// The result file of an audited case: the run creates and writes it as
// ever, but the bytes stay here.  The handle is odd, which no Windows handle
// is, and far above any descriptor.
constexpr Handle kKeptResult = 0x7FFFFFF1;
constexpr std::size_t kLineRoom = 128;  // the line has at most 87 bytes

struct KeptFiles {
  const SysFileOps* inputs;
  char line[kLineRoom];
  std::size_t size;
};

thread_local constinit KeptFiles* g_kept = nullptr;

std::int32_t KeptOpenForReading(const char* name, Handle* handle) {
  return g_kept->inputs->open_for_reading(name, handle);
}
std::int32_t KeptCreateForWriting(const char*, Handle* handle) {
  *handle = kKeptResult;
  g_kept->size = 0;
  return 0;
}
std::int32_t KeptRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  return g_kept->inputs->read(handle, buffer, size, bytes_read);
}
std::int32_t KeptWrite(Handle handle, const void* buffer, std::uint32_t size) {
  if (handle != kKeptResult) return g_kept->inputs->write(handle, buffer, size);
  const std::size_t room = kLineRoom - g_kept->size;
  const std::size_t n = size < room ? size : room;
  std::memcpy(g_kept->line + g_kept->size, buffer, n);
  g_kept->size += n;
  return 0;
}
std::int32_t KeptClose(Handle handle) { return handle == kKeptResult ? 0 : g_kept->inputs->close(handle); }
FileType KeptFileType(Handle handle) {
  return handle == kKeptResult ? FileType::kDisk : g_kept->inputs->file_type(handle);
}
Handle KeptStandardHandle(int) { return kInvalidHandle; }

constexpr SysFileOps kKeptOps{&KeptOpenForReading, &KeptCreateForWriting, &KeptRead,          &KeptWrite,
                              &KeptClose,          &KeptFileType,         &KeptStandardHandle};

void SetText(char* to, const char* text, std::size_t length) {
  std::memcpy(to, text, length);
  to[length] = '\0';
}
void SetText(char* to, const char* text) { SetText(to, text, std::strlen(text)); }

// The side of a stored side value from its bits, with no floating-point
// operation: positive, negative, or 0 for a zero of either sign.  A NaN
// lies on no side (2), which no exact value has.
int OldSide(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  if (magnitude == 0) return 0;
  if (magnitude > 0x7FF0000000000000) return 2;
  return (bits >> 63) != 0 ? -1 : 1;
}

}  // namespace

const char* VerdictName(AuditVerdict verdict) {
  switch (verdict) {
    case AuditVerdict::kSame: return "same";
    case AuditVerdict::kDigits: return "digits";
    case AuditVerdict::kSide: return "side";
    case AuditVerdict::kFailed: return "failed";
    case AuditVerdict::kBeyond: return "beyond";
  }
  return "?";
}

void AuditCase(const SysFileOps& inputs, ErrorArena& arena, std::uint16_t control_word, std::int64_t* scratch,
               AuditResult& result, bool slow_only) {
  KeptFiles kept{&inputs, {}, 0};
  KeptFiles* previous_kept = g_kept;
  g_kept = &kept;
  ReadTokens tokens{};
  ReadTokens* previous_log = TokenLog;
  TokenLog = &tokens;
  RunVariables v;
  RunFiles files;
  const CaseOutcome run = RunCase(kKeptOps, arena, control_word, v, files);
  TokenLog = previous_log;
  g_kept = previous_kept;

  result.status = run.status;
  result.address = run.address;
  result.report_size = 0;
  result.report[0] = '\0';
  const bool failed = run.error != nullptr;
  if (failed) {
    // The empty line the report step writes behind the text.
    const std::size_t length =
        FormatErrorReport(*run.error, run.address, "pointside", result.report, sizeof result.report - 2);
    std::memcpy(result.report + length, "\r\n", 3);
    result.report_size = length + 2;
    SetText(result.side[0], "-");
    SetText(result.side[1], "-");
  } else {
    // "SIDE1 SIDE2" CR LF: the first text has no space but the one a
    // positive scientific form starts with.
    const char* line = kept.line;
    const char* space = static_cast<const char*>(std::memchr(line + 1, ' ', kept.size - 1));
    const auto first = static_cast<std::size_t>(space - line);
    SetText(result.side[0], line, first);
    SetText(result.side[1], space + 1, kept.size - first - 3);
  }

  // The exact values need every number as the run read it: eight texts
  // accepted with no I/O code (the end of a file reads as zero, as in the
  // run).  A read that failed or faulted leaves them unknown.
  bool all_read = tokens.count == ReadTokens::kRoom;
  for (int i = 0; i < tokens.count; ++i) all_read = all_read && tokens.tokens[i].accepted && tokens.tokens[i].clean;
  bool beyond = false;
  int exact_sign[2] = {0, 0};
  const double stored[8] = {v.P1x, v.P1y, v.P2x, v.P2y, v.Ax, v.Ay, v.Bx, v.By};
  std::memcpy(result.numbers, stored, sizeof stored);
  result.numbers_read = 0;
  while (result.numbers_read < tokens.count && tokens.tokens[result.numbers_read].accepted &&
         tokens.tokens[result.numbers_read].clean) {
    const ReadToken& token = tokens.tokens[result.numbers_read];
    SetText(result.number_text[result.numbers_read], reinterpret_cast<const char*>(token.text),
            static_cast<std::size_t>(token.length));
    ++result.numbers_read;
  }
  if (!all_read) {
    SetText(result.exact[0], "-");
    SetText(result.exact[1], "-");
  } else {
    // P1x P1y P2x P2y, then Ax Ay Bx By.
    DecimalNumber n[ReadTokens::kRoom];
    for (int i = 0; i < ReadTokens::kRoom; ++i)
      beyond = ReadDecimal(tokens.tokens[i].text, tokens.tokens[i].length, n[i]) == DecimalRead::kBeyond || beyond;
    for (std::size_t p = 0; p < 2 && !beyond; ++p) {
      const SideOperands operands{&n[2 * p], &n[2 * p + 1], &n[4], &n[5], &n[6], &n[7]};
      const int length = ExactSideText(operands, scratch, result.exact[p], exact_sign[p], slow_only);
      result.exact[p][length] = '\0';
    }
    if (beyond) {
      SetText(result.exact[0], "?");
      SetText(result.exact[1], "?");
    }
  }
  const bool signed_exactly = all_read && !beyond;
  for (int p = 0; p < 2; ++p) result.exact_sign[p] = signed_exactly ? exact_sign[p] : 2;

  // The old side is that of the stored value itself, so a "-0.000" from a
  // small negative value is left of the line, while a zero of either sign is
  // on it.  A side is checked before the texts: "0.000" from a small
  // positive value against an exact zero is a point off its side.
  if (failed) {
    result.verdict = AuditVerdict::kFailed;
  } else if (beyond) {
    result.verdict = AuditVerdict::kBeyond;
  } else if (OldSide(v.Side1) != exact_sign[0] || OldSide(v.Side2) != exact_sign[1]) {
    result.verdict = AuditVerdict::kSide;
  } else if (std::strcmp(result.side[0], result.exact[0]) == 0 && std::strcmp(result.side[1], result.exact[1]) == 0) {
    result.verdict = AuditVerdict::kSame;
  } else {
    result.verdict = AuditVerdict::kDigits;
  }
}

std::size_t FormatAuditLine(const AuditResult& result, char* line) {
  const char* fields[kAuditLineFields] = {VerdictName(result.verdict), result.side[0], result.side[1], result.exact[0],
                                          result.exact[1]};
  std::size_t length = 0;
  for (int i = 0; i < kAuditLineFields; ++i) {
    if (i != 0) line[length++] = '\t';
    const std::size_t n = std::strlen(fields[i]);
    std::memcpy(line + length, fields[i], n);
    length += n;
  }
  return length;
}

}  // namespace pointside
