// What the library's calls share: the check that an input lies in the
// outcome it would fill, and the filling of that outcome from a run.
#pragma once

#include <cstddef>

#include "pointside.h"
#include "run/case.h"

namespace pointside {

// Error objects of one call: the two preallocated errors and at most two
// raised ones, with messages of a few dozen bytes.
constexpr std::size_t kCallArenaSize = 1024;

// Whether `size` bytes at `bytes` share any byte with the outcome.
bool Overlaps(const void* bytes, std::size_t size, const pointside_outcome* outcome);

// The outcome of a call whose result file was created or not and holds
// `size` bytes (already in outcome.result); returns the status.
int FillOutcome(const CaseOutcome& run, bool created, std::size_t size, pointside_outcome& outcome);

}  // namespace pointside
