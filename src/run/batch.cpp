#include "run/batch.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "errors/report.h"
#include "exact/exact.h"
#include "run/audit.h"
#include "run/case.h"
#include "run/program.h"

namespace pointside {

namespace {

// Outcomes are handed on in pieces of this size, and before every wait for
// more names, so that a caller that feeds names one at a time gets each
// outcome before it sends the next.
constexpr std::size_t kOutputChunk = std::size_t{64} * 1024;
constexpr std::size_t kInputChunk = std::size_t{64} * 1024;
// Error objects of one case: the two preallocated errors and the few a run
// can raise, as in a process.
constexpr std::size_t kCaseArenaSize = 4096;
// Cases in flight per job: enough that a worker rarely waits for the thread
// that hands them out, few enough that the list's length never matters.
constexpr unsigned kWindowPerJob = 8;
// Each case in flight holds its directory open; each one running holds a
// file besides.
constexpr unsigned kDescriptorsPerJob = 2;
// How long a stop waits for the cases under way: they take microseconds,
// and one that waits longer waits for a named pipe nobody serves.
constexpr std::uint64_t kStopGraceMicroseconds = 1000000;
// How often a thread that waits for a case looks whether a stop was asked.
constexpr long kWaitSliceNanoseconds = 100000000;

constexpr std::int32_t kErrorNotEnoughMemory = 8;
constexpr std::int32_t kErrorOperationAborted = 995;

void Complain(const char* text) { WriteStandard(StandardStream::kError, text, std::strlen(text)); }

// A case's files, opened in its directory.  A single run would have had
// the descriptors and memory it needed, so running out of them here says
// nothing about the case: it is noted, and the batch ends instead of
// reporting an outcome that no run would give.  So is a wait that a stop
// cut short: the case is left as a killed process would leave it.
thread_local constinit bool g_ran_out = false;
thread_local constinit bool g_cut_short = false;

std::int32_t Note(std::int32_t code) {
  if (code == kErrorTooManyOpenFiles || code == kErrorNotEnoughMemory) g_ran_out = true;
  if (code == kErrorOperationAborted && InterruptRequested() != 0) g_cut_short = true;
  return code;
}
std::int32_t CaseOpenForReading(const char* name, Handle* handle) {
  return Note(SystemFileOps().open_for_reading(name, handle));
}
std::int32_t CaseCreateForWriting(const char* name, Handle* handle) {
  return Note(SystemFileOps().create_for_writing(name, handle));
}
// The text layer reads on after a failed read until the number ends: once a
// wait was cut short, the case's further reads fail at once rather than wait
// again.
std::int32_t CaseRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  if (g_cut_short) {
    *bytes_read = 0;
    return kErrorOperationAborted;
  }
  return Note(SystemFileOps().read(handle, buffer, size, bytes_read));
}
std::int32_t CaseWrite(Handle handle, const void* buffer, std::uint32_t size) {
  return Note(SystemFileOps().write(handle, buffer, size));
}
std::int32_t CaseClose(Handle handle) { return SystemFileOps().close(handle); }
FileType CaseFileType(Handle handle) { return SystemFileOps().file_type(handle); }
Handle NoStandardHandle(int) { return kInvalidHandle; }
constexpr SysFileOps kCaseOps{&CaseOpenForReading, &CaseCreateForWriting, &CaseRead,        &CaseWrite,
                              &CaseClose,          &CaseFileType,         &NoStandardHandle};

// The inputs of a directory that cannot be entered count as missing.
std::int32_t NothingToOpen(const char*, Handle*) { return kErrorFileNotFound; }
constexpr SysFileOps kNothingHere{&NothingToOpen, &NothingToOpen, &CaseRead,        &CaseWrite,
                                  &CaseClose,     &CaseFileType,  &NoStandardHandle};

bool WaitGoesOn() { return InterruptRequested() == 0; }

// How a case ended for the batch.
enum class Ran : std::uint8_t { kRan, kRanOut, kCutShort };

// What a thread needs to run cases: the error objects of one case at a time,
// and for audits the room of the exact arithmetic.
struct CaseRunner {
  unsigned char* arena_memory;
  ErrorArena arena;
  std::int64_t* scratch;

