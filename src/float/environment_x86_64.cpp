// x86-64: the x87 environment (control, status and tag words) and MXCSR.
#include <cstdint>
#include <cstring>

#include "float/control.h"
#include "float/environment.h"

namespace pointside {

namespace {

// The 28-byte image that fnstenv stores, then MXCSR.
constexpr std::size_t kX87EnvironmentSize = 28;
static_assert(kX87EnvironmentSize + sizeof(std::uint32_t) <= sizeof(CallerFloatEnvironment::bytes));

// Round to nearest, every condition masked, no flush to zero: what the
// processor starts a program with.
constexpr std::uint32_t kDefaultMxcsr = 0x1F80;

}  // namespace

void EnterRunEnvironment(CallerFloatEnvironment& saved) {
  std::uint32_t mxcsr;
  asm volatile("fnstenv %0\n\tstmxcsr %1" : "=m"(saved.bytes), "=m"(mxcsr));
  std::memcpy(saved.bytes + kX87EnvironmentSize, &mxcsr, sizeof mxcsr);
  asm volatile("ldmxcsr %0" : : "m"(kDefaultMxcsr));
  ResetFloatingPoint();
}

void LeaveRunEnvironment(const CallerFloatEnvironment& saved) {
  std::uint32_t mxcsr;
  std::memcpy(&mxcsr, saved.bytes + kX87EnvironmentSize, sizeof mxcsr);
  asm volatile("ldmxcsr %1\n\tfldenv %0" : : "m"(saved.bytes), "m"(mxcsr));
}

}  // namespace pointside
