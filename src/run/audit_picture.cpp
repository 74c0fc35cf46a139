// The picture of an audited case: the audit's result as a sketch.  A file of
// its own, as the picture is not in every build.
#include <cstring>
#include <string_view>

#include "run/audit.h"
#include "run/picture.h"

namespace pointside {

std::size_t DrawAuditedCase(const AuditResult& result, char* out, std::size_t room) {
  CaseSketch sketch;
  std::memcpy(sketch.numbers, result.numbers, sizeof sketch.numbers);
  sketch.numbers_read = result.numbers_read;
  for (int i = 0; i < result.numbers_read; ++i) sketch.number_text[i] = result.number_text[i];
  // The picture keeps its own names for the verdicts, in the same order.
  static_assert(static_cast<int>(Verdict::kBeyond) == static_cast<int>(AuditVerdict::kBeyond));
  sketch.verdict = static_cast<Verdict>(result.verdict);
  const bool failed = result.verdict == AuditVerdict::kFailed;
  for (int p = 0; p < 2; ++p) {
    if (!failed) sketch.side[p] = result.side[p];
    // "-" and "?" stand for no exact value.
    if (result.exact_sign[p] != 2) sketch.exact[p] = result.exact[p];
    constexpr ExactSign kSigns[3] = {ExactSign::kNegative, ExactSign::kZero, ExactSign::kPositive};
    sketch.exact_sign[p] = result.exact_sign[p] != 2 ? kSigns[result.exact_sign[p] + 1] : ExactSign::kUnknown;
  }
  // The report's two lines, each ended by CR LF.
  std::string_view rest(result.report, result.report_size);
  for (std::string_view& line : sketch.report) {
    const std::size_t end = rest.find("\r\n");
    line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  }
  return DrawCase(sketch, out, room);
}

}  // namespace pointside
