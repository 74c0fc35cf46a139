// The floating-point environment of a caller from outside the program (a
// library call): saved on the way in, the unit put into the state the run
// works under, and given back exactly as found on the way out, sticky flags
// and all.  The process never needs this: it owns its unit.
#pragma once

namespace pointside {

struct CallerFloatEnvironment {
  alignas(16) unsigned char bytes[64];
};

// Saves the caller's environment into `saved`, then puts every unit the run
// may touch into its working state (ResetFloatingPoint, and the default
// state for any other unit of the processor).
void EnterRunEnvironment(CallerFloatEnvironment& saved);
// Puts back what EnterRunEnvironment saved.
void LeaveRunEnvironment(const CallerFloatEnvironment& saved);

}  // namespace pointside
