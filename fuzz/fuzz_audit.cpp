// The audit on any input: no crash, hang or leak, and the same verdict and
// texts whether the exact values take the 128-bit path where it applies or
// the long path always.
//
// Input as for fuzz_run: the failing request, its code, the read sizes (a
// byte each), the length of "polygon.sol" in two bytes (little-endian), its
// bytes, and the rest as "original.sol".
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "exact/exact.h"
#include "float/control.h"
#include "fuzz_support.h"
#include "run/audit.h"

using namespace pointside;
using namespace pointside::fuzz;

namespace {

void SetUpInput(const std::uint8_t* data, std::size_t size) {
  const fake::Fault fault =
      data[0] < static_cast<std::uint8_t>(fake::Fault::kCount) ? static_cast<fake::Fault>(data[0]) : fake::Fault::kNone;
  fake::Reset(fault, data[1], data[2]);
  const std::size_t rest = size - 5;
  std::size_t probe_length = static_cast<std::size_t>(data[3] | (data[4] << 8));
  if (probe_length > rest) probe_length = rest;
  fake::SetInput(0, data + 5, probe_length);
  fake::SetInput(1, data + 5 + probe_length, rest - probe_length);
}

bool SameAudit(const AuditResult& a, const AuditResult& b) {
  if (a.verdict != b.verdict || a.status != b.status || a.report_size != b.report_size) return false;
  for (int i = 0; i < 2; ++i)
    if (std::strcmp(a.side[i], b.side[i]) != 0 || std::strcmp(a.exact[i], b.exact[i]) != 0) return false;
  return std::memcmp(a.report, b.report, a.report_size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeFileTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  static std::int64_t scratch[kExactScratchLimbs];
  alignas(16) static unsigned char arena_memory[4096];
  AuditResult audits[2];
  for (int pass = 0; pass < 2; ++pass) {
    SetUpInput(data, size);
    ErrorArena arena{arena_memory, sizeof arena_memory, 0, sizeof arena_memory};
    AuditCase(fake::kOps, arena, kDefaultControlWord, scratch, audits[pass], pass == 1);
  }
  if (!SameAudit(audits[0], audits[1])) {
    char line[2][kAuditLineRoom];
    line[0][FormatAuditLine(audits[0], line[0])] = '\0';
    line[1][FormatAuditLine(audits[1], line[1])] = '\0';
    std::fprintf(stderr, "fuzz check failed: the short path gives '%s', the long one '%s'\n", line[0], line[1]);
    __builtin_trap();
  }
  return 0;
}
