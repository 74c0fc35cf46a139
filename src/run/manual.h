// Where the manual is, as the last line of --help tells it.  Each system's
// build ships the manual in its own form (a manual page on Linux, a plain
// text file in the Windows zip), so each says it in a file of its own.
#pragma once

namespace pointside {

// One line, ending in a line feed.
extern const char kManualLine[];
// The manual as that line names it first, for answers that point to it.
extern const char kManualName[];

}  // namespace pointside
