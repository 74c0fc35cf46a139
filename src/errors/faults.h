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

}  // namespace pointside
