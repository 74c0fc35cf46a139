#include "run/manual.h"

namespace pointside {

// The packages and `cmake --install` put the page where man looks.
const char kManualName[] = "man pointside";
const char kManualLine[] = "Manual: man pointside (in the source tree: man -l man/pointside.1)\n";

}  // namespace pointside
