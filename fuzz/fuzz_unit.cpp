// The two float units on raw operands: every result bit and every flag of
// the software unit must be the x87's.
//
// Input: records of 21 bytes, each an operation byte (its value modulo 8:
// Add, Sub, Mul, Div, SubDoubles, FromInt64, StoreDouble, RoundToInteger)
// and two 10-byte operands as the x87 stores them (eight bytes of
// significand, then two of sign and exponent, little-endian).  SubDoubles
// reads its two doubles from the significands, FromInt64 its integer from
// the first; the one-operand operations ignore the second.  A short last
// record is padded with zeros.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/unit_pair.h"

using namespace pointside;
using namespace pointside::testing;

namespace {

constexpr std::size_t kRecord = 21;

Extended Operand(const std::uint8_t* bytes) {
  Extended x;
  std::memcpy(&x.significand, bytes, 8);
  std::memcpy(&x.sign_exponent, bytes + 8, 2);
  return x;
}

}  // namespace

#if defined(POINTSIDE_HAVE_X87)
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  x87::Reset(0x1332);
  return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at < size; at += kRecord) {
    std::uint8_t record[kRecord] = {};
    std::memcpy(record, data + at, size - at < kRecord ? size - at : kRecord);
    const auto op = static_cast<UnitOp>(record[0] % kUnitOpCount);
    const UnitOperands operands{Operand(record + 1), Operand(record + 11)};
    const UnitResult software = RunSoft(op, operands);
#if defined(POINTSIDE_HAVE_X87)
    const UnitResult hardware = RunX87(op, operands);
    if (!(hardware == software)) {
      std::fprintf(stderr, "fuzz check failed: the units disagree: %s\n",
                   DescribeUnitMismatch(op, operands, hardware, software).c_str());
      __builtin_trap();
    }
#else
    // Nothing to compare with; the software unit must still run cleanly
    // under the sanitizers.
    (void)software;
#endif
  }
  return 0;
}
