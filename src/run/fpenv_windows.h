// The Windows side of the start-up settings: where the machine-wide mask
// override lives in the registry.
#pragma once

#include <cstdint>

#include "run/fpenv.h"

namespace pointside {

// HKEY_LOCAL_MACHINE\SOFTWARE\pointside, value FPUMaskValue: its low six bits
// replace the exception masks of the control word, on a machine whose
// keyboard passes the test only.
inline constexpr const char kMaskValueKey[] = "SOFTWARE\\pointside";
inline constexpr const char kMaskValueName[] = "FPUMaskValue";

// Reads FPUMaskValue into `buffer` (at most `size` bytes); false when the key
// cannot be opened.
bool QueryRegistryMaskValue(unsigned char* buffer, std::uint32_t size);
const PlatformSettings& WindowsPlatformSettings();

}  // namespace pointside
