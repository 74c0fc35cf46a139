// Failing points of the run. Every error that ends a run is reported with the
// number of the point where it was raised, printed as eight hexadecimal digits;
// the numbers never change from build to build, so a user can look up in the
// README (and the manual) where a run stopped.
#pragma once

#include <cstdint>

namespace pointside {

enum class Site : std::uint32_t {
  kNone = 0,

  // The nine I/O checks of the run, numbered after their step.
  kCheckOpenProbe = 0x00010003,     // opening "polygon.sol"
  kCheckReadProbe = 0x00010004,     // reading the four numbers of "polygon.sol"
  kCheckCloseProbe = 0x00010005,    // closing "polygon.sol"
  kCheckOpenSegment = 0x00010006,   // opening "original.sol"
  kCheckReadSegment = 0x00010007,   // reading the four numbers of "original.sol"
  kCheckCloseSegment = 0x00010008,  // closing "original.sol"
  kCheckCreateResult = 0x00010009,  // creating "mertol.sol"
  kCheckWriteResult = 0x00010012,   // writing the result line
  kCheckCloseResult = 0x00010013,   // closing "mertol.sol"
  kCheckReport = 0x000100FF,        // the error report's own check of a pending code

  // Floating-point conditions. 0x0002RRNN: RR names the step, NN the number.
  kReadP1x = 0x00020011,
  kReadP1y = 0x00020012,
  kReadP2x = 0x00020013,
  kReadP2y = 0x00020014,
  kStoreP1x = 0x00020021,
  kStoreP1y = 0x00020022,
  kStoreP2x = 0x00020023,
  kStoreP2y = 0x00020024,
  kReadAx = 0x00020031,
  kReadAy = 0x00020032,
  kReadBx = 0x00020033,
  kReadBy = 0x00020034,
  kStoreAx = 0x00020041,
  kStoreAy = 0x00020042,
  kStoreBx = 0x00020043,
  kStoreBy = 0x00020044,
  kComputeSide1 = 0x00020051,
  kStoreSide1 = 0x00020052,
  kComputeSide2 = 0x00020061,
  kStoreSide2 = 0x00020062,
  kWriteSide1 = 0x00020071,
  kWriteSide2 = 0x00020072,

  // Errors raised by the error layer itself.
  kFormat = 0x00030001,  // a message format that does not match its arguments
};

}  // namespace pointside
