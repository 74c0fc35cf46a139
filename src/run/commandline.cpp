#include "run/commandline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "errors/report.h"
#include "exact/exact.h"
#include "float/control.h"
#include "run/addresses.h"
#include "run/audit.h"
#include "run/manual.h"
#include "run/program.h"

#ifndef POINTSIDE_VERSION
#error "POINTSIDE_VERSION must be defined by the build (the project version)"
#endif

namespace pointside {

namespace {

constexpr int kAnswered = 0;
constexpr int kNotAnswered = 2;

constexpr const char kHelp[] =
    "Usage: pointside\n"
    "       pointside --audit | --svg\n"
    "       pointside --batch [--jobs N] [--progress] [--audit] < LIST\n"
    "       pointside --help | --version | --explain ADDRESS\n"
    "\n"
    "Run with no arguments in a directory that holds polygon.sol (two probe\n"
    "points: P1x P1y P2x P2y) and original.sol (a segment A->B: Ax Ay Bx By),\n"
    "pointside writes mertol.sol: for each probe point P the side value\n"
    "(P - A) x (B - A) with three decimals, both on one CR LF line. Positive\n"
    "means right of the line from A to B, negative left, zero on it.\n"
    "\n"
    "  --help             print this text\n"
    "  --version          print the version\n"
    "  --explain ADDRESS  tell where a run stopped whose error report gave this\n"
    "                     address (its eight hexadecimal digits, such as\n"
    "                     00010003): the step, what makes it fail, and what\n"
    "                     mertol.sol holds afterwards\n"
    "These three touch no file.\n"
    "  --audit            read the inputs as a run does, touch no file, and print\n"
    "                     VERDICT TAB SIDE1 TAB SIDE2 TAB EXACT1 TAB EXACT2: the\n"
    "                     texts the run writes (- when it fails) beside the\n"
    "                     exact side values of the numbers as written, in the\n"
    "                     same form but rounded to nearest, ties to even (- when\n"
    "                     not every number was read, ? when one lies beyond\n"
    "                     1e+-20000).  VERDICT: same (equal texts), digits (each\n"
    "                     point on its exact side), side (a point on another\n"
    "                     side: the sign of the value the run computed, zero\n"
    "                     of either sign on the line), failed, beyond\n"
    "  --svg              read the inputs as --audit does, touch no file, and\n"
    "                     print a picture of the case as an SVG document: the\n"
    "                     line A->B, its right (positive) and left (negative)\n"
    "                     sides, and the points on their exact sides, labelled\n"
    "                     with the run's texts and, where they differ, the\n"
    "                     exact ones; a failing run shows its report\n"
    "  --batch            read directory names from standard input, one a line,\n"
    "                     and do in each what a run started there does; write\n"
    "                     one line per directory to standard output, in order:\n"
    "                     STATUS TAB ADDRESS TAB CLASS TAB MESSAGE TAB DIRECTORY\n"
    "                     (0, 00000000, -, - after a success); no report is\n"
    "                     written to standard error\n"
    "  --batch --jobs N   the same, N cases at a time (-j N, --jobs=N, -jN; N from\n"
    "                     0 to 4096, 0: one for each processor); the same lines,\n"
    "                     status and files as one job.  Fewer run at once when\n"
    "                     the open-files limit or the threads allow no more\n"
    "  --batch --progress also show on standard error how far the batch has come\n"
    "                     (redrawn on a terminal, a line every 10 s otherwise)\n"
    "                     and end with a summary: cases, failed, seconds, cases/s\n"
    "  --batch --audit    the audit line of each directory, a TAB and the name;\n"
    "                     no file is written anywhere\n"
    "SIGINT, SIGTERM or SIGHUP stop a batch after the cases under way: every case\n"
    "that ran has its line, and the batch ends by that signal.\n"
    "Any other command line is ignored and the run goes on.\n"
    "\n"
    "Exit status:\n"
    "  0      the run completed: mertol.sol holds the result line; --audit:\n"
    "         the line was written, whatever the verdict\n"
    "  1      the run failed: a two-line error report on standard error\n"
    "  2      --explain was given no failing point's address, or an answer\n"
    "         (or the --audit line) could not be written; --batch could not\n"
    "         read its list or write its outcomes, ran out of open files or\n"
    "         memory, was stopped by a fault signal from another process, or\n"
    "         --jobs had no count\n"
    "  --batch: 0 when every case succeeded, 1 when any failed; stopped by\n"
    "         SIGINT, SIGTERM or SIGHUP, it ends by that signal (130, 143, 129\n"
    "         in a shell)\n"
    "  other  a last-resort \"Runtime error\" line on standard output (not met\n"
    "         in a normal run)\n"
    "\n";

void TellNotWritten(const char* reason);

// A reader that went away makes the write fail with a code, which the status
// reports, instead of ending the process.  Only a request writes this way,
// and the process ends right after.
int WriteAnswer(StandardStream stream, const char* bytes, std::size_t length) {
  IgnoreBrokenPipes();
  const char* reason = nullptr;
  if (WriteStandard(stream, bytes, length, &reason)) return kAnswered;
  if (stream == StandardStream::kOutput) TellNotWritten(reason);
  return kNotAnswered;
}

// Room for the longest answer: --help and the manual's line, with room to
// spare; a text cut short would lose its end silently.
constexpr std::size_t kAnswerRoom = 8192;
static_assert(sizeof kHelp + 256 <= kAnswerRoom);

// The answers are written with plain writes: the program carries no stream
// library for them, so a run costs nothing more for their being there.
class Answer {
 public:
  Answer& operator<<(const char* text) {
    for (; *text != '\0' && length_ < sizeof text_; ++text) text_[length_++] = *text;
    return *this;
  }
  Answer& operator<<(char c) {
    if (length_ < sizeof text_) text_[length_++] = c;
    return *this;
  }
  // Standard output may be closed, a full device or a pipe whose reader went
  // away: the answer then did not reach the user, the status says so, and
  // standard error says why.
  int WriteTo(StandardStream stream) const { return WriteAnswer(stream, text_, length_); }

