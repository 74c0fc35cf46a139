// The keyboard test and the machine-wide mask setting on Windows: the
// keyboard query of the system and a value in the registry.
#include "run/fpenv_windows.h"

#include <windows.h>

#include "run/fpenv.h"

namespace pointside {

namespace {

int WindowsKeyboardType(int which) { return ::GetKeyboardType(which); }

}  // namespace

bool QueryRegistryMaskValue(unsigned char* buffer, std::uint32_t size) {
  HKEY key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMaskValueKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  // Neither the value's type nor the outcome matters: a missing value leaves
  // the buffer as it was, a shorter one overwrites only its first bytes.
  DWORD length = size;
  ::RegQueryValueExA(key, kMaskValueName, nullptr, nullptr, buffer, &length);
  ::RegCloseKey(key);
  return true;
}

const PlatformSettings& WindowsPlatformSettings() {
  static const PlatformSettings settings{&WindowsKeyboardType, &QueryRegistryMaskValue};
  return settings;
}

const PlatformSettings& SystemPlatformSettings() { return WindowsPlatformSettings(); }

}  // namespace pointside