  bool Start(bool audit) {
    arena_memory = static_cast<unsigned char*>(std::malloc(kCaseArenaSize));
    arena = ErrorArena{arena_memory, kCaseArenaSize, 0, kCaseArenaSize};
    scratch = audit ? static_cast<std::int64_t*>(std::malloc(kExactScratchLimbs * sizeof(std::int64_t))) : nullptr;
    return arena_memory != nullptr && (!audit || scratch != nullptr);
  }
  void Free() {
    std::free(arena_memory);
    std::free(scratch);
  }

  // Runs the case in `directory` (as opened), under `control_word`, or
  // audits it into `*audit` when that is given.  Resources that ran out, or
  // a wait a stop cut short, leave no outcome.
  Ran Run(CaseDirectory& directory, DirectoryOpen opened, std::uint16_t control_word, CaseOutcome& outcome,
          AuditResult* audit) {
    g_ran_out = false;
    g_cut_short = false;
    const CaseDirectory* previous = UseCaseDirectory(opened == DirectoryOpen::kOpened ? &directory : nullptr);
    const SysFileOps& ops = opened == DirectoryOpen::kOpened ? kCaseOps : kNothingHere;
    if (audit != nullptr) {
      AuditCase(ops, arena, control_word, scratch, *audit);
    } else {
      RunVariables v;
      RunFiles files;
      outcome = RunCase(ops, arena, control_word, v, files);
    }
    UseCaseDirectory(previous);
    CloseCaseDirectory(directory);
    return g_ran_out ? Ran::kRanOut : g_cut_short ? Ran::kCutShort : Ran::kRan;
  }
};

// The line of a case: its outcome, or its audit when there is one.
bool AppendCaseLine(const char* name, std::size_t length, const CaseOutcome& outcome, const AuditResult* audit,
                    ByteBuffer& out) {
  if (audit != nullptr) {
    char line[kAuditLineRoom + 1];
    std::size_t n = FormatAuditLine(*audit, line);
    line[n++] = '\t';
    return out.Append(line, n) && out.Append(name, length) && out.Append("\n");
  }
  if (outcome.error == nullptr) return AppendOutcomeLine(name, length, 0, 0, "-", "-", out);
  return AppendOutcomeLine(name, length, outcome.status, static_cast<std::uint32_t>(outcome.address.value),
                           outcome.error->ClassName(), outcome.error->message_text, out);
}

// Why a batch ends before its list does.
enum class Ending : std::uint8_t { kNone, kNoResources, kNoMemory, kCannotWrite, kCannotRead, kInterrupted };

void Explain(Ending ending) {
  switch (ending) {
    case Ending::kNone:
    case Ending::kInterrupted: return;
    case Ending::kNoResources:
      Complain("pointside: the system ran out of open files or memory; the batch ends here\n");
      return;
    case Ending::kNoMemory: Complain("pointside: out of memory\n"); return;
    case Ending::kCannotWrite: Complain("pointside: cannot write the outcomes\n"); return;
    case Ending::kCannotRead: Complain("pointside: cannot read the list of directories\n"); return;
  }
}

// A line of text built in place: the program carries no formatting library.
class Text {
 public:
  // What does not fit is left out.
  Text& operator<<(const char* text) {
    const std::size_t taken = std::min(std::strlen(text), sizeof text_ - length_);
    std::memcpy(text_ + length_, text, taken);
    length_ += taken;
    return *this;
  }
  Text& operator<<(std::uint64_t number) {
    char digits[20];
    int count = 0;
    do digits[count++] = static_cast<char>('0' + number % 10);
    while ((number /= 10) != 0);
    while (count > 0 && length_ < sizeof text_) text_[length_++] = digits[--count];
    return *this;
  }
  // Seconds as 12 s, 4:05 or 1:02:03.
  Text& Duration(std::uint64_t seconds) {
    if (seconds < 60) return *this << seconds << " s";
    if (seconds >= 3600) *this << seconds / 3600 << ":" << (seconds / 60 % 60 < 10 ? "0" : "");
    *this << seconds / 60 % 60 << ":" << (seconds % 60 < 10 ? "0" : "") << seconds % 60;
    return *this;
  }
  void WriteToError() const { WriteStandard(StandardStream::kError, text_, length_); }
  std::size_t length() const { return length_; }

