// The batch mode's Windows side: processors by the process's affinity mask.
// No other process can send this one a fault, so nothing stops the batch
// from outside but ending the process.
#include "run/batch.h"

#include <windows.h>

namespace pointside {

const bool kNamesEndAtCarriageReturn = true;

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count > 0 ? count : 1;
}

void PrepareCaseThread() {}
void FinishCaseThread() {}

void InstallBatchStop(BatchStopFn) {}
void SetStoppable(bool) {}
int PendingStop() { return 0; }
const char* SignalName(int) { return ""; }

}  // namespace pointside
