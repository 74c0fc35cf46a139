/*
 * Gives POSIX start-up the settings whose keyboard type, 4 rather than 7, skips the mask override.
 */
#include "run/fpenv.h"

namespace pointside {

const PlatformSettings& SystemPlatformSettings() { return LinuxPlatformSettings(); }

}  // namespace pointside
