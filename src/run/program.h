// The run: start-up, the fixed sequence of file steps and checks, and the stop.
#pragma once

#include <cstdint>

#include "float/sites.h"
#include "run/fpenv.h"
#include "textio/textfile.h"

namespace pointside {

// The program's variables, zero at start.
struct RunVariables {
  double Ax = 0, Ay = 0, Bx = 0, By = 0;
  double P1x = 0, P1y = 0, P2x = 0, P2y = 0;
  double Side1 = 0, Side2 = 0;
};

// The run's three file variables.
struct RunFiles {
  TTextFile probe;    // "polygon.sol"
  TTextFile segment;  // "original.sol"
  TTextFile result;   // "mertol.sol"
};

// Start-up before the first step: the outermost handler, then the layers
// (floating point, standard files, error hooks).
void StartProgram(const PlatformSettings& platform);
void InitializeRuntime(const PlatformSettings& platform);

// The side value (P − A) × (B − A), each operation rounded to 64 bits and
// checked at `compute`, the result stored into `side` at `store`.
void ComputeSide(double px, double py, const RunVariables& v, double& side, Site compute, Site store);

// Steps of the run from opening "polygon.sol" to closing "mertol.sol", in the
// current directory, on the process's own file variables.  Returns when
// every step succeeded; an error never comes back here.
void RunSequence(RunVariables& v);
// The same on file variables of the caller's, which start never named.
void RunSequence(RunVariables& v, RunFiles& files);

// Start-up, the run and the stop; does not return.
[[noreturn]] void RunProgram(const PlatformSettings& platform);

// Finalization in the reverse order of start-up, then the process ends.
[[noreturn]] void StopProgram(std::int32_t status);

// Called by the stop right after it took the error hooks away, when set.
// Only a test build sets it, to make a fault signal arrive in that moment,
// which is otherwise too short to be hit from outside.
extern void (*AfterErrorHooksRemoved)();

}  // namespace pointside
