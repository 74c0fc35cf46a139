// Processor faults in WebAssembly: there are none to catch.  The module runs
// on the software unit, whose checks raise every floating-point condition
// themselves, and a trap of the machine (an out-of-bounds access, an integer
// division by zero) ends the call in the host's own exception, which no
// handler of ours could turn into a report.  Nothing sends a signal either.
#include "errors/faults.h"

namespace pointside {

void InstallFaultHandlers() {}
void RemoveFaultHandlers() {}
void HoldFaultSignals() {}
void ReleaseFaultSignals() {}
void SetSentFaultHook(SentFaultHookFn) {}

}  // namespace pointside
