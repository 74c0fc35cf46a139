// The requests a user can make instead of a run: --help, --version and
// --explain ADDRESS.  A request is answered on standard output and touches no
// file; the run's own start-up has not happened yet.
#pragma once

#include <optional>

#include "run/fpenv.h"

namespace pointside {

// When the whole command line is one request, answers it and returns the exit
// status: 0, or 2 for an address that is no failing point (or an answer that
// could not be written).  Any other command line returns nothing and the run
// goes on as if there were no arguments, so that scripts passing arguments
// keep working.
std::optional<int> AnswerRequest(int argc, const char* const argv[]);

// The batch mode when the command line is --batch, alone or followed by
// --jobs N (also -j N, --jobs=N, -jN) and --progress: how many cases to run
// at a time, 0 for as many as there are processors, and whether to show how
// far it has come.  Nothing when the first word after --batch is none of
// these, as for any other command line.  A --jobs without a number from 0 to
// 4096, or another word after an option, is answered with a line on standard
// error and status 2, which is returned in `status`.
// With --audit among the options, each case is audited instead of run.
struct BatchRequest {
  bool batch;
  unsigned jobs;
  bool progress;
  int status;  // not 0: answered, end with this status
  bool audit;
};
BatchRequest ParseBatchRequest(int argc, const char* const argv[]);

// `pointside --audit` and `pointside --svg`: the case in the current
// directory audited, its line or its picture on standard output, and no
// file touched.  Ends the process with status 0, or 2 when the output could
// not be written.
enum class AuditShows { kNothing, kLine, kPicture };
AuditShows AuditRequest(int argc, const char* const argv[]);
[[noreturn]] void RunAudit(const PlatformSettings& platform, AuditShows shows);

}  // namespace pointside
