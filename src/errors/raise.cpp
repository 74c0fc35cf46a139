/*
 * Turns failures into error objects and hands them to the current thread's dispatch, which by
 * default goes straight to the outermost handler. A signalled kind passes through ErrorKindHook,
 * which picks or builds an object and raises it; a fault travels as a bare record, and
 * FaultObjectHook makes its object only when a handler asks for one. InstallErrorHooks must run on
 * a thread before its failures can become objects. Until then, and again after RemoveErrorHooks, a
 * signalled kind ends in the numbered line.
 */
#include "errors/raise.h"

#include <cstring>

#include "errors/messages.h"
#include "errors/report.h"
#include "float/control.h"

namespace pointside {

thread_local constinit ErrorKindHookFn ErrorKindHook = nullptr;
thread_local constinit UnhandledErrorHookFn UnhandledErrorHook = nullptr;
thread_local constinit FaultObjectHookFn FaultObjectHook = nullptr;
thread_local constinit EHeapExceptionObject* OutOfMemoryError = nullptr;
thread_local constinit EHeapExceptionObject* InvalidPointerError = nullptr;

namespace {

void DispatchToTopLevel(Exception* error, ErrorAddress address) {
  TopLevelHandler(HandlerRecord{error, address, nullptr});
}
// The error stays null, which tells the handler to build the object through FaultObjectHook.
// Pointing at the caller's record is sound because TopLevelHandler does not return.
void DispatchFaultToTopLevel(const FaultRecord& fault) {
  TopLevelHandler(HandlerRecord{nullptr, fault.address, &fault});
}

thread_local constinit ErrorDispatch g_dispatch{&DispatchToTopLevel, &DispatchFaultToTopLevel};

// Does not return null: an exhausted arena leaves through SignalRuntimeError. A null `text` asks
// for an object whose message the caller fills in afterwards.
Exception* NewOrOutOfMemory(const ClassInfo& cls, const char* text, std::size_t length, ErrorAddress address) {
  Exception* error = NewErrorObject(cls, text, length);
  if (error == nullptr) SignalRuntimeError(kKindOutOfMemory, address);
  return error;
}

// Out of memory is raised with an object made in advance, so reporting an exhausted arena
// allocates no further error object here. That also ends the recursion when NewOrOutOfMemory below
// signals that kind from inside this hook.
[[noreturn]] void InstalledErrorKindHook(int kind, ErrorAddress address) {
  Exception* error;
  if (kind == kKindOutOfMemory) {
    error = OutOfMemoryError;
  } else if (kind == kKindInvalidPointer) {
    error = InvalidPointerError;
  } else if (kind == kKindInOutError) {
    error = MakeIoError(address);
  } else {
    const TExceptRec& row = ErrorKindTable[kind];
    const char* text = MessageText(row.message);
    error = NewOrOutOfMemory(*row.error_class, text, std::strlen(text), address);
  }
  // The preallocated errors are missing only if the arena could not hold
  // them at start-up; the numbered line is all that is left then.
  if (error == nullptr) StopWithRuntimeError(RuntimeErrorNumbers[kind], address.value);
  RaiseError(error, address);
}

}  // namespace

ErrorDispatch TopLevelDispatch() { return ErrorDispatch{&DispatchToTopLevel, &DispatchFaultToTopLevel}; }

// Returns the dispatch it replaces, so that a caller can put it back when its own scope ends.
ErrorDispatch SetErrorDispatch(ErrorDispatch dispatch) {
  ErrorDispatch previous = g_dispatch;
  g_dispatch = dispatch;
  return previous;
}

void RaiseError(Exception* error, ErrorAddress address) {
  g_dispatch.raise(error, address);
  // A dispatch always ends the process or leaves by an exception; one that
  // comes back is a handler that declined.
  StopWithRuntimeError(217, address.value);
}

void RaiseFault(const FaultRecord& fault) {
  g_dispatch.fault(fault);
  StopWithRuntimeError(FaultRuntimeErrorNumber(fault.code), fault.address.value);
}

void SignalRuntimeError(int kind, ErrorAddress address) {
  if (ErrorKindHook != nullptr) {
    ErrorKindHook(kind, address);
  }
  // Only the low byte of an I/O code becomes the exit number: a code of 258 (0x102) gives 2.
  // IoErrorCode still holds its value here, since only MakeIoError clears it.
  int number = kind == kKindInOutError ? (IoErrorCode & 0xFF) : RuntimeErrorNumbers[kind];
  StopWithRuntimeError(number, address.value);
}

// One operation can set several flags, so the order of the tests decides: overflow together with
// inexact is raised as overflow, and inexact is left for when no other flag matches.
void RaiseFloatingPointCondition(std::uint16_t raised, Site site) {
  std::uint32_t code;
  if (raised & kInvalidFlag) code = kStatusFloatInvalidOperation;
  else if (raised & kDenormalFlag) code = kStatusFloatDenormalOperand;
  else if (raised & kZeroDivideFlag) code = kStatusFloatDivideByZero;
  else if (raised & kOverflowFlag) code = kStatusFloatOverflow;
  else if (raised & kUnderflowFlag) code = kStatusFloatUnderflow;
  else code = kStatusFloatInexactResult;
  RaiseFault(FaultRecord{code, ErrorAddress::At(site), 0, {0, 0}});
}

void SignalPendingIoError(Site site) { SignalRuntimeError(kKindInOutError, ErrorAddress::At(site)); }

Exception* NewFormattedError(const ClassInfo& cls, const char* format, std::initializer_list<FormatArg> args,
                             ErrorAddress address) {
  // Measure, then make the object with room for exactly that text.
  FormatFailure failure;
  // With no buffer and no room, this pass only yields the length and any mismatch between format
  // and arguments.
  std::size_t length = FormatInto(nullptr, 0, format, args, failure);
  if (failure.kind != FormatFailure::Kind::kNone) {
    const char* convert_format = MessageText(
        failure.kind == FormatFailure::Kind::kNoArgument ? MessageId::kNoArgument : MessageId::kInvalidFormat);
    // The nested call formats the offending conversion into a message of its own; it goes no
    // deeper as long as that message text accepts one text argument.
    Exception* convert_error = NewFormattedError(
        classes::EConvertError, convert_format, {FormatArg::Text(failure.conversion)}, ErrorAddress::At(Site::kFormat));
    RaiseError(convert_error, ErrorAddress::At(Site::kFormat));
  }
  Exception* error = NewOrOutOfMemory(cls, nullptr, length, address);
  // The second pass writes into the object's own storage; the extra byte is for the terminating
  // zero.
  FormatInto(const_cast<char*>(error->message_text), length + 1, format, args, failure);
  return error;
}

Exception* MakeIoError(ErrorAddress address) {
  std::int32_t code = IoErrorCode;
  // Cleared before anything is built, so a later IoCheck, such as the one in WriteErrorReport,
  // does not raise the same code again.
  IoErrorCode = 0;
  Exception* error = nullptr;
  for (const TErrorRec& row : IoErrorTable) {
    if (row.code == code) {
      const char* text = MessageText(row.message);
      error = NewOrOutOfMemory(classes::EInOutError, text, std::strlen(text), address);
      break;
    }
  }
  // A code without a row in the table still gets a message, one that shows its number.
  if (error == nullptr)
    error = NewFormattedError(classes::EInOutError, MessageText(MessageId::kIoErrorFormat), {FormatArg::Integer(code)},
                              address);
  // The cast holds because both ways above create the object as EInOutError.
  static_cast<EInOutErrorObject*>(error)->io_code = code;
  return error;
}

Exception* MakeFaultError(const FaultRecord& fault) {
  int kind = MapFaultCode(fault.code);
  Exception* error;
  if (kind == kKindAccessViolation) {
    // For an access violation, parameters[0] tells the kind of access, zero for a read and
    // anything else for a write, and parameters[1] is the data address printed last.
    const char* access = MessageText(fault.parameters[0] == 0 ? MessageId::kRead : MessageId::kWrite);
    // Room for the 260 characters of a module name and a zero byte.
    char module[261];
    if (ModuleOfCodeAddress(fault.address, module, sizeof module)) {
      error = NewFormattedError(classes::EAccessViolation, MessageText(MessageId::kAccessViolationInModule),
                                {FormatArg::Pointer(fault.address.value), FormatArg::Text(module),
                                 FormatArg::Text(access), FormatArg::Pointer(fault.parameters[1])},
                                fault.address);
    } else {
      error = NewFormattedError(
          classes::EAccessViolation, MessageText(MessageId::kAccessViolation),
          {FormatArg::Pointer(fault.address.value), FormatArg::Text(access), FormatArg::Pointer(fault.parameters[1])},
          fault.address);
    }
  } else if (kind == kKindExternalException) {
    error = NewFormattedError(classes::EExternalException, MessageText(MessageId::kExternalException),
                              {FormatArg::Integer(fault.code)}, fault.address);
  } else {
    const TExceptRec& row = ErrorKindTable[kind];
    const char* text = MessageText(row.message);
    error = NewOrOutOfMemory(*row.error_class, text, std::strlen(text), fault.address);
  }
  // Each class chosen above, those from ErrorKindTable included, must have the layout of
  // EExternalObject, because the record is copied into the object here.
  static_cast<EExternalObject*>(error)->fault_record = fault;
  return error;
}

void InstallErrorHooks() {
  LoadMessageTexts();
  const char* out_of_memory_text = MessageText(MessageId::kOutOfMemory);
  const char* invalid_pointer_text = MessageText(MessageId::kInvalidPointer);
  // Calls NewErrorObject directly, so a failure leaves a null pointer instead of signalling out of
  // memory before its object exists. InstalledErrorKindHook checks for that null.
  auto* out_of_memory = static_cast<EHeapExceptionObject*>(
      NewErrorObject(classes::EOutOfMemory, out_of_memory_text, std::strlen(out_of_memory_text)));
  auto* invalid_pointer = static_cast<EHeapExceptionObject*>(
      NewErrorObject(classes::EInvalidPointer, invalid_pointer_text, std::strlen(invalid_pointer_text)));
  OutOfMemoryError = out_of_memory;
  InvalidPointerError = invalid_pointer;
  ErrorKindHook = &InstalledErrorKindHook;
  UnhandledErrorHook = &ReportAndStop;
  FaultObjectHook = &MakeFaultError;
  ConditionHook = &RaiseFloatingPointCondition;
}

void RemoveErrorHooks() {
  // The arena never gives memory back; releasing the two errors is marking
  // them free and forgetting them.
  if (OutOfMemoryError != nullptr) OutOfMemoryError->allow_free = true;
  if (InvalidPointerError != nullptr) InvalidPointerError->allow_free = true;
  OutOfMemoryError = nullptr;
  InvalidPointerError = nullptr;
  ErrorKindHook = nullptr;
  UnhandledErrorHook = nullptr;
  FaultObjectHook = nullptr;
  ConditionHook = nullptr;
}

}  // namespace pointside
