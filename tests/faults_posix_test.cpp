// The fault records made from the signals that stand for processor faults.
#include "errors/faults_posix.h"

#include <gtest/gtest.h>
#include <ucontext.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/raise.h"
#include "support/test_support.h"

namespace pointside {
namespace {

using testing::RaiseCatcher;

// ---------------------------------------------------------------------------
// Fault records from signals

struct SignalCase {
  int signal;
  int si_code;
  std::uint32_t fault_code;
  const ClassInfo* cls;
  const char* message;
};

const SignalCase kSignalCases[] = {
    {SIGFPE, FPE_FLTOVF, kStatusFloatOverflow, &classes::EOverflow, "Floating point overflow"},
    {SIGFPE, FPE_FLTDIV, kStatusFloatDivideByZero, &classes::EZeroDivide, "Floating point division by zero"},
    {SIGFPE, FPE_FLTINV, kStatusFloatInvalidOperation, &classes::EInvalidOp, "Invalid floating point operation"},
    {SIGFPE, FPE_FLTUND, kStatusFloatUnderflow, &classes::EUnderflow, "Floating point underflow"},
    // An inexact result counts as an invalid operation.
    {SIGFPE, FPE_FLTRES, kStatusFloatInexactResult, &classes::EInvalidOp, "Invalid floating point operation"},
    {SIGFPE, FPE_INTDIV, kStatusIntegerDivideByZero, &classes::EDivByZero, "Division by zero"},
    {SIGFPE, FPE_INTOVF, kStatusIntegerOverflow, &classes::EIntOverflow, "Integer overflow"},
    {SIGILL, ILL_PRVOPC, kStatusPrivilegedInstruction, &classes::EPrivilege, "Privileged instruction"},
    {SIGILL, ILL_ILLOPC, kStatusIllegalInstruction, &classes::EExternalException, "External exception C000001D"},
};

TEST(FaultRecordFromSignal, SignalCausesGiveTheirFaultCodes) {
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(std::to_string(c.signal) + "/" + std::to_string(c.si_code));
    siginfo_t info{};
    info.si_signo = c.signal;
    info.si_code = c.si_code;
    FaultRecord fault = FaultRecordFromSignal(c.signal, info, nullptr);
    EXPECT_EQ(fault.code, c.fault_code);
    EXPECT_TRUE(fault.address.is_code_address);
    EXPECT_EQ(fault.address.value, 0u);

    RaiseCatcher catcher;
    Exception* error = MakeFaultError(fault);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->class_info, c.cls);
    EXPECT_EQ(std::string(error->message_text, error->message_length), c.message);
  }
}

#if defined(__x86_64__)

// A segmentation fault: the interrupted instruction and, from the page
// fault's error code, whether it was a write.
TEST(FaultRecordFromSignal, SegmentationFaultIsAnAccessViolation) {
  static const unsigned char kNop[] = {0x90, 0x90};
  static const unsigned char kHalt[] = {0xF4, 0x90};
  struct Case {
    const char* what;
    int si_code;
    const unsigned char* ip;
    long long error_code;
    std::uintptr_t target;
    std::uint32_t fault_code;
    std::uintptr_t access;
  };
  const Case cases[] = {
      {"read of 0x10", SEGV_MAPERR, kNop, 4, 0x10, kStatusAccessViolation, 0},
      {"write of 0x20", SEGV_MAPERR, kNop, 4 | 2, 0x20, kStatusAccessViolation, 1},
      {"write to a read-only page", SEGV_ACCERR, kNop, 4 | 2 | 1, 0x1000, kStatusAccessViolation, 1},
      // A general-protection fault from an instruction that needs privilege.
      {"halt", SI_KERNEL, kHalt, 0, 0, kStatusPrivilegedInstruction, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ucontext_t context{};
    context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(c.ip));
    context.uc_mcontext.gregs[REG_ERR] = c.error_code;
    siginfo_t info{};
    info.si_signo = SIGSEGV;
    info.si_code = c.si_code;
    info.si_addr = reinterpret_cast<void*>(c.target);  // NOLINT(performance-no-int-to-ptr): a made-up target
    FaultRecord fault = FaultRecordFromSignal(SIGSEGV, info, &context);
    EXPECT_EQ(fault.code, c.fault_code);
    EXPECT_TRUE(fault.address.is_code_address);
    EXPECT_EQ(fault.address.value, reinterpret_cast<std::uintptr_t>(c.ip));
    if (c.fault_code == kStatusAccessViolation) {
      EXPECT_EQ(fault.parameter_count, 2u);
      EXPECT_EQ(fault.parameters[0], c.access);
      EXPECT_EQ(fault.parameters[1], c.target);
    }
  }
}

