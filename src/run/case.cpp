#include "run/case.h"

#include <csetjmp>

#include "errors/raise.h"
#include "float/control.h"
#include "textio/iocode.h"

namespace pointside {

namespace {

// Where a raised error goes back to.  The run's frames hold nothing with a
// destructor, so jumping over them skips nothing, and unlike an exception
// the jump allocates nothing.
struct CatchFrame {
  std::jmp_buf jump;
  Exception* error;
  ErrorAddress address;
};

thread_local constinit CatchFrame* g_frame = nullptr;

[[noreturn]] void Catch(Exception* error, ErrorAddress address) {
  g_frame->error = error;
  g_frame->address = address;
  std::longjmp(g_frame->jump, 1);  // NOLINT(cert-err52-cpp): see CatchFrame
}

// A condition found by a check becomes its error object here, as the
// outermost handler makes it.  A real processor fault (only a signal handler
// of the process's own can deliver one) ends the process as in a run.
[[noreturn]] void CatchFault(const FaultRecord& fault) {
  if (fault.address.is_code_address) {
    TopLevelDispatch().fault(fault);
    // The top-level handler never comes back.
  }
  ResetFloatingPoint();
  Exception* error = FaultObjectHook != nullptr ? FaultObjectHook(fault) : MakeFaultError(fault);
  Catch(error, fault.address);
}

struct ThreadState {
  const SysFileOps* ops;
  ErrorDispatch dispatch;
  ErrorArena* arena;
  ErrorKindHookFn kind_hook;
  UnhandledErrorHookFn unhandled_hook;
  FaultObjectHookFn fault_object_hook;
  ConditionHookFn condition_hook;
  EHeapExceptionObject* out_of_memory;
  EHeapExceptionObject* invalid_pointer;
  std::uint16_t control_word;
  std::int32_t io_code;
  CatchFrame* frame;
};

ThreadState SaveThreadState() {
  return ThreadState{&CurrentFileOps(),   TopLevelDispatch(), nullptr,       ErrorKindHook,
                     UnhandledErrorHook,  FaultObjectHook,    ConditionHook, OutOfMemoryError,
                     InvalidPointerError, StartupControlWord, IoErrorCode,   g_frame};
}

void RestoreThreadState(const ThreadState& s) {
  SetFileOps(s.ops);
  SetErrorDispatch(s.dispatch);
  UseErrorArena(s.arena);
  ErrorKindHook = s.kind_hook;
  UnhandledErrorHook = s.unhandled_hook;
  FaultObjectHook = s.fault_object_hook;
  ConditionHook = s.condition_hook;
  OutOfMemoryError = s.out_of_memory;
  InvalidPointerError = s.invalid_pointer;
  SetStartupControlWord(s.control_word);
  IoErrorCode = s.io_code;
  g_frame = s.frame;
}

// What the end of a process does to the files a failed run left open.
void Release(TTextFile& file) {
  if (file.state == FileState::kInput || file.state == FileState::kOutput) {
    CurrentFileOps().close(file.handle);
    file.state = FileState::kClosed;
  }
}

// The run and, after an error, the report step's own check: a code still
// pending is reported instead, by raising it here, which comes back to the
// same frame with the new error.  Making that error cleared the code, so the
// second pass goes through.  Kept out of line so that the jump lands in a
// frame of its own, whose locals nothing changes after setjmp.
[[gnu::noinline]] void RunCaught(CatchFrame& frame, RunVariables& v, RunFiles& files) {
  if (setjmp(frame.jump) == 0) {  // NOLINT(cert-err52-cpp)
    RunSequence(v, files);
    return;
  }
  IoCheck(Site::kCheckReport);
}

}  // namespace

CaseOutcome RunCase(const SysFileOps& ops, ErrorArena& arena, std::uint16_t control_word, RunVariables& v,
                    RunFiles& files) {
  ThreadState saved = SaveThreadState();
  saved.dispatch = SetErrorDispatch(ErrorDispatch{&Catch, &CatchFault});
  saved.arena = UseErrorArena(&arena);
  SetFileOps(&ops);
  SetStartupControlWord(control_word);
  ResetFloatingPoint();
  IoErrorCode = 0;
  ResetErrorArena();
  InstallErrorHooks();

  CatchFrame frame{};
  g_frame = &frame;
  RunCaught(frame, v, files);
  Release(files.probe);
  Release(files.segment);
  Release(files.result);

  RestoreThreadState(saved);
  return CaseOutcome{frame.error != nullptr ? 1 : 0, frame.error, frame.address};
}

}  // namespace pointside
