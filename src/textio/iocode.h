#pragma once

#include <cstdint>

namespace pointside {

// The pending I/O result code of this thread: 0 when nothing failed.  The
// text-file and number operations only ever store into it; MakeIoError reads
// and clears it.  Constant-initialized, so that no access from another file
// has to ask whether it is initialized yet.
extern thread_local constinit std::int32_t IoErrorCode;

}  // namespace pointside