// A context interrupted at a harmless instruction that still holds the error
// code of an earlier write fault.  Returns the instruction's address.
std::uintptr_t ContextOfAnEarlierWrite(ucontext_t& context) {
  static const unsigned char kNop[] = {0x90, 0x90};
  context = ucontext_t{};
  context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(kNop));
  context.uc_mcontext.gregs[REG_ERR] = 4 | 2;
  return reinterpret_cast<std::uintptr_t>(kNop);
}

#elif defined(__aarch64__)

// The instructions the records below are made at.
alignas(4) const std::uint32_t kLoad[] = {0xB9400020};            // ldr w0, [x1]
alignas(4) const std::uint32_t kStore[] = {0xB900001F};           // str wzr, [x0]
alignas(4) const std::uint32_t kReadControl[] = {0xD5381000};     // mrs x0, sctlr_el1
alignas(4) const std::uint32_t kMaskInterrupts[] = {0xD50342DF};  // msr daifset, #2
alignas(4) const std::uint32_t kHypervisorCall[] = {0xD4000002};  // hvc #0
alignas(4) const std::uint32_t kInvalidateTlb[] = {0xD508871F};   // tlbi vmalle1
alignas(4) const std::uint32_t kReadThreadId[] = {0xD53BD040};    // mrs x0, tpidr_el0
alignas(4) const std::uint32_t kUndefined[] = {0x00000000};       // udf #0

std::uintptr_t At(const std::uint32_t* instruction) { return reinterpret_cast<std::uintptr_t>(instruction); }

// A data abort from user mode, translation fault; bit 6 is the write bit, bit
// 8 marks cache maintenance.
constexpr std::uint64_t kDataAbort = 0x92000006;

// A context interrupted at `ip`, with the kernel's syndrome record for a data
// abort from user mode when `syndrome` is not 0.
void FillContext(ucontext_t& context, std::uintptr_t ip, std::uintptr_t fault_address, std::uint64_t syndrome) {
  context = ucontext_t{};
  context.uc_mcontext.pc = ip;
  context.uc_mcontext.fault_address = fault_address;
  unsigned char* records = context.uc_mcontext.__reserved;
  if (syndrome != 0) {
    esr_context esr{};
    esr.head.magic = ESR_MAGIC;
    esr.head.size = sizeof esr;
    esr.esr = syndrome;
    std::memcpy(records, &esr, sizeof esr);
    records += sizeof esr;
  }
  const _aarch64_ctx end{0, 0};
  std::memcpy(records, &end, sizeof end);
}

