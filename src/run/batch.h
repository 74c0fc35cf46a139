// The batch mode: the run once in each directory named on standard input,
// one line of outcome per directory on standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/fpenv.h"

namespace pointside {

// Start-up as for a run, then the cases, `jobs` at a time (0: one for each
// processor), with progress on standard error when asked; with `audit`,
// each case is audited instead of run, and its audit line written; does not
// return.
// The exit status is 0 when every case succeeded, 1 when any failed, 2 when
// the list could not be read, the outcomes not written, or the batch was
// stopped (resources ran out, a fault signal came from outside).  A stop
// asked for by SIGINT, SIGTERM or SIGHUP ends it by that signal, after the
// lines of every case that ran.
[[noreturn]] void RunBatch(const PlatformSettings& platform, unsigned jobs, bool progress, bool audit);

// Bytes that grow as needed, given back by Free.  The program carries no
// container library, and nothing with a destructor that would call for the
// machinery of exceptions, so that a single run's image stays as small as it
// was.
class ByteBuffer {
 public:
  void Free();

  // False when there is no memory for the bytes; nothing is added then.
  bool Append(const void* bytes, std::size_t length);
  bool Append(const char* text);
  // Puts a zero byte behind the bytes, not counted in their size.
  bool Terminate();
  void Clear() { size_ = 0; }
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  bool Reserve(std::size_t more);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Appends the outcome line of a case in `directory`, line feed included:
// status, address, class, message and directory, separated by tabs.  The
// directory comes last, byte for byte, since it alone may hold a tab.
bool AppendOutcomeLine(const char* directory, std::size_t length, int status, std::uint32_t address,
                       const char* class_name, const char* message, ByteBuffer& out);

// What differs between the systems, in batch_posix.cpp and
// batch_windows.cpp.

// Whether a carriage return before a line feed ends a name (Windows names
// cannot hold one, and lists there are often written with CR LF).
extern const bool kNamesEndAtCarriageReturn;
// The processors this process may run on.
unsigned UsableProcessors();
// How many more files the process may have open at once than it has now.
unsigned SpareDescriptors();
// The stack a thread that runs cases gets: a case and its fault report need
// a few KiB, and an address-space limit that lets one job run must let many.
// 0: the system's default.
std::size_t CaseThreadStack();
// What a thread that runs cases needs besides the run's own state (room to
// report a fault on), set up on it and given back before it ends.
void PrepareCaseThread();
void FinishCaseThread();

// The list and the outcomes.  A standard input or output that does not
// block is waited on, and its flags are left as they were.
//
// Reads the next bytes of the list: 0 (with `got` 0 at its end),
// kListInterrupted when a stop was asked for while it waited, or the I/O
// code of a failed read.
constexpr std::int32_t kListInterrupted = -1;
std::int32_t ReadList(char* buffer, std::uint32_t size, std::uint32_t* got);
// Whether the list has bytes that can be read without waiting for its writer.
bool ListReady();
// Writes outcome lines to standard output; false when not all of them were
// written.  A regular file is then cut back to the end of its last whole
// line, so that a reader never meets half a line.
bool WriteOutcomes(const char* bytes, std::size_t length);

// Progress: the size of the list and how much of it lay before the start of
// standard input, when it is a file (-1 otherwise); a clock in microseconds;
// whether standard error is a terminal.
std::int64_t ListSize();
std::int64_t ListStart();
std::uint64_t Microseconds();
bool ErrorIsTerminal();

// Stops asked for by the user (SIGINT, SIGTERM, SIGHUP; Ctrl-C and
// Ctrl-Break on Windows).  Installed by the batch alone, only for those the
// process does not ignore: a single run is left as it always was.  The first
// asks the batch to stop after the cases under way; a second ends the
// process at once by its default action.  The threads that run cases are
// started with them held, so that they reach the thread that reads the list.
void InstallInterrupts();
void HoldInterrupts();
void ReleaseInterrupts();
// The stop asked for, or 0.
int InterruptRequested();
// Its name, such as "SIGINT".
const char* InterruptName(int interrupt);
// Ends the process as the stop would have ended it without the batch.
[[noreturn]] void EndByInterrupt(int interrupt);

// The stop by a fault signal sent from outside.  The thread that reads the
// list and writes the lines marks the stretches in which the signal may stop
// the process at once (waiting for names, for cases, or running one, while
// the lines it holds are all complete); outside them the stop waits until
// the stretch begins.  `stop` writes what is complete, says why on standard
// error and ends the process.
using BatchStopFn = void (*)(int signal);
void InstallBatchStop(BatchStopFn stop);
void SetStoppable(bool stoppable);
// The signal that asked for a stop while it had to wait, or 0.
int PendingStop();
// The name of a fault signal, such as "SIGSEGV".
const char* SignalName(int signal);

}  // namespace pointside
