// Processor faults: the platform's fault handling catches them and hands them
// to the outermost handler as fault records, so that they end in their error
// objects and the report instead of a crash.
#pragma once

namespace pointside {

// Installs the platform's fault handling (faults_posix.h, faults_windows.h
// tell what it is on each).
void InstallFaultHandlers();
// Takes it away again for the little that is left of the process.
void RemoveFaultHandlers();

// Start-up holds the faults that another process can send (the four signals
// on POSIX systems) from its first step until the error hooks are in place:
// one sent meanwhile waits, and is reported like any other once they are let
// through.  Letting them through also undoes a block the process was started
// with, under which a real fault would end it without a report.  Windows
// has no such faults: there both do nothing.
void HoldFaultSignals();
void ReleaseFaultSignals();

// A fault sent by another process rather than raised by the processor goes
// here instead of to the report when set (the batch mode sets it: such a
// signal stops the batch, it says nothing about a case).  Called inside the
// signal handler, on whichever thread the signal reached, with the four
// fault signals blocked; if it returns, the signal is dropped.  Windows has
// no such faults.
using SentFaultHookFn = void (*)(int signal);
void SetSentFaultHook(SentFaultHookFn hook);

}  // namespace pointside
