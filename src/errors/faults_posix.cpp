#include "errors/faults_posix.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "errors/messages.h"
#include "errors/raise.h"
#include "errors/report.h"

namespace pointside {

namespace {

constexpr std::size_t kAltStackSize = std::size_t{32} * 1024;
alignas(16) unsigned char g_alt_stack[kAltStackSize];
constexpr int kSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

// The lowest address the main stack may grow down to, to tell a stack
// overflow from another access violation.
std::uintptr_t g_stack_top = 0;
std::uintptr_t g_stack_limit = 0;

void NoteStackBounds() {
  int here;
  g_stack_top = reinterpret_cast<std::uintptr_t>(&here);
  rlimit limit{};
  std::uintptr_t size = 8u << 20;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) size = limit.rlim_cur;
  g_stack_limit = g_stack_top > size ? g_stack_top - size : 0;
}

bool IsStackOverflow(std::uintptr_t target, std::uintptr_t stack_pointer) {
  // The target lies in the guard area below the stack's limit, or just below
  // the stack pointer of a stack that has used up its room.
  constexpr std::uintptr_t kSlack = 1u << 20;
  if (target >= g_stack_top) return false;
  if (g_stack_limit != 0 && target + kSlack >= g_stack_limit && target < g_stack_limit + kSlack) return true;
  return stack_pointer < g_stack_limit + kSlack && target + 65536 >= stack_pointer && target < g_stack_top;
}

// What the interrupted context tells about a fault: where it happened, the
// stack pointer, the address it tried to reach and whether that was a write.
struct Interrupted {
  std::uintptr_t ip = 0;
  std::uintptr_t sp = 0;
  std::uintptr_t target = 0;
  bool write = false;
};

#if defined(__x86_64__)

// A general-protection fault in user mode (SIGSEGV with no address) from an
// instruction that needs the kernel's privilege.
bool IsPrivilegedInstruction(const unsigned char* ip) {
  switch (ip[0]) {
    case 0xF4:  // hlt
    case 0xFA:  // cli
    case 0xFB:  // sti
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:  // in, out with an immediate port
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:  // in, out through dx
      return true;
    case 0x0F:
      // clts, invd, wbinvd, wrmsr, rdmsr, moves to and from control and debug registers
      return ip[1] == 0x06 || ip[1] == 0x08 || ip[1] == 0x09 || ip[1] == 0x30 || ip[1] == 0x32 ||
             (ip[1] >= 0x20 && ip[1] <= 0x23);
    default: return false;
  }
}

bool IsPrivilegedFault(int signal, const siginfo_t& info, std::uintptr_t ip) {
  // The context hands the instruction's address over as an integer.
  return signal == SIGSEGV && info.si_code == SI_KERNEL && ip != 0 &&
         IsPrivilegedInstruction(reinterpret_cast<const unsigned char*>(ip));  // NOLINT(performance-no-int-to-ptr)
}

Interrupted ReadContext(const ucontext_t* uc, const siginfo_t& info) {
  Interrupted at;
  at.target = reinterpret_cast<std::uintptr_t>(info.si_addr);
  if (uc == nullptr) return at;
  at.ip = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  at.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
  // Bit 1 of the page-fault error code is set for a write.
  at.write = (static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_ERR]) & 2) != 0;
  return at;
}

#elif defined(__aarch64__)

// The context hands the instruction's address over as an integer.
std::uint32_t InstructionAt(std::uintptr_t ip) {
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const void*>(ip), sizeof word);  // NOLINT(performance-no-int-to-ptr)
  return word;
}

// An instruction that user mode may not execute: a move to or from a system
// register, or a system operation, that belongs to a higher exception level
// (op1 other than 3), masking interrupts, the exception returns, and the
// calls into the hypervisor and the secure monitor.  User mode gets an
// undefined-instruction exception for them, so they arrive as SIGILL.
bool IsPrivilegedInstruction(std::uint32_t word) {
  if ((word & 0xFFC00000) == 0xD5000000) {  // system instruction class
    const std::uint32_t op0 = (word >> 19) & 3, op1 = (word >> 16) & 7, crn = (word >> 12) & 15;
    const std::uint32_t op2 = (word >> 5) & 7;
    if (op0 != 0) return op1 != 3;                          // SYS, SYSL, MSR and MRS of a register
    if (crn == 4) return op1 != 3 || op2 == 6 || op2 == 7;  // MSR of a PSTATE field; 6, 7: DAIFSet, DAIFClr
    return false;                                           // hints, barriers
  }
  if ((word & 0xFFE0001F) == 0xD4000002 || (word & 0xFFE0001F) == 0xD4000003) return true;      // hvc, smc
  return word == 0xD69F03E0 || word == 0xD69F0BFF || word == 0xD69F0FFF || word == 0xD6BF03E0;  // eret(aa|ab), drps
}