 private:
  char text_[256];
  std::size_t length_ = 0;
};

// How far the batch has come, on standard error: on a terminal one line
// redrawn in place, elsewhere a plain line now and then; a summary at the
// end.  Only the thread that writes the lines counts.
class Progress {
 public:
  void Start(bool shown) {
    shown_ = shown;
    if (!shown_) return;
    terminal_ = ErrorIsTerminal();
    start_ = Microseconds();
    next_ = start_ + Period();
    const std::int64_t size = ListSize();
    const std::int64_t before = ListStart();
    if (size > 0 && before >= 0 && before < size) list_bytes_ = static_cast<std::uint64_t>(size - before);
  }
  // A case whose line went out; `name_bytes` is its listing with the line end.
  void Count(bool failed, std::size_t name_bytes) {
    if (!shown_) return;
    ++cases_;
    failed_ += failed ? 1 : 0;
    done_bytes_ += name_bytes;
    if (const std::uint64_t now = Microseconds(); now >= next_) {
      Show(now);
      next_ = now + Period();
    }
  }
  void Finish() {
    if (!shown_) return;
    const std::uint64_t elapsed = Microseconds() - start_;
    Text line;
    if (terminal_) line << "\r\033[K";
    line << "pointside: " << cases_ << " cases, " << failed_ << " failed, " << elapsed / 1000000 << ".";
    const std::uint64_t millis = elapsed / 1000 % 1000;
    line << (millis < 100 ? "0" : "") << (millis < 10 ? "0" : "") << millis << " s, " << Rate(elapsed) << " cases/s\n";
    line.WriteToError();
  }

 private:
  std::uint64_t Period() const { return terminal_ ? 250000 : 10000000; }
  std::uint64_t Rate(std::uint64_t elapsed) const { return elapsed == 0 ? 0 : cases_ * 1000000 / elapsed; }
  void Show(std::uint64_t now) {
    const std::uint64_t elapsed = now - start_;
    Text line;
    if (terminal_) line << "\r";
    line << "pointside: " << cases_ << " cases, " << failed_ << " failed, " << Rate(elapsed) << " cases/s, ";
    line.Duration(elapsed / 1000000);
    if (list_bytes_ != 0 && done_bytes_ != 0) {
      const std::uint64_t done = done_bytes_ < list_bytes_ ? done_bytes_ : list_bytes_;
      line << ", " << done * 100 / list_bytes_ << "% of the list, about ";
      // What is left takes as long a byte as what is done took.
      const auto left = static_cast<unsigned __int128>(elapsed) * (list_bytes_ - done) / done;
      line.Duration(static_cast<std::uint64_t>(left / 1000000)) << " left";
    }
    line << (terminal_ ? "\033[K" : "\n");
    line.WriteToError();
  }

  bool shown_ = false;
  bool terminal_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t next_ = 0;
  std::uint64_t cases_ = 0;
  std::uint64_t failed_ = 0;
  std::uint64_t list_bytes_ = 0;
  std::uint64_t done_bytes_ = 0;
};

// One listed directory on its way through the workers.
struct Slot {
  ByteBuffer name;
  ByteBuffer line;
  CaseDirectory directory;
  DirectoryOpen opened;
  bool failed;
  Ran ran;
  bool no_memory;
  std::atomic<bool> done;
};

// The index a waiting thread waits for when it waits for no case, and when
// it waits for every case under way.
constexpr std::size_t kNobody = ~std::size_t{0};
constexpr std::size_t kEveryone = kNobody - 1;

timespec WaitUntil() {
  timespec until{};
  ::clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += kWaitSliceNanoseconds;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  return until;
}

// The batch: the thread that reads the list hands the cases out in order and
// writes their lines in order; with more than one job, workers run them.
class Batch {
 public:
  // Plans `asked` jobs (0: one for each processor) within what the process
  // may open, and starts them; false when there is no memory.
  bool Start(unsigned asked, bool progress, bool audit) {
    // Every case runs under the control word this process started with,
    // on whichever thread it runs.
    control_word_ = StartupControlWord;
    audit_ = audit;
    if (!runner_.Start(audit_)) return false;
    chunk_ = static_cast<char*>(std::malloc(kInputChunk));
    if (chunk_ == nullptr) return false;
    unsigned jobs = asked != 0 ? asked : UsableProcessors();
    const char* fewer = nullptr;
    if (jobs > 1) {
      // A window of directories opened ahead of the workers, and a file for
      // each running case, all within the open-files limit: a single run
      // would have had its files, so the batch takes no more than it leaves.
      const unsigned spare = SpareDescriptors();
      if (spare / kDescriptorsPerJob < jobs) {
        jobs = spare / kDescriptorsPerJob;
        // One for each processor means as many as fit.
        if (asked != 0) fewer = "the open-files limit leaves room for no more";
      }
      window_ = std::min(jobs * kWindowPerJob, spare - jobs);
    }
    // The thread that reads the list runs cases too, whenever it would
    // otherwise wait for them: N jobs are N - 1 workers and that thread, so
    // that N threads share N processors.
    if (jobs > 1) {
      if (!StartWorkers(jobs - 1)) return false;
      if (started_ < jobs - 1) fewer = "no more threads could be started";
    }
    jobs_ = started_ + 1;
    if (fewer != nullptr) {
      Text line;
      line << "pointside: --jobs " << std::uint64_t{asked != 0 ? asked : UsableProcessors()} << ": running "
           << std::uint64_t{jobs_} << (jobs_ == 1 ? " case" : " cases") << " at a time: " << fewer << "\n";
      line.WriteToError();
    }
    progress_.Start(progress);
    return true;
  }

