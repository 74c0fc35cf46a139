#pragma once

#include <cstdint>

namespace pointside {

// The pending I/O result code of this thread: 0 when nothing failed.  The
// text-file and number operations only ever store into it; MakeIoError reads
// and clears it.
extern thread_local std::int32_t IoErrorCode;

}  // namespace pointside
