#include "run/manual.h"

namespace pointside {

// Windows has no man: the zip carries the page as plain text beside the
// program.
const char kManualName[] = "pointside.txt";
const char kManualLine[] =
    "Manual: pointside.txt, beside pointside.exe in the zip (in the source tree: man/pointside.1)\n";

}  // namespace pointside
