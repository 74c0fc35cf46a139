// Turning failures into error objects: the I/O check, signalled error kinds,
// processor faults, and the hooks that connect the lower layers to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/format.h"
#include "textio/iocode.h"

namespace pointside {

[[noreturn]] void SignalRuntimeError(int kind, ErrorAddress address);
[[noreturn]] void RaiseError(Exception* error, ErrorAddress address);
// A processor fault, or a floating-point condition found by a check.
[[noreturn]] void RaiseFault(const FaultRecord& fault);
// The error of the highest-priority condition among `raised` (status flags
// of the float unit whose masks are clear), raised at `site` as the fault the
// unit would have trapped.  InstallErrorHooks makes it the unit's hook.
[[noreturn]] void RaiseFloatingPointCondition(std::uint16_t raised, Site site);

// Reads and clears IoErrorCode; `address` is where an exhausted arena is
// reported.
Exception* MakeIoError(ErrorAddress address = ErrorAddress::At(Site::kNone));
Exception* MakeFaultError(const FaultRecord& fault);

// Makes an error whose message is `format` filled in with `args`.  A format
// that does not match its arguments raises EConvertError; an exhausted arena
// signals kind 1.
Exception* NewFormattedError(const ClassInfo& cls, const char* format, std::initializer_list<FormatArg> args,
                             ErrorAddress address);

void InstallErrorHooks();
void RemoveErrorHooks();

using ErrorKindHookFn = void (*)(int kind, ErrorAddress address);
using UnhandledErrorHookFn = void (*)(Exception* error, ErrorAddress address);
using FaultObjectHookFn = Exception* (*)(const FaultRecord& fault);

// The hooks and the preallocated errors are per thread: the process sets
// them once on its one thread, and a library call sets its own for the call
// on the caller's thread.
extern thread_local constinit ErrorKindHookFn ErrorKindHook;
extern thread_local constinit UnhandledErrorHookFn UnhandledErrorHook;
extern thread_local constinit FaultObjectHookFn FaultObjectHook;
extern thread_local constinit EHeapExceptionObject* OutOfMemoryError;
extern thread_local constinit EHeapExceptionObject* InvalidPointerError;

// How a raised error or a fault travels to the outermost handler.  Every
// error ends the process and the run installs no handler of its own, so the
// default hands it straight to the top-level handler.  Tests put a dispatch
// of their own in place to catch what would be raised, and so does a run
// that must not end the process (the library, the batch mode).  Per thread.
struct ErrorDispatch {
  void (*raise)(Exception* error, ErrorAddress address);
  void (*fault)(const FaultRecord& fault);
};
ErrorDispatch SetErrorDispatch(ErrorDispatch dispatch);
// The default: straight to the top-level handler.
ErrorDispatch TopLevelDispatch();

[[noreturn]] void SignalPendingIoError(Site site);

// Raises EInOutError (kind 0) at `site` when IoErrorCode is not zero.
inline void IoCheck(Site site) {
  if (IoErrorCode != 0) [[unlikely]]
    SignalPendingIoError(site);
}
}  // namespace pointside
