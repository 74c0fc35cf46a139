// What each failing point of a run means: the step that failed, what makes a
// run stop there, and what "mertol.sol" holds afterwards.  This table is the
// one source of these facts: `pointside --explain` prints its rows, and the
// tables in the README and the manual page are checked against it by a test.
//
// The texts are plain ASCII with no markup, so that the documents can be
// compared with them after their own markup is stripped.
#pragma once

#include <cstdint>
#include <span>

#include "float/sites.h"

namespace pointside {

struct FailingPoint {
  Site site;
  const char* step;        // the step, with the file it works on
  const char* cause;       // what makes a run stop at this step
  const char* afterwards;  // what "mertol.sol" holds after a run stopped here
};

// Every failing point, in increasing address order.
std::span<const FailingPoint> FailingPoints();

// The row of `address`, or nullptr when no failing point has that number.
const FailingPoint* FindFailingPoint(std::uint32_t address);

}  // namespace pointside