bool IsPrivilegedFault(int signal, const siginfo_t& info, std::uintptr_t ip) {
  // Only a fault the kernel raised for an instruction: the instruction at the
  // pc was fetched, so it can be read.
  return signal == SIGILL && info.si_code > 0 && ip != 0 && IsPrivilegedInstruction(InstructionAt(ip));
}

// Whether a load or store instruction writes memory, read from its encoding.
// Atomic read-modify-write instructions count as writes.
bool InstructionWrites(std::uint32_t word) {
  if ((word & 0x0A000000) != 0x08000000) return false;  // not a load or store
  const bool load_bit = ((word >> 22) & 1) != 0;
  const std::uint32_t opc = (word >> 22) & 3;
  switch ((word >> 28) & 3) {
    case 0:  // exclusive and ordered accesses, compare and swap; vector structures
      if ((word & 0x3F200000) == 0x08200000 && ((word & 0x00800000) != 0 || (word & 0x80000000) == 0))
        return true;  // cas, casp: the acquire bit stands where the load bit does elsewhere
      return !load_bit;
    case 1:  // loads of a literal; ordered accesses with an unscaled offset; memory tags
      if ((word & 0x01000000) == 0) return false;
      if ((word & 0xFF000000) == 0xD9000000) return (word & 0x0C00) != 0 || (opc & 1) == 0;  // but ldg, ldgm
      return opc == 0;
    case 2:  // pairs
      return !load_bit;
    default: {  // single registers
      const bool vector = (word & 0x04000000) != 0;
      const bool register_form = (word & 0x01000000) == 0 && (word & 0x00200000) != 0;
      if (register_form && (word & 0x0C00) == 0) return (word & 0xF000) != 0xC000;  // atomics, but ldapr
      if (register_form && (word & 0x0400) != 0) return false;                      // loads with pointer authentication
      return opc == 0 || (vector && opc == 2);
    }
  }
}

// The syndrome the kernel stores for a data abort, when the context carries
// it: the write bit (WnR) of a data abort from a lower or the same level,
// except for cache maintenance, which counts as a read.
bool SyndromeTellsWrite(const mcontext_t& mc, bool* write) {
  const unsigned char* records = mc.__reserved;
  std::size_t offset = 0;
  while (offset + sizeof(_aarch64_ctx) <= sizeof mc.__reserved) {
    _aarch64_ctx head;
    std::memcpy(&head, records + offset, sizeof head);
    if (head.magic == 0 || head.size < sizeof head || head.size > sizeof mc.__reserved - offset) return false;
    if (head.magic == ESR_MAGIC && head.size >= sizeof(esr_context)) {
      esr_context esr;
      std::memcpy(&esr, records + offset, sizeof esr);
      const auto exception_class = (esr.esr >> 26) & 0x3F;
      if (exception_class != 0x24 && exception_class != 0x25) return false;
      *write = (esr.esr & (1u << 6)) != 0 && (esr.esr & (1u << 8)) == 0;
      return true;
    }
    offset += head.size;
  }
  return false;
}

Interrupted ReadContext(const ucontext_t* uc, const siginfo_t& info) {
  Interrupted at;
  at.target = reinterpret_cast<std::uintptr_t>(info.si_addr);
  if (uc == nullptr) return at;
  const mcontext_t& mc = uc->uc_mcontext;
  at.ip = static_cast<std::uintptr_t>(mc.pc);
  at.sp = static_cast<std::uintptr_t>(mc.sp);
  at.target = static_cast<std::uintptr_t>(mc.fault_address);
  // Without the syndrome (an emulator may leave it out), the faulting
  // instruction tells.  A fault at the pc itself is the fetch of an
  // instruction, which can then not be read; a signal another process sent
  // has no faulting instruction.
  if (!SyndromeTellsWrite(mc, &at.write) && info.si_code > 0 && at.ip != 0 && at.target - at.ip >= 4)
    at.write = InstructionWrites(InstructionAt(at.ip));
  return at;
}

#else
#error "no reading of a fault's context for this processor"
#endif

std::uint32_t FloatingPointCode(int si_code) {
  switch (si_code) {
    case FPE_INTDIV: return kStatusIntegerDivideByZero;
    case FPE_INTOVF: return kStatusIntegerOverflow;
    case FPE_FLTDIV: return kStatusFloatDivideByZero;
    case FPE_FLTOVF: return kStatusFloatOverflow;
    case FPE_FLTUND: return kStatusFloatUnderflow;
    case FPE_FLTRES: return kStatusFloatInexactResult;
    case FPE_FLTSUB: return kStatusArrayBoundsExceeded;
    case FPE_FLTINV:
    default: return kStatusFloatInvalidOperation;
  }
}

