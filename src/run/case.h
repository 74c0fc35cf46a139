// A run that comes back: the run sequence on the caller's thread, with every
// error it raises caught instead of ending the process, and the outcome the
// process would have reported.  The library call and the batch mode are
// built on it.
#pragma once

#include <cstdint>

#include "errors/address.h"
#include "errors/classes.h"
#include "run/program.h"
#include "textio/sysfile.h"

namespace pointside {

struct CaseOutcome {
  int status;        // the exit status the run would end with: 0, or 1
  Exception* error;  // the error reported, in the case's arena; null on success
  ErrorAddress address;
};

// Runs the sequence on `v` and `files` (both fresh) through the file
// operations `ops`, under `control_word`, with the error objects in `arena`.
// Every piece of this thread's state that the run uses is set afresh for the
// case and put back as it was afterwards: the file operations, the error
// dispatch and hooks, the arena, the control word and the pending I/O code.
// As at the end of a process, files the run left open are released without
// writing what their buffers hold.  The caller sees to the processor's own
// floating-point state.
CaseOutcome RunCase(const SysFileOps& ops, ErrorArena& arena, std::uint16_t control_word, RunVariables& v,
                    RunFiles& files);

}  // namespace pointside
