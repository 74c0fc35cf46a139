#include "errors/faults.h"

#include <pthread.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "errors/messages.h"
#include "errors/raise.h"
#include "errors/report.h"

namespace pointside {

namespace {

constexpr std::size_t kAltStackSize = 32 * 1024;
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

// A general-protection fault in user mode (SIGSEGV with no address) from an
// instruction that needs the kernel's privilege.
bool IsPrivilegedInstruction(const unsigned char* ip) {
  switch (ip[0]) {
    case 0xF4:  // hlt
    case 0xFA:  // cli
    case 0xFB:  // sti
    case 0xE4: case 0xE5: case 0xE6: case 0xE7:  // in, out with an immediate port
    case 0xEC: case 0xED: case 0xEE: case 0xEF:  // in, out through dx
      return true;
    case 0x0F:
      // clts, invd, wbinvd, wrmsr, rdmsr, moves to and from control and debug registers
      return ip[1] == 0x06 || ip[1] == 0x08 || ip[1] == 0x09 || ip[1] == 0x30 || ip[1] == 0x32 ||
             (ip[1] >= 0x20 && ip[1] <= 0x23);
    default:
      return false;
  }
}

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

void OnFault(int signal, siginfo_t* info, void* context) {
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
  const auto* uc = static_cast<const ucontext_t*>(context);
  std::uintptr_t ip = 0, sp = 0, error_code = 0;
  if (uc != nullptr) {
    ip = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    error_code = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_ERR]);
  }
  FaultRecord fault{kStatusAccessViolation, ErrorAddress::Code(ip), 0, {0, 0}};
  if (info.si_code <= 0) {
    // Sent by a process (kill, tkill, sigqueue), not raised by the processor:
    // the fields that would name a target hold the sender's id instead.  The
    // record keeps no parameters, as one raised by software, and the signal
    // alone gives its kind.
    if (signal == SIGFPE) fault.code = kStatusFloatInvalidOperation;
    if (signal == SIGILL) fault.code = kStatusIllegalInstruction;
    return fault;
  }
  auto target = reinterpret_cast<std::uintptr_t>(info.si_addr);
  switch (signal) {
    case SIGFPE:
      fault.code = FloatingPointCode(info.si_code);
      break;
    case SIGILL:
      fault.code = (info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG) ? kStatusPrivilegedInstruction
                                                                               : kStatusIllegalInstruction;
      break;
    case SIGSEGV:
    case SIGBUS:
    default:
      if (signal == SIGSEGV && info.si_code == SI_KERNEL && ip != 0 &&
          IsPrivilegedInstruction(reinterpret_cast<const unsigned char*>(ip))) {
        fault.code = kStatusPrivilegedInstruction;
      } else if (signal == SIGSEGV && IsStackOverflow(target, sp)) {
        fault.code = kStatusStackOverflow;
      } else {
        fault.code = kStatusAccessViolation;
        fault.parameter_count = 2;
        // Bit 1 of the page-fault error code is set for a write.
        fault.parameters[0] = (error_code & 2) != 0 ? 1 : 0;
        fault.parameters[1] = target;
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

void RemoveFaultHandlers() {
  // The process is about to end: a fault signal sent from outside now waits,
  // blocked, instead of ending it by the default action or bringing the
  // handler back into a stopping run.  Blocking them is all the removal
  // needs: nothing but the exit comes after this.
  sigset_t faults = FaultSignals();
  pthread_sigmask(SIG_BLOCK, &faults, nullptr);
}

}  // namespace pointside
