// Processor faults and raised errors on Windows: both travel through the
// system's exception dispatch.  InstallFaultHandlers makes the outermost
// handler the process's unhandled-exception filter, and makes RaiseError
// and RaiseFault raise system exceptions; RemoveFaultHandlers puts the
// previous filter back.
#pragma once

#include <windows.h>

#include <cstdint>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/faults.h"

namespace pointside {

// The exception code of a raised error object.  Its seven parameters: the
// error address, the object, and five registers at the raise (rbx, rsi, rdi,
// rbp, rsp).
constexpr DWORD kRaisedErrorCode = 0x0EEDFADE;
constexpr DWORD kRaisedErrorParameters = 7;

// The fault record of a system exception: its code, the address it arose at
// and its first two parameters (for an access violation the access, 0 for a
// read, and the target).  A fault that the program raised itself (a
// floating-point condition found by a check) carries its own record instead.
FaultRecord FaultRecordFromException(const EXCEPTION_RECORD& record);

// What a raised error's record carries: the object, and its address.
struct RaisedError {
  Exception* error;
  ErrorAddress address;
};
bool RaisedErrorFromException(const EXCEPTION_RECORD& record, RaisedError* raised);

}  // namespace pointside
