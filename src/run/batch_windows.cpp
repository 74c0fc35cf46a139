// The batch mode is not part of the Windows build: it works on the POSIX
// directory calls.  A request for it is answered with that, and status 2.
#include "run/batch.h"

#include "errors/report.h"

namespace pointside {

void RunBatch(const PlatformSettings&) {
  static constexpr char kAnswer[] = "pointside: --batch is not available in the Windows build\n";
  WriteStandard(StandardStream::kError, kAnswer, sizeof kAnswer - 1);
  EndProcess(2);
}

}  // namespace pointside
