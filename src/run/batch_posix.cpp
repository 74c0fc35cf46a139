// The batch mode's POSIX side: processors by affinity, an alternate signal
// stack on each thread that runs cases, and the stop by a fault signal that
// another process sent.
#include "run/batch.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "errors/faults.h"

namespace pointside {

const bool kNamesEndAtCarriageReturn = false;

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

namespace {

constexpr std::size_t kAltStackSize = std::size_t{64} * 1024;
thread_local constinit void* g_alt_stack = nullptr;

pthread_t g_lines_thread;
std::atomic<BatchStopFn> g_stop{nullptr};
std::atomic<bool> g_stoppable{false};
std::atomic<int> g_pending{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written inside a signal handler");

void OnSentFault(int signal) {
  // Only the thread that holds the lines can write them: the signal goes on
  // to it, and the case on this thread carries on until the process ends.
  if (!::pthread_equal(::pthread_self(), g_lines_thread)) {
    ::pthread_kill(g_lines_thread, signal);
    return;
  }
  if (g_stoppable.load()) g_stop.load()(signal);
  g_pending.store(signal);
}

}  // namespace

void PrepareCaseThread() {
  // A fault in a case is reported from the signal handler, which needs a
  // stack of its own on this thread as on the first one.
  g_alt_stack = std::malloc(kAltStackSize);
  if (g_alt_stack == nullptr) return;
  stack_t stack{};
  stack.ss_sp = g_alt_stack;
  stack.ss_size = kAltStackSize;
  ::sigaltstack(&stack, nullptr);
}

void FinishCaseThread() {
  if (g_alt_stack == nullptr) return;
  stack_t stack{};
  stack.ss_flags = SS_DISABLE;
  ::sigaltstack(&stack, nullptr);
  std::free(g_alt_stack);
  g_alt_stack = nullptr;
}

void InstallBatchStop(BatchStopFn stop) {
  g_lines_thread = ::pthread_self();
  g_stop.store(stop);
  SetSentFaultHook(&OnSentFault);
}

void SetStoppable(bool stoppable) {
  g_stoppable.store(stoppable);
  // A signal that came while the stop had to wait stops the batch now.
  if (stoppable) {
    if (int signal = g_pending.load(); signal != 0) g_stop.load()(signal);
  }
}

int PendingStop() { return g_pending.load(); }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "a fault signal";
  }
}

}  // namespace pointside
