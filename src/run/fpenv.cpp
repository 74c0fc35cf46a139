#include "run/fpenv.h"

namespace pointside {

namespace {

// Linux has no OEM keyboard query: the answer is the type of an ordinary
// 101/102-key keyboard, which fails the test, so the masks of the default
// word are always in force.
int LinuxKeyboardType(int which) { return which == 0 ? 4 : 0; }

// There is no machine-wide store of the run-time environment's settings on
// Linux: the key cannot be opened.
bool LinuxQueryMaskValue(unsigned char*, std::uint32_t) { return false; }

}  // namespace

const PlatformSettings& LinuxPlatformSettings() {
  static const PlatformSettings settings{&LinuxKeyboardType, &LinuxQueryMaskValue};
  return settings;
}

bool IsJapaneseOemKeyboard(const PlatformSettings& platform) {
  if (platform.keyboard_type(0) != 7) return false;
  int subtype_high = (platform.keyboard_type(1) >> 8) & 0xFF;
  return subtype_high == 0x0D || subtype_high == 0x04;
}

void ApplyMaskOverride(const PlatformSettings& platform) {
  // The buffer starts as the word itself, so a missing key, a missing value
  // or a short value leaves the untouched bits as they were.
  unsigned char buffer[4] = {static_cast<unsigned char>(StartupControlWord & 0xFF),
                             static_cast<unsigned char>(StartupControlWord >> 8), 0, 0};
  platform.query_mask_value(buffer, sizeof buffer);
  std::uint16_t word = static_cast<std::uint16_t>((StartupControlWord & 0xFFC0) | (buffer[0] & kMaskBits));
  SetStartupControlWord(word);
}

void InitializeFloatingPoint(const PlatformSettings& platform) {
  if (IsJapaneseOemKeyboard(platform)) ApplyMaskOverride(platform);
  ResetFloatingPoint();
}

}  // namespace pointside
