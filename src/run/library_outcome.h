// What the library's calls share: the check that an input lies in the
// outcome it would fill, and the filling of that outcome from a run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pointside.h"
#include "run/case.h"

namespace pointside {

// Error objects of one call: the two preallocated errors and at most two
// raised ones, with messages of a few dozen bytes.
constexpr std::size_t kCallArenaSize = 1024;

// Whether `size` bytes at `bytes` share any byte with the outcome.
template <typename Outcome>
bool Overlaps(const void* bytes, std::size_t size, const Outcome* outcome) {
  if (bytes == nullptr || size == 0) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
  const auto outcome_begin = reinterpret_cast<std::uintptr_t>(outcome);
  return begin < outcome_begin + sizeof *outcome && outcome_begin < begin + size;
}

// The outcome of a call whose result file was created or not and holds
// `size` bytes (already in outcome.result); returns the status.
int FillOutcome(const CaseOutcome& run, bool created, std::size_t size, pointside_outcome& outcome);

// The audit of the case on these inputs (taken as pointside_compute takes
// them), under the default control word, the caller's floating-point state
// kept.
struct AuditResult;
void AuditInMemory(const void* polygon, std::size_t polygon_size, const void* original, std::size_t original_size,
                   AuditResult& result);

}  // namespace pointside