  // Ends the workers and gives everything back.
  void Finish() {
    StopWorkers();
    if (slots_ != nullptr) {
      for (unsigned i = 0; i < window_; ++i) {
        slots_[i].name.Free();
        slots_[i].line.Free();
      }
    }
    std::free(slots_);
    std::free(workers_);
    std::free(chunk_);
    pending_.Free();
    out_.Free();
    runner_.Free();
  }

  int ReadAndRun();

  // The summary of a batch that went through its list or ended early.
  void Summarize() { progress_.Finish(); }

  // Writes the lines that are complete, says why the batch stopped and ends
  // the process.  Called from the signal handler on the thread that holds
  // the lines, while it waits or runs a case: nothing else touches them
  // then, and the workers' finished lines are read in order up to the first
  // one still running.  The case running now is left as a killed process
  // leaves it.
  [[noreturn]] void StopBySignal(int signal) {
    WriteOutcomes(out_.data(), out_.size());
    for (std::size_t i = collected_; i < dispatched_; ++i) {
      Slot& slot = slots_[i % window_];
      if (!slot.done.load(std::memory_order_acquire) || slot.ran != Ran::kRan || slot.no_memory) break;
      WriteOutcomes(slot.line.data(), slot.line.size());
    }
    Complain("pointside: the batch was stopped by ");
    Complain(SignalName(signal));
    Complain(" from another process\n");
    EndProcess(2);
  }

  // A stop the user asked for: no more cases start, those under way finish
  // (one that waits for ever is given up), the line of every case that ran
  // goes out in the listed order, and the process ends by the signal.
  [[noreturn]] void StopByInterrupt() {
    const int interrupt = InterruptRequested();
    if (jobs_ > 1) {
      ::pthread_mutex_lock(&lock_);
      quitting_ = true;
      ::pthread_cond_broadcast(&work_);
      const std::size_t under_way = taken_;
      awaited_.store(kEveryone);
      const std::uint64_t give_up = Microseconds() + kStopGraceMicroseconds;
      for (std::size_t i = collected_; i < under_way && Microseconds() < give_up;) {
        if (slots_[i % window_].done.load()) {
          ++i;
          continue;
        }
        const timespec until = WaitUntil();
        ::pthread_cond_timedwait(&finished_, &lock_, &until);
      }
      ::pthread_mutex_unlock(&lock_);
      for (std::size_t i = collected_; i < under_way; ++i) {
        Slot& slot = slots_[i % window_];
        if (!slot.done.load(std::memory_order_acquire) || slot.ran != Ran::kRan || slot.no_memory) continue;
        if (!out_.Append(slot.line.data(), slot.line.size())) break;
        progress_.Count(slot.failed, slot.name.size() + 1);
      }
    }
    WriteOutcomes(out_.data(), out_.size());
    progress_.Finish();
    Text line;
    line << "pointside: the batch was stopped by " << InterruptName(interrupt)
         << "; every case that ran has its line\n";
    line.WriteToError();
    EndByInterrupt(interrupt);
  }