// A segmentation fault: the interrupted instruction, the address from the
// context and, from the kernel's syndrome or else from the instruction
// itself, whether it was a write.
TEST(FaultRecordFromSignal, SegmentationFaultIsAnAccessViolation) {
  struct Case {
    const char* what;
    std::uintptr_t ip;
    std::uint64_t syndrome;
    std::uintptr_t target;
    std::uintptr_t access;
  };
  const Case cases[] = {
      {"read of 0x10, by the syndrome", At(kStore), kDataAbort, 0x10, 0},
      {"write of 0x20, by the syndrome", At(kLoad), kDataAbort | 1u << 6, 0x20, 1},
      {"cache maintenance counts as a read", At(kStore), kDataAbort | 1u << 6 | 1u << 8, 0x30, 0},
      {"no syndrome: a load reads", At(kLoad), 0, 0x1000, 0},
      {"no syndrome: a store writes", At(kStore), 0, 0x2000, 1},
      // The pc is the address that failed: there is no instruction to read.
      {"no syndrome: fetching an instruction", 0x40, 0, 0x40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ucontext_t context;
    FillContext(context, c.ip, c.target, c.syndrome);
    siginfo_t info{};
    info.si_signo = SIGSEGV;
    info.si_code = SEGV_MAPERR;
    info.si_addr = reinterpret_cast<void*>(c.target);
    FaultRecord fault = FaultRecordFromSignal(SIGSEGV, info, &context);
    EXPECT_EQ(fault.code, kStatusAccessViolation);
    EXPECT_TRUE(fault.address.is_code_address);
    EXPECT_EQ(fault.address.value, c.ip);
    EXPECT_EQ(fault.parameter_count, 2u);
    EXPECT_EQ(fault.parameters[0], c.access);
    EXPECT_EQ(fault.parameters[1], c.target);
  }
}

// User mode gets an undefined instruction for what belongs to the kernel; the
// instruction tells a privileged one from one that does not exist.
TEST(FaultRecordFromSignal, UndefinedInstructionThatNeedsPrivilege) {
  struct Case {
    const char* what;
    const std::uint32_t* ip;
    std::uint32_t fault_code;
  };
  const Case cases[] = {
      {"reading the system control register", kReadControl, kStatusPrivilegedInstruction},
      {"masking interrupts", kMaskInterrupts, kStatusPrivilegedInstruction},
      {"a hypervisor call", kHypervisorCall, kStatusPrivilegedInstruction},
      {"invalidating the translation buffer", kInvalidateTlb, kStatusPrivilegedInstruction},
      {"a register of user mode that is refused", kReadThreadId, kStatusIllegalInstruction},
      {"an undefined instruction", kUndefined, kStatusIllegalInstruction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ucontext_t context;
    FillContext(context, At(c.ip), 0, 0);
    siginfo_t info{};
    info.si_signo = SIGILL;
    info.si_code = ILL_ILLOPC;
    info.si_addr = const_cast<std::uint32_t*>(c.ip);
    FaultRecord fault = FaultRecordFromSignal(SIGILL, info, &context);
    EXPECT_EQ(fault.code, c.fault_code);
    EXPECT_EQ(fault.address.value, At(c.ip));
  }
}

// A context interrupted at a store that still holds the fault address and
// the syndrome of an earlier write fault.  Returns the store's address.
std::uintptr_t ContextOfAnEarlierWrite(ucontext_t& context) {
  FillContext(context, At(kStore), 0x1234, kDataAbort | 1u << 6);
  return At(kStore);
}

#endif

// A signal sent by another process: si_addr shares its storage with the
// sender's process id, and the context holds whatever the last real fault
// left, so nothing of either may reach the record.
TEST(FaultRecordFromSignal, SignalFromAnotherProcessCarriesNoTarget) {
  const std::pair<int, std::uint32_t> kinds[] = {{SIGSEGV, kStatusAccessViolation},
                                                 {SIGBUS, kStatusAccessViolation},
                                                 {SIGFPE, kStatusFloatInvalidOperation},
                                                 {SIGILL, kStatusIllegalInstruction}};
  for (auto [signal, fault_code] : kinds) {
    for (int si_code : {SI_USER, SI_TKILL, SI_QUEUE}) {
      SCOPED_TRACE(std::to_string(signal) + "/" + std::to_string(si_code));
      ucontext_t context;
      const std::uintptr_t ip = ContextOfAnEarlierWrite(context);
      siginfo_t info{};
      info.si_signo = signal;
      info.si_code = si_code;
      info.si_pid = 0x6E51;
      info.si_uid = 1000;
      FaultRecord fault = FaultRecordFromSignal(signal, info, &context);
      EXPECT_EQ(fault.code, fault_code);
      EXPECT_EQ(fault.address.value, ip);
      EXPECT_EQ(fault.parameter_count, 0u);
      EXPECT_EQ(fault.parameters[0], 0u);
      EXPECT_EQ(fault.parameters[1], 0u);
    }
  }
}

}  // namespace
}  // namespace pointside
