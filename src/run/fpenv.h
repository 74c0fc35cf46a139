// The start-up decisions about the floating-point environment: the keyboard
// test and the machine-wide mask override that may change the masks of the
// control word before the unit is reset.
#pragma once

#include <cstdint>

#include "float/control.h"

namespace pointside {

// The keyboard test and the machine-wide mask setting behind one seam.
struct PlatformSettings {
  // Keyboard type (argument 0) and OEM subtype (argument 1).
  int (*keyboard_type)(int which);
  // Reads the value FPUMaskValue into `buffer` (at most `size` bytes);
  // returns false when the key cannot be opened.  A missing value or a
  // shorter one leaves the rest of the buffer as it was.
  bool (*query_mask_value)(unsigned char* buffer, std::uint32_t size);
};
const PlatformSettings& LinuxPlatformSettings();
// The running system's: LinuxPlatformSettings() on POSIX systems, the
// keyboard query and the registry on Windows.
const PlatformSettings& SystemPlatformSettings();

bool IsJapaneseOemKeyboard(const PlatformSettings& platform);
void ApplyMaskOverride(const PlatformSettings& platform);
// Start-up: keyboard test, optional override, ResetFloatingPoint.
void InitializeFloatingPoint(const PlatformSettings& platform);

}  // namespace pointside