sigset_t FaultSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// Passes through the handler.  A fault inside the handler's own work comes
// back to it; past this many passes even the numbered line has failed, and
// the process ends at once.  (The outermost handler stops nested passes with
// the numbered line well before.)
constexpr int kMaxFaultPasses = 6;
std::atomic<int> g_fault_passes{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");

std::atomic<SentFaultHookFn> g_sent_hook{nullptr};

void OnFault(int signal, siginfo_t* info, void* context) {
  if (info->si_code <= 0) {
    if (SentFaultHookFn hook = g_sent_hook.load(); hook != nullptr) {
      hook(signal);
      return;
    }
  }
  // The handler is entered with the four fault signals blocked, so no other
  // one can arrive before this test.  A signal sent by another process once
  // the run is ending, by a fault or by any other error, is dropped: the run
  // ends with the one report already under way.
  if (info->si_code <= 0 && (g_fault_passes.load() != 0 || HandlerEntered())) return;
  if (++g_fault_passes > kMaxFaultPasses)
    ::_exit(FaultRuntimeErrorNumber(signal == SIGFPE   ? kStatusFloatInvalidOperation
                                    : signal == SIGILL ? kStatusIllegalInstruction
                                                       : kStatusAccessViolation));
  // A fault of the processor cannot wait (blocked, it would end the process
  // with a core), so the four are let through again for the handler's own
  // work.  Each signal from outside then takes one frame and leaves at the
  // test above with the four blocked again: however many arrive, the
  // alternate stack holds at most one of them at a time.
  sigset_t faults = FaultSignals();
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  FaultRecord fault = FaultRecordFromSignal(signal, *info, context);
  RaiseFault(fault);
}

}  // namespace

FaultRecord FaultRecordFromSignal(int signal, const siginfo_t& info, const void* context) {
  const Interrupted at = ReadContext(static_cast<const ucontext_t*>(context), info);
  FaultRecord fault{kStatusAccessViolation, ErrorAddress::Code(at.ip), 0, {0, 0}};
  if (info.si_code <= 0) {
    // Sent by a process (kill, tkill, sigqueue), not raised by the processor:
    // the fields that would name a target hold the sender's id instead.  The
    // record keeps no parameters, as one raised by software, and the signal
    // alone gives its kind.
    if (signal == SIGFPE) fault.code = kStatusFloatInvalidOperation;
    if (signal == SIGILL) fault.code = kStatusIllegalInstruction;
    return fault;
  }
  switch (signal) {
    case SIGFPE: fault.code = FloatingPointCode(info.si_code); break;
    case SIGILL:
      fault.code = (info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG || IsPrivilegedFault(signal, info, at.ip))
                       ? kStatusPrivilegedInstruction
                       : kStatusIllegalInstruction;
      break;
    case SIGSEGV:
    case SIGBUS:
    default:
      if (IsPrivilegedFault(signal, info, at.ip)) {
        fault.code = kStatusPrivilegedInstruction;
      } else if (signal == SIGSEGV && IsStackOverflow(at.target, at.sp)) {
        fault.code = kStatusStackOverflow;
      } else {
        fault.code = kStatusAccessViolation;
        fault.parameter_count = 2;
        fault.parameters[0] = at.write ? 1 : 0;
        fault.parameters[1] = at.target;
      }
      break;
  }
  return fault;
}

void InstallFaultHandlers() {
  NoteStackBounds();
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = sizeof g_alt_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  // All four blocked on entry, so that signals sent from outside cannot
  // pile frames on the alternate stack; the handler lets them through again
  // once it has checked where it stands.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  action.sa_mask = FaultSignals();
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
  // A write past the file-size limit, like one to a closed pipe, fails with
  // a code instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Every run pays for these two at start-up, so they go to the kernel
// directly, with its own set of 64 bits: the library's wrapper would first
// build, copy and filter a set sixteen times that size, each time.
void ChangeFaultMask(int how) {
  std::uint64_t mask = 0;
  for (int signal : kSignals) mask |= std::uint64_t{1} << (signal - 1);
  ::syscall(SYS_rt_sigprocmask, how, &mask, nullptr, sizeof mask);
}

}  // namespace

void SetSentFaultHook(SentFaultHookFn hook) { g_sent_hook.store(hook); }

void HoldFaultSignals() { ChangeFaultMask(SIG_BLOCK); }

void ReleaseFaultSignals() { ChangeFaultMask(SIG_UNBLOCK); }

void RemoveFaultHandlers() {
  // The stop held the four signals before it took the error hooks away, so
  // that one sent from outside waits for the exit instead of ending the
  // process by its default action or reaching a handler without hooks:
  // nothing is left to remove, as nothing but the exit comes after this.
}

}  // namespace pointside