  Ending ending() const { return ending_; }

 private:
  // Starts up to `jobs` workers on small stacks of their own; false when
  // there is no memory for their slots.
  bool StartWorkers(unsigned jobs) {
    slots_ = static_cast<Slot*>(std::calloc(window_, sizeof(Slot)));
    workers_ = static_cast<pthread_t*>(std::calloc(jobs, sizeof(pthread_t)));
    if (slots_ == nullptr || workers_ == nullptr) return false;
    for (unsigned i = 0; i < window_; ++i) new (&slots_[i]) Slot{};
    pthread_attr_t attributes;
    const bool sized = ::pthread_attr_init(&attributes) == 0;
    if (sized && CaseThreadStack() != 0) ::pthread_attr_setstacksize(&attributes, CaseThreadStack());
    // The workers start with the user's stops held: they reach the thread
    // that reads the list, which alone can end the batch in order.
    HoldInterrupts();
    for (; started_ < jobs; ++started_)
      if (::pthread_create(&workers_[started_], sized ? &attributes : nullptr, &Batch::Work, this) != 0) break;
    ReleaseInterrupts();
    if (sized) ::pthread_attr_destroy(&attributes);
    return true;
  }

  void StopWorkers() {
    if (started_ == 0) return;
    ::pthread_mutex_lock(&lock_);
    quitting_ = true;
    ::pthread_cond_broadcast(&work_);
    ::pthread_mutex_unlock(&lock_);
    for (unsigned i = 0; i < started_; ++i) ::pthread_join(workers_[i], nullptr);
    started_ = 0;
    quitting_ = false;
  }

  static void* Work(void* self) {
    PrepareCaseThread();
    static_cast<Batch*>(self)->WorkerLoop();
    FinishCaseThread();
    return nullptr;
  }

  void WorkerLoop() {
    CaseRunner runner;
    const bool have_runner = runner.Start(audit_);
    for (;;) {
      ::pthread_mutex_lock(&lock_);
      while (!quitting_ && taken_ == dispatched_) ::pthread_cond_wait(&work_, &lock_);
      // Quitting before the list's end leaves what was handed out unrun.
      if (quitting_) {
        ::pthread_mutex_unlock(&lock_);
        break;
      }
      const std::size_t index = taken_++;
      ::pthread_mutex_unlock(&lock_);
      RunSlot(index, have_runner ? &runner : nullptr);
    }
    if (have_runner) runner.Free();
  }

  // Runs the case listed `index` with `runner` (none: there was no memory
  // for one) and marks it done.
  void RunSlot(std::size_t index, CaseRunner* runner) {
    Slot& slot = slots_[index % window_];
    slot.line.Clear();
    CaseOutcome outcome{};
    AuditResult audit{};
    AuditResult* const audited = audit_ ? &audit : nullptr;
    slot.ran =
        runner != nullptr ? runner->Run(slot.directory, slot.opened, control_word_, outcome, audited) : Ran::kRanOut;
    slot.failed = audited != nullptr ? audit.verdict == AuditVerdict::kFailed : outcome.error != nullptr;
    slot.no_memory = runner == nullptr || (slot.ran == Ran::kRan && !AppendCaseLine(slot.name.data(), slot.name.size(),
                                                                                    outcome, audited, slot.line));
    // The thread that writes the lines is woken only when it waits for
    // this very case (or for all): one wake-up for many cases.  It sets
    // what it waits for before it looks at `done`, and this side sets
    // `done` before it looks at that: one of the two sees the other.
    slot.done.store(true);
    if (const std::size_t awaited = awaited_.load(); awaited == index || awaited == kEveryone) {
      ::pthread_mutex_lock(&lock_);
      ::pthread_cond_signal(&finished_);
      ::pthread_mutex_unlock(&lock_);
    }
  }

  // One name from the list; false when the batch must end.
  bool Take(char* name, std::size_t length);
  bool RunHere(const char* name, std::size_t length);
  bool HandOut(const char* name, std::size_t length);
  // Waits until the case listed `index` is done; false when a stop was
  // asked for meanwhile.
  bool WaitFor(std::size_t index);
  // Writes the lines of the cases in flight up to (not including) the
  // listing `until`, waiting for them; false when the batch must end.
  bool CollectUntil(std::size_t until);
  bool AddLine(const char* bytes, std::size_t length);
  bool Flush();
  // Ends the batch early, after the cases listed before the one that could
  // not run; its status.
  int EndEarly();

