// Other processors: the environment as the C library keeps it.  The run
// works on the software unit there, in integers; the default environment
// only keeps any stray operation of the processor's own from trapping.
#include <cfenv>
#include <cstring>

#include "float/control.h"
#include "float/environment.h"

namespace pointside {

static_assert(sizeof(std::fenv_t) <= sizeof(CallerFloatEnvironment::bytes));

void EnterRunEnvironment(CallerFloatEnvironment& saved) {
  std::fenv_t env;
  std::fegetenv(&env);
  std::memcpy(saved.bytes, &env, sizeof env);
  std::fesetenv(FE_DFL_ENV);
  ResetFloatingPoint();
}

void LeaveRunEnvironment(const CallerFloatEnvironment& saved) {
  std::fenv_t env;
  std::memcpy(&env, saved.bytes, sizeof env);
  std::fesetenv(&env);
}

}  // namespace pointside
