// The batch mode: the run once in each directory named on standard input,
// one line of outcome per directory on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/fpenv.h"

namespace pointside {

// Start-up as for a run, then the cases; does not return.  The exit status
// is 0 when every case succeeded, 1 when any failed, 2 when the list could
// not be read or the outcomes not written.
[[noreturn]] void RunBatch(const PlatformSettings& platform);

// The outcome line of a case in `directory`, line feed included: status,
// address, class, message and directory, separated by tabs.  The directory
// comes last, byte for byte, since it alone may hold a tab.
void AppendOutcomeLine(std::string_view directory, int status, std::uint32_t address, const char* class_name,
                       const char* message, std::string& out);

}  // namespace pointside
