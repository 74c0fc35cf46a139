/*
 * Ties the sites where a run can stop to plain texts for the step, the cause and the state left in
 * mertol.sol. The rows are constant data with static storage, so nothing has to be set up before a
 * lookup, several threads may read them without a lock, and pointers into them stay valid until
 * the process ends. One function hands out the whole table, the other scans it for a numeric
 * address, and a compile-time check guards the order of the rows that both rely on.
 */
#include "run/addresses.h"

#include <cstddef>
#include <iterator>

namespace pointside {

namespace {

// Used for steps that come before the result file has been created, and for a creation that itself
// fails.
constexpr const char kUntouched[] = "untouched";
// From creation until the close, a regular file exists with no bytes in it, because the line only
// goes out when the file is closed.
constexpr const char kEmpty[] = "empty";

constexpr const char kOpenInput[] = "the file is missing, not readable, a directory, or locked by another process";
// Covers text that is no number at all; a number that is merely too large has a row of its own for
// each coordinate.
constexpr const char kReadInput[] = "a token that is not a number, or a read error";
constexpr const char kCloseInput[] = "the system fails to close the file";
// An input number meets two limits in turn. 1e5000 already fails while being read, as the 80-bit
// format ends near 1.19e4932.
constexpr const char kExtendedRange[] = "a number too large even for the 80-bit format, such as 1e5000";
// 2e308 passes the read step, since it fits 80 bits, and fails only when stored, as a double ends
// near 1.8e308.
constexpr const char kDoubleRange[] = "a number beyond the double range, such as 2e308";
constexpr const char kInvalidOperation[] = "infinity minus infinity, or infinity times zero";
// Applies to the store, not the computation: a product such as 1e200 times 1e200 = 1e400 still
// fits the 80-bit format but no double.
constexpr const char kSideRange[] = "a side value beyond the double range";
constexpr const char kNeverWithOurSettings[] = "cannot happen with the program's own floating-point settings";

// The fields are filled by position, and the last three are all const char*, so swapping two texts
// in a row still compiles. A shared constant changes every row that names it.
constexpr FailingPoint kFailingPoints[] = {
    {Site::kCheckOpenProbe, "opening polygon.sol", kOpenInput, kUntouched},
    {Site::kCheckReadProbe, "reading the four numbers of polygon.sol", kReadInput, kUntouched},
    {Site::kCheckCloseProbe, "closing polygon.sol", kCloseInput, kUntouched},
    {Site::kCheckOpenSegment, "opening original.sol", kOpenInput, kUntouched},
    {Site::kCheckReadSegment, "reading the four numbers of original.sol", kReadInput, kUntouched},
    {Site::kCheckCloseSegment, "closing original.sol", kCloseInput, kUntouched},
    {Site::kCheckCreateResult, "creating mertol.sol",
     "no permission to create it, an existing mertol.sol that is read-only or a directory, "
     "or mertol.sol locked by another run",
     kUntouched},
    {Site::kCheckWriteResult, "writing the result line",
     "only a character device standing for mertol.sol fails here; a regular file gets the line when it is closed",
     kEmpty},
    {Site::kCheckCloseResult, "closing mertol.sol, which writes the line",
     "the disk is full, the file-size limit (ulimit -f) is reached, or another write error",
     "what the failed write left, normally nothing"},
    {Site::kCheckReport, "the error report's own check of a pending I/O error",
     "an invalid number and, later among the same file's four numbers, one out of range: "
     "the pending Invalid numeric input is reported instead of the overflow",
     kUntouched},

    {Site::kReadP1x, "reading P1x, the 1st number of polygon.sol", kExtendedRange, kUntouched},
    {Site::kReadP1y, "reading P1y, the 2nd number of polygon.sol", kExtendedRange, kUntouched},
    {Site::kReadP2x, "reading P2x, the 3rd number of polygon.sol", kExtendedRange, kUntouched},
    {Site::kReadP2y, "reading P2y, the 4th number of polygon.sol", kExtendedRange, kUntouched},
    {Site::kStoreP1x, "storing P1x as a double", kDoubleRange, kUntouched},
    {Site::kStoreP1y, "storing P1y as a double", kDoubleRange, kUntouched},
    {Site::kStoreP2x, "storing P2x as a double", kDoubleRange, kUntouched},
    {Site::kStoreP2y, "storing P2y as a double", kDoubleRange, kUntouched},
    {Site::kReadAx, "reading Ax, the 1st number of original.sol", kExtendedRange, kUntouched},
    {Site::kReadAy, "reading Ay, the 2nd number of original.sol", kExtendedRange, kUntouched},
    {Site::kReadBx, "reading Bx, the 3rd number of original.sol", kExtendedRange, kUntouched},
    {Site::kReadBy, "reading By, the 4th number of original.sol", kExtendedRange, kUntouched},
    {Site::kStoreAx, "storing Ax as a double", kDoubleRange, kUntouched},
    {Site::kStoreAy, "storing Ay as a double", kDoubleRange, kUntouched},
    {Site::kStoreBx, "storing Bx as a double", kDoubleRange, kUntouched},
    {Site::kStoreBy, "storing By as a double", kDoubleRange, kUntouched},
    {Site::kComputeSide1, "computing Side1, the side value of P1", kInvalidOperation, kEmpty},
    {Site::kStoreSide1, "storing Side1 as a double", kSideRange, kEmpty},
    {Site::kComputeSide2, "computing Side2, the side value of P2", kInvalidOperation, kEmpty},
    {Site::kStoreSide2, "storing Side2 as a double", kSideRange, kEmpty},
    {Site::kWriteSide1, "writing Side1 as text", kNeverWithOurSettings, kEmpty},
    {Site::kWriteSide2, "writing Side2 as text", kNeverWithOurSettings, kEmpty},

    {Site::kFormat, "formatting an error message",
     "a message format that does not match its arguments, which no message of the program has", "not met in a run"},
};

// The documents list the rows in this order; a row added out of place or
// twice is a build error.
constexpr bool InIncreasingOrder() {
  // Starting at 1 gives each row a predecessor to compare with, and >= rejects equal sites as well
  // as falling ones: sites 3, 5, 5 would fail at i = 2.
  for (std::size_t i = 1; i < std::size(kFailingPoints); ++i)
    if (kFailingPoints[i - 1].site >= kFailingPoints[i].site) return false;
  // Testing the first row is enough as long as kNone is the lowest site value, since the later
  // rows are strictly greater.
  return kFailingPoints[0].site != Site::kNone;
}
static_assert(InIncreasingOrder());

}  // namespace

// The span takes its length from the array, so a new row needs no count changed here. It is a
// view, not a copy.
std::span<const FailingPoint> FailingPoints() { return kFailingPoints; }

const FailingPoint* FindFailingPoint(std::uint32_t address) {
  // The loop variable must stay a reference: with a copy, the returned address would dangle.
  // Strict order means that at most one row can match.
  for (const FailingPoint& row : kFailingPoints)
    if (static_cast<std::uint32_t>(row.site) == address) return &row;
  return nullptr;
}

}  // namespace pointside
