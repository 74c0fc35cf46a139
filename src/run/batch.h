// The batch mode: the run once in each directory named on standard input,
// one line of outcome per directory on standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/fpenv.h"

namespace pointside {

// Start-up as for a run, then the cases, `jobs` at a time; does not return.
// The exit status is 0 when every case succeeded, 1 when any failed, 2 when
// the list could not be read, the outcomes not written, or the batch was
// stopped (resources ran out, a fault signal came from outside).
[[noreturn]] void RunBatch(const PlatformSettings& platform, unsigned jobs);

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
// What a thread that runs cases needs besides the run's own state (room to
// report a fault on), set up on it and given back before it ends.
void PrepareCaseThread();
void FinishCaseThread();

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
