// The requests a user can make instead of a run: --help, --version and
// --explain ADDRESS.  A request is answered on standard output and touches no
// file; the run's own start-up has not happened yet.
#pragma once

#include <optional>

namespace pointside {

// When the whole command line is one request, answers it and returns the exit
// status: 0, or 2 for an address that is no failing point (or an answer that
// could not be written).  Any other command line returns nothing and the run
// goes on as if there were no arguments, so that scripts passing arguments
// keep working.
std::optional<int> AnswerRequest(int argc, const char* const argv[]);

// True when the whole command line is --batch.
bool IsBatchRequest(int argc, const char* const argv[]);

}  // namespace pointside
