// A test build of the program: the same start-up as the shipped executable,
// then a real fault of the kind named by the argument instead of the run.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors/raise.h"
#include "errors/report.h"
#include "run/program.h"
#include "support/probe_library.h"
#include "textio/iocode.h"

namespace {

#if defined(__x86_64__)
volatile int g_zero = 0;
#endif
int* volatile g_null = nullptr;
int g_stop_signal = 0;

// The accesses go through assembly so that a sanitizer build reaches the
// processor fault instead of reporting the null pointer itself.
int ReadThrough(int* p) {
  int value;
#if defined(__x86_64__)
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(p) : "memory");
#elif defined(__aarch64__)
  asm volatile("ldr %w0, [%1]" : "=r"(value) : "r"(p) : "memory");
#endif
  return value;
}

void WriteThrough(int* p) {
#if defined(__x86_64__)
  asm volatile("movl $1, (%0)" : : "r"(p) : "memory");
#elif defined(__aarch64__)
  asm volatile("str wzr, [%0]" : : "r"(p) : "memory");
#endif
}

// Recurses until the stack runs out; the limit only keeps the compiler from
// calling it infinite.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == 1 << 30) return 0;
  return Recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pointside;
  StartProgram(SystemPlatformSettings());
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "read-null") == 0) return ReadThrough(g_null);
  if (std::strcmp(what, "write-null") == 0) {
    WriteThrough(g_null);
    return 0;
  }
#if defined(__x86_64__)
  if (std::strcmp(what, "integer-divide") == 0) {
    int quotient = 7;
    int divisor = g_zero;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx");
    return quotient;
  }
  if (std::strcmp(what, "illegal") == 0) asm volatile("ud2");
  if (std::strcmp(what, "privileged") == 0) asm volatile("hlt");
  if (std::strcmp(what, "x87-overflow") == 0) {
    // Unmask overflow in the unit itself; the trap arrives with the next
    // waiting instruction.
    std::uint16_t word = 0x1332 & ~0x0008;
    volatile long double big = 1e4000L;
    long double product = big;
    asm volatile("fldcw %1\n\tfmul %%st(0), %%st\n\tfwait" : "+t"(product) : "m"(word));
    return static_cast<int>(product);
  }
#elif defined(__aarch64__)
  // No integer divide traps here, and there is no x87: those two faults
  // cannot be provoked (the tests skip them).
  if (std::strcmp(what, "illegal") == 0) asm volatile("udf #0");
  if (std::strcmp(what, "privileged") == 0) {
    // The system control register belongs to the kernel's level.
    std::uint64_t control;
    asm volatile("mrs %0, sctlr_el1" : "=r"(control));
    return static_cast<int>(control);
  }
#endif
  if (std::strcmp(what, "stack-overflow") == 0) return Recurse(0);
  if (std::strcmp(what, "read-in-library") == 0) return FaultInSystemLibrary();
  if (std::strcmp(what, "hooks-removed-io") == 0) {
    RemoveErrorHooks();
    IoErrorCode = 2;
    IoCheck(Site::kCheckOpenProbe);
  }
  if (std::strcmp(what, "hooks-removed-kind1") == 0) {
    RemoveErrorHooks();
    SignalRuntimeError(1, ErrorAddress::At(Site::kCheckOpenProbe));
  }
  // A run whose stop is met by the fault signal of the second argument (a
  // number) right after the error hooks are gone.
  if (std::strcmp(what, "signal-at-stop") == 0 && argc > 2) {
    g_stop_signal = std::atoi(argv[2]);
    AfterErrorHooksRemoved = [] { SendFaultSignalToSelf(g_stop_signal); };
    RunVariables v;
    RunSequence(v);
    StopProgram(0);
  }
  if (std::strcmp(what, "no-fault-hook") == 0) {
    RemoveErrorHooks();
    return ReadThrough(g_null);
  }
  return 99;
}
