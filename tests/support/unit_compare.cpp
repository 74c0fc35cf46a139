// The long comparison of the two float units, for runs outside CI:
//
//   unit_compare COUNT [SEED]
//
// Runs every boundary case, then COUNT random operations (every operation
// in turn, operands drawn from SEED, default 1) on the x87 and on the
// software unit, and compares result bits and flags.  Prints the number of
// compared operations, the mismatches (the first few in full) and the time
// taken.  Exit status: 0 when all agreed, 1 on any mismatch, 2 on a usage
// error or a machine without the x87.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/unit_operands.h"

using namespace pointside;
using namespace pointside::testing;

namespace {

bool ParseNumber(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 0);
  return *text != '\0' && *text != '-' && *end == '\0' && errno == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 0, seed = 1;
  if (argc < 2 || argc > 3 || !ParseNumber(argv[1], count) || (argc == 3 && !ParseNumber(argv[2], seed))) {
    std::fprintf(stderr,
                 "usage: %s COUNT [SEED]\n"
                 "Compares the x87 and the software unit on every boundary case, then on COUNT\n"
                 "random operations drawn from SEED (default 1).\n",
                 argv[0]);
    return 2;
  }
#if !defined(POINTSIDE_HAVE_X87)
  std::fprintf(stderr, "%s: this machine has no x87 to compare the software unit with\n", argv[0]);
  return 2;
#else
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t compared = 0, mismatches = 0;
  constexpr std::uint64_t kShown = 20;
  auto compare = [&](UnitOp op, const UnitOperands& o) {
    const UnitResult hardware = RunX87(op, o);
    const UnitResult software = RunSoft(op, o);
    ++compared;
    if (hardware == software) [[likely]]
      return;
    if (++mismatches <= kShown) std::printf("mismatch: %s\n", DescribeUnitMismatch(op, o, hardware, software).c_str());
  };

  x87::Reset(0x1332);
  ForEachBoundaryCase(compare);
  Random random(seed);
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto op = static_cast<UnitOp>(i % kUnitOpCount);
    compare(op, RandomOperands(random, op));
  }

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seed %llu: %llu operations compared, %llu mismatches, %.1f s\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(compared), static_cast<unsigned long long>(mismatches), seconds);
  return mismatches == 0 ? 0 : 1;
#endif
}
