// Processor faults on Linux: the signals that stand for them are caught and
// turned into the fault codes of the old system, so that they end in their
// error objects and the report instead of a core dump.
#pragma once

#include <csignal>
#include <cstdint>

#include "errors/address.h"
#include "errors/faults.h"

namespace pointside {

// InstallFaultHandlers installs the handlers for SIGFPE, SIGSEGV, SIGBUS and SIGILL on an
// alternate stack (a stack overflow leaves no room on the stack itself), and
// ignores SIGPIPE and SIGXFSZ so that a write to a closed pipe or past the
// file-size limit fails with a code instead of ending the process.  Such a
// signal sent by another process ends the run as a fault does, once: further
// ones are dropped while the run ends.  RemoveFaultHandlers blocks the four
// signals for the little that is left of the process.

// The fault record for a signal, from its information and the interrupted
// context (the instruction pointer, and for a page fault whether it was a
// write).  A signal sent by a process gets a record without parameters.
// Exposed for tests.
FaultRecord FaultRecordFromSignal(int signal, const siginfo_t& info, const void* context);

}  // namespace pointside