 private:
  char text_[kAnswerRoom];
  std::size_t length_ = 0;
};

// One line on standard error; if that fails too, there is no one left to tell.
void TellNotWritten(const char* reason) {
  Answer line;
  line << "pointside: the answer could not be written to standard output: " << reason << '\n';
  line.WriteTo(StandardStream::kError);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// An address as the report prints it: exactly eight hexadecimal digits, in
// either case.  Anything else (a prefix, fewer digits) is no address.
std::optional<std::uint32_t> ParseAddress(const char* text) {
  if (std::strlen(text) != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!IsHexDigit(*p)) return std::nullopt;
    char c = *p;
    std::uint32_t digit = c <= '9'   ? static_cast<std::uint32_t>(c - '0')
                          : c <= 'F' ? static_cast<std::uint32_t>(c - 'A' + 10)
                                     : static_cast<std::uint32_t>(c - 'a' + 10);
    value = value << 4 | digit;
  }
  return value;
}

// The argument as it may be shown inside a one-line message: control and
// non-ASCII bytes as '?', and cut short.
void PutPrintable(Answer& answer, const char* text) {
  constexpr std::size_t kLongest = 40;
  std::size_t shown = 0;
  for (const char* p = text; *p != '\0' && shown < kLongest; ++p, ++shown)
    answer << ((*p >= 0x20 && *p < 0x7F) ? *p : '?');
  if (std::strlen(text) > kLongest) answer << "...";
}

int Explain(const char* argument) {
  std::optional<std::uint32_t> address = ParseAddress(argument);
  const FailingPoint* row = address ? FindFailingPoint(*address) : nullptr;
  Answer answer;
  if (row == nullptr) {
    answer << "pointside: '";
    PutPrintable(answer, argument);
    if (address) answer << "' is no failing point of this program; the manual lists them all (" << kManualName << ")\n";
    else
      answer << "' is not an address as an error report prints it; give its eight hexadecimal digits, such as "
                "00010003\n";
    answer.WriteTo(StandardStream::kError);
    return kNotAnswered;
  }
  char digits[9];
  auto value = static_cast<std::uint32_t>(row->site);
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = "0123456789ABCDEF"[value & 0xF];
  digits[8] = '\0';
  answer << digits << ": " << row->step << "\n"
         << "Cause: " << row->cause << "\n"
         << "mertol.sol afterwards: " << row->afterwards << "\n";
  return answer.WriteTo(StandardStream::kOutput);
}

int Print(const char* text, const char* more = "") {
  Answer answer;
  answer << text << more;
  return answer.WriteTo(StandardStream::kOutput);
}

}  // namespace

std::optional<int> AnswerRequest(int argc, const char* const argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Print(kHelp, kManualLine);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return Print("pointside " POINTSIDE_VERSION "\n");
  if (argc == 3 && std::strcmp(argv[1], "--explain") == 0) return Explain(argv[2]);
  return std::nullopt;
}

namespace {

constexpr const char kWrongJobs[] =
    "pointside: --jobs takes a number of cases at a time from 0 to 4096 (0: one for each processor)\n";

// A count of cases at a time, all digits, at most 4096.
std::optional<unsigned> ParseJobs(const char* text) {
  // More threads than this would be no faster on any machine.
  constexpr unsigned kMostJobs = 4096;
  if (*text == '\0') return std::nullopt;
  unsigned jobs = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9' || jobs > kMostJobs) return std::nullopt;
    jobs = jobs * 10 + static_cast<unsigned>(*digit - '0');
  }
  if (jobs > kMostJobs) return std::nullopt;
  return jobs;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

BatchRequest Refuse(const char* answer) {
  WriteStandard(StandardStream::kError, answer, std::strlen(answer));
  BatchRequest refused{};
  refused.status = 2;
  return refused;
}

}  // namespace

BatchRequest ParseBatchRequest(int argc, const char* const argv[]) {
  const BatchRequest plain{false, 1, false, 0, false};
  if (argc < 2 || std::strcmp(argv[1], "--batch") != 0) return plain;
  BatchRequest request{true, 1, false, 0, false};
  for (int i = 2; i < argc; ++i) {
    const char* word = argv[i];
    // The count as its own word (--jobs N, -j N) or joined to the option
    // (--jobs=N, -jN), as other command-line tools take it.
    const char* count = nullptr;
    if (std::strcmp(word, "--jobs") == 0 || std::strcmp(word, "-j") == 0) {
      if (i + 1 == argc) return Refuse(kWrongJobs);
      count = argv[++i];
    } else if (StartsWith(word, "--jobs=")) {
      count = word + std::strlen("--jobs=");
    } else if (StartsWith(word, "-j")) {
      count = word + 2;
    } else if (std::strcmp(word, "--progress") == 0) {
      request.progress = true;
      continue;
    } else if (std::strcmp(word, "--audit") == 0) {
      request.audit = true;
      continue;
    } else if (i == 2) {
      // Any other first word behind --batch leaves the command line
      // ignored, as before the batch had options.
      return plain;
    } else {
      static constexpr char kWrongWord[] =
          "pointside: --batch takes only --jobs N, --progress and --audit (see pointside --help)\n";
      return Refuse(kWrongWord);
    }
    const std::optional<unsigned> jobs = ParseJobs(count);
    if (!jobs) return Refuse(kWrongJobs);
    request.jobs = *jobs;
  }
  return request;
}

AuditShows AuditRequest(int argc, const char* const argv[]) {
  if (argc != 2) return AuditShows::kNothing;
  if (std::strcmp(argv[1], "--audit") == 0) return AuditShows::kLine;
  if (std::strcmp(argv[1], "--svg") == 0) return AuditShows::kPicture;
  return AuditShows::kNothing;
}

void RunAudit(const PlatformSettings& platform, AuditShows shows) {
  StartProgram(platform);
  // Off the stack, which holds no more here than in a run.
  alignas(16) static unsigned char arena_memory[4096];
  static std::int64_t scratch[kExactScratchLimbs];
  ErrorArena arena = ArenaOn(arena_memory, sizeof arena_memory);
  static AuditResult result;
  AuditCase(SystemFileOps(), arena, StartupControlWord, scratch, result);
  if (shows == AuditShows::kPicture) {
    const std::size_t size = DrawAuditedCase(result, nullptr, 0);
    auto* picture = static_cast<char*>(std::malloc(size));
    if (picture == nullptr) {
      TellNotWritten("out of memory");
      StopProgram(kNotAnswered);
    }
    DrawAuditedCase(result, picture, size);
    StopProgram(WriteAnswer(StandardStream::kOutput, picture, size));
  }
  char line[kAuditLineRoom + 2];
  std::size_t length = FormatAuditLine(result, line);
  line[length++] = '\n';
  line[length] = '\0';
  Answer answer;
  answer << line;
  StopProgram(answer.WriteTo(StandardStream::kOutput));
}

}  // namespace pointside
