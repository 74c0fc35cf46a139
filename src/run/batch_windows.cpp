// The batch mode's Windows side: processors by the process's affinity mask,
// the list and the outcomes through the standard handles, and Ctrl-C and
// Ctrl-Break through the console's control handler.  No other process can
// send this one a fault, so nothing else stops the batch from outside but
// ending the process.
#include "run/batch.h"

#include <windows.h>

#include <atomic>

#include "errors/report.h"
#include "textio/sysfile.h"

namespace pointside {

const bool kNamesEndAtCarriageReturn = true;

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

// Handles have no fixed limit; the window of cases in flight stays bounded
// by the number of jobs all the same.
unsigned SpareDescriptors() { return 1u << 20; }

// The system's own: a size given to a new thread there is committed at once,
// where the default is only reserved, and thousands of committed stacks run
// the process out of memory.
std::size_t CaseThreadStack() { return 0; }

void PrepareCaseThread() {}
void FinishCaseThread() {}

void InstallBatchStop(BatchStopFn) {}
void SetStoppable(bool) {}
int PendingStop() { return 0; }
const char* SignalName(int) { return ""; }

namespace {

std::atomic<int> g_interrupt{0};
HANDLE g_list_thread = nullptr;

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const int interrupt = static_cast<int>(event) + 1;
  // A second stop while the first is under way: at once.
  if (g_interrupt.load() != 0) EndByInterrupt(interrupt);
  g_interrupt.store(interrupt);
  // A read of the list that waits for its writer comes back.
  if (g_list_thread != nullptr) ::CancelSynchronousIo(g_list_thread);
  return TRUE;
}

bool IsDisk(DWORD which) { return ::GetFileType(::GetStdHandle(which)) == FILE_TYPE_DISK; }

}  // namespace

std::int32_t ReadList(char* buffer, std::uint32_t size, std::uint32_t* got) {
  *got = 0;
  if (g_interrupt.load() != 0) return kListInterrupted;
  const SysFileOps& system = SystemFileOps();
  const std::int32_t code = system.read(system.standard_handle(0), buffer, size, got);
  if (g_interrupt.load() != 0) return kListInterrupted;
  // A pipe whose writer has gone is the end of the list.
  if (code == kErrorBrokenPipe) {
    *got = 0;
    return 0;
  }
  return code;
}

bool ListReady() { return IsDisk(STD_INPUT_HANDLE); }

bool WriteOutcomes(const char* bytes, std::size_t length) {
  return WriteStandard(StandardStream::kOutput, bytes, length);
}

std::int64_t ListSize() {
  LARGE_INTEGER size{};
  if (!IsDisk(STD_INPUT_HANDLE) || !::GetFileSizeEx(::GetStdHandle(STD_INPUT_HANDLE), &size)) return -1;
  return size.QuadPart;
}

std::int64_t ListStart() {
  LARGE_INTEGER zero{}, at{};
  if (!IsDisk(STD_INPUT_HANDLE) || !::SetFilePointerEx(::GetStdHandle(STD_INPUT_HANDLE), zero, &at, FILE_CURRENT))
    return -1;
  return at.QuadPart;
}

std::uint64_t Microseconds() { return ::GetTickCount64() * 1000; }

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void InstallInterrupts() {
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &g_list_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  ::SetConsoleCtrlHandler(&OnControl, TRUE);
}

// The control handler runs on a thread of its own: nothing to hold.
void HoldInterrupts() {}
void ReleaseInterrupts() {}

int InterruptRequested() { return g_interrupt.load(std::memory_order_relaxed); }

const char* InterruptName(int interrupt) { return interrupt == CTRL_BREAK_EVENT + 1 ? "Ctrl-Break" : "Ctrl-C"; }

void EndByInterrupt(int) {
  // What the system's own handling of the two ends a console program with.
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace pointside
