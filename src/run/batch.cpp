#include "run/batch.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "errors/report.h"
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

constexpr std::int32_t kErrorNotEnoughMemory = 8;

void Complain(const char* text) { WriteStandard(StandardStream::kError, text, std::strlen(text)); }

// A case's files, opened in its directory.  A single run would have had
// the descriptors and memory it needed, so running out of them here says
// nothing about the case: it is noted, and the batch ends instead of
// reporting an outcome that no run would give.
thread_local constinit bool g_ran_out = false;

std::int32_t NoteRunningOut(std::int32_t code) {
  if (code == kErrorTooManyOpenFiles || code == kErrorNotEnoughMemory) g_ran_out = true;
  return code;
}
std::int32_t CaseOpenForReading(const char* name, Handle* handle) {
  return NoteRunningOut(SystemFileOps().open_for_reading(name, handle));
}
std::int32_t CaseCreateForWriting(const char* name, Handle* handle) {
  return NoteRunningOut(SystemFileOps().create_for_writing(name, handle));
}
std::int32_t CaseRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  return SystemFileOps().read(handle, buffer, size, bytes_read);
}
std::int32_t CaseWrite(Handle handle, const void* buffer, std::uint32_t size) {
  return SystemFileOps().write(handle, buffer, size);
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

// What a thread needs to run cases: the error objects of one case at a time.
struct CaseRunner {
  unsigned char* arena_memory;
  ErrorArena arena;

  bool Start() {
    arena_memory = static_cast<unsigned char*>(std::malloc(kCaseArenaSize));
    arena = ErrorArena{arena_memory, kCaseArenaSize, 0, kCaseArenaSize};
    return arena_memory != nullptr;
  }
  void Free() { std::free(arena_memory); }

  // Runs the case in `directory` (as opened), under `control_word`.
  // Resources that ran out leave no outcome.
  bool Run(CaseDirectory& directory, DirectoryOpen opened, std::uint16_t control_word, CaseOutcome& outcome) {
    g_ran_out = false;
    const CaseDirectory* previous = UseCaseDirectory(opened == DirectoryOpen::kOpened ? &directory : nullptr);
    RunVariables v;
    RunFiles files;
    outcome = RunCase(opened == DirectoryOpen::kOpened ? kCaseOps : kNothingHere, arena, control_word, v, files);
    UseCaseDirectory(previous);
    CloseCaseDirectory(directory);
    return !g_ran_out;
  }
};

bool AppendCaseLine(const char* name, std::size_t length, const CaseOutcome& outcome, ByteBuffer& out) {
  if (outcome.error == nullptr) return AppendOutcomeLine(name, length, 0, 0, "-", "-", out);
  return AppendOutcomeLine(name, length, outcome.status, static_cast<std::uint32_t>(outcome.address.value),
                           outcome.error->ClassName(), outcome.error->message_text, out);
}

// Why a batch ends before its list does.
enum class Ending : std::uint8_t { kNone, kNoResources, kNoMemory, kCannotWrite, kCannotRead, kNoWorkers };

void Explain(Ending ending) {
  switch (ending) {
    case Ending::kNone: return;
    case Ending::kNoResources:
      Complain("pointside: the system ran out of open files or memory; the batch ends here\n");
      return;
    case Ending::kNoMemory: Complain("pointside: out of memory\n"); return;
    case Ending::kCannotWrite: Complain("pointside: cannot write the outcomes\n"); return;
    case Ending::kCannotRead: Complain("pointside: cannot read the list of directories\n"); return;
    case Ending::kNoWorkers: Complain("pointside: cannot start the threads for --jobs\n"); return;
  }
}

// One listed directory on its way through the workers.
struct Slot {
  ByteBuffer name;
  ByteBuffer line;
  CaseDirectory directory;
  DirectoryOpen opened;
  bool failed;
  bool ran_out;
  bool no_memory;
  std::atomic<bool> done;
};

// The batch: the thread that reads the list hands the cases out in order and
// writes their lines in order; with more than one job, workers run them.
class Batch {
 public:
  bool Start(unsigned jobs) {
    jobs_ = jobs;
    // Every case runs under the control word this process started with,
    // on whichever thread it runs.
    control_word_ = StartupControlWord;
    if (!runner_.Start()) return false;
    chunk_ = static_cast<char*>(std::malloc(kInputChunk));
    if (chunk_ == nullptr) return false;
    if (jobs_ <= 1) return true;
    window_ = jobs_ * kWindowPerJob;
    slots_ = static_cast<Slot*>(std::calloc(window_, sizeof(Slot)));
    workers_ = static_cast<pthread_t*>(std::calloc(jobs_, sizeof(pthread_t)));
    if (slots_ == nullptr || workers_ == nullptr) return false;
    for (unsigned i = 0; i < window_; ++i) new (&slots_[i]) Slot{};
    for (; started_ < jobs_; ++started_)
      if (::pthread_create(&workers_[started_], nullptr, &Batch::Work, this) != 0) {
        ending_ = Ending::kNoWorkers;
        return false;
      }
    return true;
  }

  // Ends the workers and gives everything back.
  void Finish() {
    if (started_ > 0) {
      ::pthread_mutex_lock(&lock_);
      quitting_ = true;
      ::pthread_cond_broadcast(&work_);
      ::pthread_mutex_unlock(&lock_);
      for (unsigned i = 0; i < started_; ++i) ::pthread_join(workers_[i], nullptr);
    }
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

  // Writes the lines that are complete, says why the batch stopped and ends
  // the process.  Called from the signal handler on the thread that holds
  // the lines, while it waits or runs a case: nothing else touches them
  // then, and the workers' finished lines are read in order up to the first
  // one still running.  The case running now is left as a killed process
  // leaves it.
  [[noreturn]] void StopBySignal(int signal) {
    WriteStandard(StandardStream::kOutput, out_.data(), out_.size());
    for (std::size_t i = collected_; i < dispatched_; ++i) {
      Slot& slot = slots_[i % window_];
      if (!slot.done.load(std::memory_order_acquire) || slot.ran_out || slot.no_memory) break;
      WriteStandard(StandardStream::kOutput, slot.line.data(), slot.line.size());
    }
    Complain("pointside: the batch was stopped by ");
    Complain(SignalName(signal));
    Complain(" from another process\n");
    EndProcess(2);
  }

  Ending ending() const { return ending_; }

 private:
  static void* Work(void* self) {
    PrepareCaseThread();
    static_cast<Batch*>(self)->WorkerLoop();
    FinishCaseThread();
    return nullptr;
  }

  void WorkerLoop() {
    CaseRunner runner;
    bool have_runner = runner.Start();
    for (;;) {
      ::pthread_mutex_lock(&lock_);
      while (!quitting_ && taken_ == dispatched_) ::pthread_cond_wait(&work_, &lock_);
      // Quitting before the list's end leaves what was handed out unrun.
      if (quitting_) {
        ::pthread_mutex_unlock(&lock_);
        break;
      }
      Slot& slot = slots_[taken_++ % window_];
      ::pthread_mutex_unlock(&lock_);

      slot.line.Clear();
      CaseOutcome outcome{};
      slot.ran_out = !have_runner || !runner.Run(slot.directory, slot.opened, control_word_, outcome);
      slot.failed = outcome.error != nullptr;
      slot.no_memory =
          !have_runner || (!slot.ran_out && !AppendCaseLine(slot.name.data(), slot.name.size(), outcome, slot.line));
      ::pthread_mutex_lock(&lock_);
      slot.done.store(true, std::memory_order_release);
      ::pthread_cond_signal(&finished_);
      ::pthread_mutex_unlock(&lock_);
    }
    if (have_runner) runner.Free();
  }

  // One name from the list; false when the batch must end.
  bool Take(char* name, std::size_t length);
  bool RunHere(const char* name, std::size_t length);
  bool HandOut(const char* name, std::size_t length);
  // Writes the lines of the cases in flight up to (not including) the
  // listing `until`, waiting for them; false when the batch must end.
  bool CollectUntil(std::size_t until);
  bool AddLine(const char* bytes, std::size_t length);
  bool Flush();
  // Ends the batch early, after the cases listed before the one that could
  // not run; its status.
  int EndEarly();

  unsigned jobs_ = 1;
  std::uint16_t control_word_ = 0;
  CaseRunner runner_{};
  char* chunk_ = nullptr;
  ByteBuffer pending_;  // the start of a name whose line end has not come yet
  ByteBuffer out_;
  bool any_failed_ = false;
  Ending ending_ = Ending::kNone;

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
  bool written = WriteStandard(StandardStream::kOutput, out_.data(), out_.size());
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
  SetStoppable(true);
  const bool ran = runner_.Run(directory, opened, control_word_, outcome);
  SetStoppable(false);
  if (!ran) {
    ending_ = Ending::kNoResources;
    return false;
  }
  any_failed_ = any_failed_ || outcome.error != nullptr;
  // The line goes straight behind the others.
  if (!AppendCaseLine(name, length, outcome, out_)) {
    ending_ = Ending::kNoMemory;
    return false;
  }
  return out_.size() < kOutputChunk || Flush();
}

bool Batch::CollectUntil(std::size_t until) {
  while (collected_ < until) {
    Slot& slot = slots_[collected_ % window_];
    if (!slot.done.load(std::memory_order_acquire)) {
      SetStoppable(true);
      ::pthread_mutex_lock(&lock_);
      while (!slot.done.load(std::memory_order_acquire)) ::pthread_cond_wait(&finished_, &lock_);
      ::pthread_mutex_unlock(&lock_);
      SetStoppable(false);
    }
    if (slot.ran_out || slot.no_memory) {
      ending_ = slot.no_memory ? Ending::kNoMemory : Ending::kNoResources;
      return false;
    }
    any_failed_ = any_failed_ || slot.failed;
    const bool added = AddLine(slot.line.data(), slot.line.size());
    slot.done.store(false, std::memory_order_relaxed);
    ++collected_;
    if (!added) return false;
  }
  return true;
}

bool Batch::HandOut(const char* name, std::size_t length) {
  // With the window full, the older half of it leaves before a new listing
  // comes in: one wait for many cases rather than one for each.
  if (dispatched_ - collected_ == window_ && !CollectUntil(collected_ + window_ / 2)) return false;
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
  // Lists written with CR LF on Windows: the CR is no part of the name.
  if (kNamesEndAtCarriageReturn && length > 0 && name[length - 1] == '\r') --length;
  name[length] = '\0';
  return jobs_ <= 1 ? RunHere(name, length) : HandOut(name, length);
}

// A listing that could not run ends the batch.  The cases listed before it
// still finish and their lines go out, as one job would have run and written
// them first; then the batch ends for the listing's reason, unless one of
// them ended it sooner.
int Batch::EndEarly() {
  if (ending_ == Ending::kCannotWrite) return 2;
  const Ending ending = ending_;
  const bool all_in = jobs_ <= 1 || CollectUntil(dispatched_);
  if (ending_ != Ending::kCannotWrite && Flush() && all_in) ending_ = ending;
  return 2;
}

// Reads names, one a line, and runs each; the status of the whole batch.
int Batch::ReadAndRun() {
  const SysFileOps& system = SystemFileOps();
  const Handle input = system.standard_handle(0);
  for (;;) {
    // Every line of the names read so far goes out before the batch waits
    // for more.
    if (jobs_ > 1 && !CollectUntil(dispatched_)) return EndEarly();
    if (!Flush()) return 2;
    std::uint32_t got = 0;
    SetStoppable(true);
    std::int32_t code = system.read(input, chunk_, kInputChunk - 1, &got);
    SetStoppable(false);
    // A pipe whose writer has gone is the end of the list on Windows.
    if (code == kErrorBrokenPipe) code = 0, got = 0;
    if (code != 0) {
      ending_ = Ending::kCannotRead;
      return 2;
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
      return 2;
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

void RunBatch(const PlatformSettings& platform, unsigned jobs) {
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
  if (batch->Start(jobs)) {
    status = batch->ReadAndRun();
  } else if (batch->ending() == Ending::kNone) {
    Complain("pointside: out of memory\n");
  }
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
