#include "errors/faults_windows.h"

#include "errors/raise.h"
#include "errors/report.h"

namespace pointside {

namespace {

// Marks the parameters of a fault the program raised itself: a check found
// an unmasked floating-point condition, or a test raised a fault.  Such a
// record carries the fault's own address (a failing point, not a code
// address) and parameters.
constexpr ULONG_PTR kOwnFaultMark = kRaisedErrorCode;
constexpr DWORD kOwnFaultParameters = 6;

// Room the system keeps on the stack for the handler after a stack
// overflow: the report runs there.
constexpr ULONG kStackOverflowRoom = 64 * 1024;

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void* g_stack_overflow_handler = nullptr;

bool InLoadedModule(std::uintptr_t address) {
  char module[261];
  return ModuleOfCodeAddress(ErrorAddress::Code(address), module, sizeof module);
}

// The five registers the raise record carries, as they stand here.
void CaptureRegisters(ULONG_PTR registers[5]) {
  asm volatile(
      "mov %%rbx, 0(%0)\n\t"
      "mov %%rsi, 8(%0)\n\t"
      "mov %%rdi, 16(%0)\n\t"
      "mov %%rbp, 24(%0)\n\t"
      "mov %%rsp, 32(%0)"
      :
      : "r"(registers)
      : "memory");
}

void RaiseThroughSystem(Exception* error, ErrorAddress address) {
  ULONG_PTR parameters[kRaisedErrorParameters] = {address.value, reinterpret_cast<ULONG_PTR>(error)};
  CaptureRegisters(parameters + 2);
  ::RaiseException(kRaisedErrorCode, EXCEPTION_NONCONTINUABLE, kRaisedErrorParameters, parameters);
}

void FaultThroughSystem(const FaultRecord& fault) {
  const ULONG_PTR parameters[kOwnFaultParameters] = {
      kOwnFaultMark,         fault.address.value, fault.address.is_code_address,
      fault.parameter_count, fault.parameters[0], fault.parameters[1]};
  ::RaiseException(fault.code, EXCEPTION_NONCONTINUABLE, kOwnFaultParameters, parameters);
}

// The outermost handler.  The system calls it for every exception that no
// frame handled, on the thread that raised it; it reports and ends the
// process, and returns only when it declines.
LONG WINAPI TopLevelFilter(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if ((record.ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) return EXCEPTION_CONTINUE_SEARCH;
  RaisedError raised;
  if (RaisedErrorFromException(record, &raised)) TopLevelHandler(HandlerRecord{raised.error, raised.address, nullptr});
  const FaultRecord fault = FaultRecordFromException(record);
  TopLevelHandler(HandlerRecord{nullptr, fault.address, &fault});
}

// A stack overflow is taken before any frame sees it: the C run-time's frame
// handler would otherwise claim it and die on the little stack that is left.
LONG WINAPI StackOverflowHandler(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != STATUS_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  return TopLevelFilter(pointers);
}

}  // namespace

bool RaisedErrorFromException(const EXCEPTION_RECORD& record, RaisedError* raised) {
  if (record.ExceptionCode != kRaisedErrorCode || record.NumberParameters != kRaisedErrorParameters) return false;
  const std::uintptr_t address = record.ExceptionInformation[0];
  // The error layer raises at failing points; a code address comes only
  // with an error made while a fault was turned into its object.
  raised->address = InLoadedModule(address) ? ErrorAddress::Code(address) : ErrorAddress{address, false};
  raised->error = reinterpret_cast<Exception*>(record.ExceptionInformation[1]);  // NOLINT(performance-no-int-to-ptr)
  return true;
}

FaultRecord FaultRecordFromException(const EXCEPTION_RECORD& record) {
  if (record.NumberParameters == kOwnFaultParameters && record.ExceptionInformation[0] == kOwnFaultMark) {
    const ULONG_PTR* own = record.ExceptionInformation;
    return FaultRecord{
        record.ExceptionCode, ErrorAddress{own[1], own[2] != 0}, static_cast<std::uint32_t>(own[3]), {own[4], own[5]}};
  }
  FaultRecord fault{record.ExceptionCode,
                    ErrorAddress::Code(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress)),
                    record.NumberParameters,
                    {0, 0}};
  if (record.NumberParameters >= 1) fault.parameters[0] = record.ExceptionInformation[0];
  if (record.NumberParameters >= 2) fault.parameters[1] = record.ExceptionInformation[1];
  return fault;
}

// No other process can send this one a fault: nothing to hold.
void HoldFaultSignals() {}
void ReleaseFaultSignals() {}
void SetSentFaultHook(SentFaultHookFn) {}

void InstallFaultHandlers() {
  ULONG room = kStackOverflowRoom;
  ::SetThreadStackGuarantee(&room);
  g_previous_filter = ::SetUnhandledExceptionFilter(&TopLevelFilter);
  g_stack_overflow_handler = ::AddVectoredExceptionHandler(1, &StackOverflowHandler);
  SetErrorDispatch(ErrorDispatch{&RaiseThroughSystem, &FaultThroughSystem});
}

void RemoveFaultHandlers() {
  if (g_stack_overflow_handler != nullptr) ::RemoveVectoredExceptionHandler(g_stack_overflow_handler);
  ::SetUnhandledExceptionFilter(g_previous_filter);
}

}  // namespace pointside