  unsigned jobs_ = 1;
  bool audit_ = false;
  std::uint16_t control_word_ = 0;
  CaseRunner runner_{};
  char* chunk_ = nullptr;
  ByteBuffer pending_;  // the start of a name whose line end has not come yet
  ByteBuffer out_;
  bool any_failed_ = false;
  Ending ending_ = Ending::kNone;
  Progress progress_;

  // With workers: the window of listings in flight.  Listing i is in slot
  // i % window_; those from collected_ to dispatched_ are in flight, and
  // those from taken_ on wait for a worker.
  unsigned window_ = 0;
  Slot* slots_ = nullptr;
  pthread_t* workers_ = nullptr;
  unsigned started_ = 0;
  std::size_t collected_ = 0;
  std::size_t dispatched_ = 0;
  std::size_t taken_ = 0;
  bool quitting_ = false;
  std::atomic<std::size_t> awaited_{kNobody};
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work_ = PTHREAD_COND_INITIALIZER;
  pthread_cond_t finished_ = PTHREAD_COND_INITIALIZER;
};

Batch* g_batch = nullptr;

[[noreturn]] void StopTheBatch(int signal) { g_batch->StopBySignal(signal); }

bool Batch::AddLine(const char* bytes, std::size_t length) {
  if (!out_.Append(bytes, length)) {
    ending_ = Ending::kNoMemory;
    return false;
  }
  return out_.size() < kOutputChunk || Flush();
}

bool Batch::Flush() {
  bool written = WriteOutcomes(out_.data(), out_.size());
  out_.Clear();
  if (!written) ending_ = Ending::kCannotWrite;
  return written;
}

bool Batch::RunHere(const char* name, std::size_t length) {
  CaseDirectory directory;
  const DirectoryOpen opened = OpenCaseDirectory(name, length, false, directory);
  if (opened == DirectoryOpen::kNoResources) {
    ending_ = Ending::kNoResources;
    return false;
  }
  CaseOutcome outcome{};
  AuditResult audit{};
  AuditResult* const audited = audit_ ? &audit : nullptr;
  SetStoppable(true);
  const Ran ran = runner_.Run(directory, opened, control_word_, outcome, audited);
  SetStoppable(false);
  if (ran != Ran::kRan) {
    ending_ = ran == Ran::kRanOut ? Ending::kNoResources : Ending::kInterrupted;
    return false;
  }
  const bool failed = audited != nullptr ? audit.verdict == AuditVerdict::kFailed : outcome.error != nullptr;
  any_failed_ = any_failed_ || failed;
  // The line goes straight behind the others.
  if (!AppendCaseLine(name, length, outcome, audited, out_)) {
    ending_ = Ending::kNoMemory;
    return false;
  }
  progress_.Count(failed, length + 1);
  return out_.size() < kOutputChunk || Flush();
}

bool Batch::WaitFor(std::size_t index) {
  Slot& slot = slots_[index % window_];
  while (!slot.done.load(std::memory_order_acquire)) {
    if (InterruptRequested() != 0) break;
    ::pthread_mutex_lock(&lock_);
    // Rather than wait, this thread runs the next case no worker has taken.
    if (taken_ < dispatched_) {
      const std::size_t next = taken_++;
      ::pthread_mutex_unlock(&lock_);
      SetStoppable(true);
      RunSlot(next, &runner_);
      SetStoppable(false);
      continue;
    }
    // Nothing left to take: the workers have every case up to this one.
    SetStoppable(true);
    awaited_.store(index);
    while (!slot.done.load() && InterruptRequested() == 0) {
      const timespec until = WaitUntil();
      ::pthread_cond_timedwait(&finished_, &lock_, &until);
    }
    // `awaited_` may keep this case's number: no other case has it, so no
    // worker wakes this thread for it again.
    ::pthread_mutex_unlock(&lock_);
    SetStoppable(false);
  }
  if (slot.done.load(std::memory_order_acquire)) return true;
  ending_ = Ending::kInterrupted;
  return false;
}

bool Batch::CollectUntil(std::size_t until) {
  while (collected_ < until && WaitFor(collected_)) {
    Slot& slot = slots_[collected_ % window_];
    if (slot.ran != Ran::kRan || slot.no_memory) {
      ending_ = slot.no_memory               ? Ending::kNoMemory
                : slot.ran == Ran::kCutShort ? Ending::kInterrupted
                                             : Ending::kNoResources;
      return false;
    }
    any_failed_ = any_failed_ || slot.failed;
    const bool added = AddLine(slot.line.data(), slot.line.size());
    progress_.Count(slot.failed, slot.name.size() + 1);
    slot.done.store(false, std::memory_order_relaxed);
    ++collected_;
    if (!added) return false;
  }
  // Short of it only when the wait for a case was cut short.
  return collected_ == until;
}

bool Batch::HandOut(const char* name, std::size_t length) {
  // With the window full, the older half of it leaves before a new listing
  // comes in: one wait for many cases rather than one for each.  The last
  // of the half is waited for first, since the workers take them in order.
  if (dispatched_ - collected_ == window_) {
    const std::size_t half = collected_ + (window_ + 1) / 2;
    if (!WaitFor(half - 1) || !CollectUntil(half)) return false;
  }
  Slot& slot = slots_[dispatched_ % window_];
  slot.name.Clear();
  if (!slot.name.Append(name, length) || !slot.name.Terminate()) {
    ending_ = Ending::kNoMemory;
    return false;
  }
  slot.opened = OpenCaseDirectory(slot.name.data(), length, true, slot.directory);
  if (slot.opened == DirectoryOpen::kNoResources) {
    ending_ = Ending::kNoResources;
    return false;
  }
  if (slot.opened == DirectoryOpen::kOpened) {
    // The same directory listed again, under this name or another, runs
    // only after the earlier listing has finished, as with one job.
    for (std::size_t i = dispatched_; i-- > collected_;) {
      const Slot& earlier = slots_[i % window_];
      if (earlier.opened == DirectoryOpen::kOpened && earlier.directory.volume == slot.directory.volume &&
          earlier.directory.index == slot.directory.index) {
        if (!CollectUntil(i + 1)) {
          CloseCaseDirectory(slot.directory);
          return false;
        }
        break;
      }
    }
  }
  ::pthread_mutex_lock(&lock_);
  ++dispatched_;
  ::pthread_cond_signal(&work_);
  ::pthread_mutex_unlock(&lock_);
  return true;
}

bool Batch::Take(char* name, std::size_t length) {
  // A stop asked for: no case starts any more.
  if (InterruptRequested() != 0) {
    ending_ = Ending::kInterrupted;
    return false;
  }
  // Lists written with CR LF on Windows: the CR is no part of the name.
  if (kNamesEndAtCarriageReturn && length > 0 && name[length - 1] == '\r') --length;
  name[length] = '\0';
  return jobs_ <= 1 ? RunHere(name, length) : HandOut(name, length);
}

// A listing that could not run ends the batch.  The cases listed before it
// still finish and their lines go out, as one job would have run and written
// them first; then the batch ends for the listing's reason, unless one of
// them ended it sooner.  A stop the user asked for ends it in its own way.
int Batch::EndEarly() {
  // Once lines cannot go out, or the user asked to stop, nothing more is
  // collected here.
  if (ending_ != Ending::kCannotWrite && ending_ != Ending::kInterrupted) {
    const Ending ending = ending_;
    const bool all_in = jobs_ <= 1 || CollectUntil(dispatched_);
    if (ending_ != Ending::kCannotWrite && ending_ != Ending::kInterrupted && Flush() && all_in) ending_ = ending;
  }
  return 2;
}

// Reads names, one a line, and runs each; the status of the whole batch.
int Batch::ReadAndRun() {
  for (;;) {
    // Every line of the names read so far goes out before the batch waits
    // for more; a list that is there to read needs no such pause.
    if (!ListReady()) {
      if (jobs_ > 1 && !CollectUntil(dispatched_)) return EndEarly();
      if (!Flush()) return 2;
    }
    std::uint32_t got = 0;
    SetStoppable(true);
    const std::int32_t code = ReadList(chunk_, kInputChunk - 1, &got);
    SetStoppable(false);
    if (code == kListInterrupted) {
      ending_ = Ending::kInterrupted;
      return 2;
    }
    if (code != 0) {
      ending_ = Ending::kCannotRead;
      return EndEarly();
    }
    if (got == 0) break;
    char* data = chunk_;
    std::size_t left = got;
    while (void* found = std::memchr(data, '\n', left)) {
      const auto length = static_cast<std::size_t>(static_cast<char*>(found) - data);
      bool ok;
      if (pending_.size() == 0) {
        ok = Take(data, length);
      } else {
        ok = pending_.Append(data, length) && pending_.Terminate();
        if (!ok) ending_ = Ending::kNoMemory;
        ok = ok && Take(pending_.data(), pending_.size());
        pending_.Clear();
      }
      if (!ok) return EndEarly();
      data += length + 1;
      left -= length + 1;
    }
    if (!pending_.Append(data, left)) {
      ending_ = Ending::kNoMemory;
      return EndEarly();
    }
  }
  // A last name without its line feed is a name all the same.
  if (pending_.size() != 0) {
    if (!pending_.Terminate()) {
      ending_ = Ending::kNoMemory;
      return EndEarly();
    }
    if (!Take(pending_.data(), pending_.size())) return EndEarly();
  }
  if (jobs_ > 1 && !CollectUntil(dispatched_)) return EndEarly();
  if (!Flush()) return 2;
  return any_failed_ ? 1 : 0;
}

}  // namespace

void ByteBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

bool ByteBuffer::Reserve(std::size_t more) {
  if (capacity_ - size_ >= more) return true;
  std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
  while (capacity - size_ < more) capacity *= 2;
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

bool ByteBuffer::Append(const void* bytes, std::size_t length) {
  if (length == 0) return true;
  if (!Reserve(length)) return false;
  std::memcpy(data_ + size_, bytes, length);
  size_ += length;
  return true;
}

bool ByteBuffer::Append(const char* text) { return Append(text, std::strlen(text)); }

bool ByteBuffer::Terminate() {
  if (!Reserve(1)) return false;
  data_[size_] = '\0';
  return true;
}

bool AppendOutcomeLine(const char* directory, std::size_t length, int status, std::uint32_t address,
                       const char* class_name, const char* message, ByteBuffer& out) {
  char head[11];
  head[0] = static_cast<char>('0' + status);
  head[1] = '\t';
  for (int i = 9; i >= 2; --i, address >>= 4) head[i] = "0123456789ABCDEF"[address & 0xF];
  head[10] = '\t';
  return out.Append(head, sizeof head) && out.Append(class_name) && out.Append("\t") && out.Append(message) &&
         out.Append("\t") && out.Append(directory, length) && out.Append("\n");
}

void RunBatch(const PlatformSettings& platform, unsigned jobs, bool progress, bool audit) {
  StartProgram(platform);
  int status = 2;
  // A list that was closed before the start is no empty list.
  if (StandardInputWasClosed()) {
    Complain("pointside: cannot read the list of directories: standard input is closed\n");
    StopProgram(status);
  }
  // Off the stack, which holds no more in the batch than in a single run.
  auto* batch = static_cast<Batch*>(std::malloc(sizeof(Batch)));
  if (batch == nullptr) {
    Complain("pointside: out of memory\n");
    StopProgram(status);
  }
  new (batch) Batch{};
  g_batch = batch;
  InstallBatchStop(&StopTheBatch);
  InstallInterrupts();
  SetWaitGoesOn(&WaitGoesOn);
  if (batch->Start(jobs, progress, audit)) {
    status = batch->ReadAndRun();
  } else {
    Complain("pointside: out of memory\n");
  }
  // A stop the user asked for, while the batch ran or as it ended.
  if (batch->ending() == Ending::kInterrupted || InterruptRequested() != 0) batch->StopByInterrupt();
  batch->Summarize();
  Explain(batch->ending());
  // A stop asked for while the last lines went out: they are all written.
  if (int signal = PendingStop(); signal != 0) StopTheBatch(signal);
  // A batch that ended early may leave a worker in a case that waits for
  // ever (a pipe nobody writes): the process ends around it, as a killed
  // one would.  Only a batch that went through its list waits for its idle
  // workers.
  if (batch->ending() == Ending::kNone) batch->Finish();
  StopProgram(status);
}

}  // namespace pointside
