// The batch mode's POSIX side: processors by affinity, descriptors by the
// open-files limit, small stacks with an alternate signal stack on each
// thread that runs cases, the list and the outcomes on standard input and
// output whatever their flags, and the stops by a fault signal that another
// process sent and by the user's signals.
#include "run/batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "errors/faults.h"
#include "textio/sysfile.h"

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

// The most descriptors the batch counts on, whatever the limit says.
constexpr rlim_t kMostDescriptors = rlim_t{1} << 20;

// The descriptors open now below `limit`, from the process's own list; -1
// where there is none to read.
long OpenDescriptors(rlim_t limit) {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  long open = 0;
  while (const dirent* entry = ::readdir(listing)) {
    char* end = nullptr;
    const unsigned long fd = std::strtoul(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && fd < limit) ++open;
  }
  // The listing's own descriptor is among them.
  const long own = ::dirfd(listing) >= 0 && static_cast<rlim_t>(::dirfd(listing)) < limit ? 1 : 0;
  ::closedir(listing);
  return open - own;
}

}  // namespace

unsigned SpareDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return UINT_MAX;
  // No limit at all is the largest number there is.
  const rlim_t cap = std::min(limit.rlim_cur, kMostDescriptors);
  long open = OpenDescriptors(cap);
  if (open < 0) {
    // Without the list, each descriptor is asked for in turn.
    open = 0;
    for (rlim_t fd = 0; fd < cap; ++fd) open += ::fcntl(static_cast<int>(fd), F_GETFD) != -1 ? 1 : 0;
  }
  const auto used = static_cast<rlim_t>(open);
  return used < cap ? static_cast<unsigned>(cap - used) : 0;
}

std::size_t CaseThreadStack() {
  // Some systems ask more of every thread (large pages): never less than
  // they ask.  Where it cannot tell, sysconf gives -1.
  return static_cast<std::size_t>(std::max(::sysconf(_SC_THREAD_STACK_MIN), long{POINTSIDE_CASE_STACK_BYTES}));
}

std::int32_t ReadList(char* buffer, std::uint32_t size, std::uint32_t* got) {
  *got = 0;
  for (;;) {
    // The wait lets the user's stops through only while it waits, so that
    // one that comes just before it cannot be missed.
    sigset_t held, before;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    if (InterruptRequested() != 0) {
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return kListInterrupted;
    }
    pollfd input{STDIN_FILENO, POLLIN, {}};
    const int ready = ::ppoll(&input, 1, nullptr, &before);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (ready == -1 && error == EINTR) continue;
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n >= 0) {
      *got = static_cast<std::uint32_t>(n);
      return 0;
    }
    // A list that does not block has nothing yet: the wait above comes again.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return MapErrno(errno);
  }
}

bool ListReady() {
  pollfd input{STDIN_FILENO, POLLIN, {}};
  return ::poll(&input, 1, 0) > 0;
}

namespace {

// After a write that failed part of the way: a regular file keeps its whole
// lines, and the offset is put back where the last of them ends.
void CutBackToWholeLine(const char* bytes, std::size_t written) {
  struct stat st {};
  if (written == 0 || ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t end = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (end < 0) return;
  std::size_t keep = written;
  while (keep > 0 && bytes[keep - 1] != '\n') --keep;
  const off_t cut = end - static_cast<off_t>(written - keep);
  if (::ftruncate(STDOUT_FILENO, cut) == 0) ::lseek(STDOUT_FILENO, cut, SEEK_SET);
}

}  // namespace

bool WriteOutcomes(const char* bytes, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes + written, length - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // An output that does not block is full for now: it is waited on.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd output{STDOUT_FILENO, POLLOUT, {}};
      ::poll(&output, 1, -1);
      continue;
    }
    CutBackToWholeLine(bytes, written);
    return false;
  }
  return true;
}

std::int64_t ListSize() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

std::int64_t ListStart() { return ::lseek(STDIN_FILENO, 0, SEEK_CUR); }

std::uint64_t Microseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

bool ErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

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

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> g_interrupt{0};
sigset_t g_before_hold;

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

void OnInterrupt(int signal) {
  // A second stop while the first is under way: at once.
  if (g_interrupt.load() != 0) EndByInterrupt(signal);
  g_interrupt.store(signal);
}

}  // namespace

void InstallInterrupts() {
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  action.sa_mask = InterruptSet();
  // No SA_RESTART: a wait for the list or for a named pipe comes back, and
  // the batch looks at what was asked.
  action.sa_flags = 0;
  for (int signal : kInterrupts) {
    struct sigaction now {};
    // One the process was started to ignore (nohup, a background job) stays
    // ignored.
    if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void HoldInterrupts() {
  const sigset_t set = InterruptSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &g_before_hold);
}

void ReleaseInterrupts() { ::pthread_sigmask(SIG_SETMASK, &g_before_hold, nullptr); }

int InterruptRequested() { return g_interrupt.load(std::memory_order_relaxed); }

const char* InterruptName(int interrupt) {
  switch (interrupt) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

void EndByInterrupt(int interrupt) {
  // The parent sees the signal, as if the batch had not caught it.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(interrupt, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, interrupt);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(interrupt);
  ::_exit(128 + interrupt);
}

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
