// pointside: reads two probe points ("polygon.sol") and a directed segment
// ("original.sol") from the current directory and writes on which side of the
// segment each point lies ("mertol.sol").  The command line is ignored.
#include "run/program.h"

int main() { pointside::RunProgram(pointside::LinuxPlatformSettings()); }
