// The audit of a case through file operations of the test's own: what the
// command line and the library cannot reach (a failing read, the control
// word, the report that stays in the result).
#include "run/audit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "errors/classes.h"
#include "exact/exact.h"
#include "float/control.h"
#include "textio/sysfile.h"

namespace pointside {
namespace {

// "polygon.sol" and "original.sol" from strings, and a read of the latter
// that fails with `read_code` when it is not 0.
struct Inputs {
  std::string polygon, original;
  std::int32_t read_code = 0;
  std::size_t at[2] = {0, 0};
};
Inputs* g_inputs = nullptr;

std::int32_t Open(const char* name, Handle* handle) {
  if (std::strcmp(name, "polygon.sol") == 0) *handle = 3;
  else if (std::strcmp(name, "original.sol") == 0) *handle = 4;
  else return kErrorFileNotFound;
  g_inputs->at[*handle - 3] = 0;
  return 0;
}
std::int32_t Refuse(const char*, Handle*) { return kErrorAccessDenied; }
std::int32_t Read(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* got) {
  *got = 0;
  if (handle == 4 && g_inputs->read_code != 0) return g_inputs->read_code;
  const std::string& text = handle == 3 ? g_inputs->polygon : g_inputs->original;
  std::size_t& at = g_inputs->at[handle - 3];
  const std::size_t n = std::min<std::size_t>(size, text.size() - at);
  std::memcpy(buffer, text.data() + at, n);
  at += n;
  *got = static_cast<std::uint32_t>(n);
  return 0;
}
std::int32_t Write(Handle, const void*, std::uint32_t) { return kErrorAccessDenied; }
std::int32_t Close(Handle) { return 0; }
FileType Type(Handle) { return FileType::kDisk; }
Handle Standard(int) { return kInvalidHandle; }
constexpr SysFileOps kOps{&Open, &Refuse, &Read, &Write, &Close, &Type, &Standard};

std::string Line(const AuditResult& result) {
  char line[kAuditLineRoom];
  return {line, FormatAuditLine(result, line)};
}

AuditResult Audit(Inputs inputs, std::uint16_t control_word = kDefaultControlWord) {
  g_inputs = &inputs;
  alignas(16) static unsigned char arena_memory[4096];
  static std::vector<std::int64_t> scratch(kExactScratchLimbs);
  ErrorArena arena = ArenaOn(arena_memory, sizeof arena_memory);
  AuditResult result{};
  AuditCase(kOps, arena, control_word, scratch.data(), result);
  g_inputs = nullptr;
  return result;
}

TEST(AuditCase, KeepsTheRunsFailureAndItsReport) {
  const AuditResult ok = Audit({"0 -1 0 1", "0 0 1 0"});
  EXPECT_EQ(Line(ok), "same\t1.000\t-1.000\t1.000\t-1.000");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.report_size, 0u);
  // The result file is never asked for (these operations refuse to create
  // one): the audit keeps it.
  const AuditResult failed = Audit({"1e300 0 0 0", "0 0 0 1e300"});
  EXPECT_EQ(Line(failed), "failed\t-\t-\t 1.0E+0600\t0.000");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(std::string(failed.report, failed.report_size),
            "Exception EOverflow in module pointside at 00020052.\r\nFloating point overflow.\r\n\r\n");
}

TEST(AuditCase, ANumberReadAfterAFailedReadIsNoNumber) {
  // The end of the file that a failed read gives reads as zero in the run,
  // but the numbers it stands for were never read.
  const AuditResult r = Audit({"0 -1 0 1", "0 0 1 0", 5});
  EXPECT_EQ(Line(r), "failed\t-\t-\t-\t-");
  EXPECT_EQ(std::string(r.report, r.report_size).substr(0, 41), "Exception EInOutError in module pointside");
  // Every number read but one beyond the range: a failed run, no values.
  EXPECT_EQ(Line(Audit({"1e30000 0 0 0", "0 0 1 0"})), "failed\t-\t-\t?\t?");
}

TEST(AuditCase, NumbersMissingAtTheEndAreZeroAndInfinityHasItsSign) {
  EXPECT_EQ(Line(Audit({"", "1 2 4 6"})), "same\t2.000\t2.000\t2.000\t2.000");
  // 1e5120 reads as infinity without a fault; its exact value is in range.
  EXPECT_EQ(Line(Audit({"1e5120 0 0 0", "0 0 0 1"})), "digits\t+Inf\t0.000\t 1.0E+5120\t0.000");
}

TEST(AuditCase, ANotANumberLiesOnNoSide) {
  // With every condition masked, infinity times zero goes on as a NaN: no
  // exact value is one, so the point is off its side.
  const AuditResult r = Audit({"1e5000 0 0 0", "0 0 1 0"}, 0x133F);
  EXPECT_EQ(Line(r), "side\tNan\t0.000\t0.000\t0.000");
}

}  // namespace
}  // namespace pointside
