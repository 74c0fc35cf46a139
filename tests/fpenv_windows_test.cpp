// The mask override from the registry on Windows: the real key under
// HKEY_LOCAL_MACHINE, read behind a keyboard answer the test chooses.
#include "run/fpenv_windows.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "run/fpenv.h"
#include "support/test_support.h"

namespace pointside {
namespace {

// A Japanese keyboard with an OEM subtype that passes the test, and an
// ordinary one that does not.
int JapaneseKeyboard(int which) { return which == 0 ? 7 : 0x0D00; }
int OrdinaryKeyboard(int which) { return which == 0 ? 4 : 0; }

const PlatformSettings kJapanese{&JapaneseKeyboard, &QueryRegistryMaskValue};
const PlatformSettings kOrdinary{&OrdinaryKeyboard, &QueryRegistryMaskValue};

// The key as the test leaves it: removed, whatever it held before.
class RegistryMaskTest : public ::testing::Test {
 protected:
  void SetUp() override { Remove(); }
  void TearDown() override {
    Remove();
    SetStartupControlWord(kDefaultControlWord);
    ResetFloatingPoint();
  }

  static void Remove() { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMaskValueKey); }

  static void Store(DWORD type, const std::vector<BYTE>& bytes) {
    HKEY key;
    ASSERT_EQ(
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMaskValueKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key, kMaskValueName, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  static std::uint16_t WordAfterStartUp(const PlatformSettings& platform) {
    SetStartupControlWord(kDefaultControlWord);
    InitializeFloatingPoint(platform);
    return StartupControlWord;
  }
};

TEST_F(RegistryMaskTest, NoKeyLeavesTheDefaultWord) {
  unsigned char buffer[4] = {1, 2, 3, 4};
  EXPECT_FALSE(QueryRegistryMaskValue(buffer, sizeof buffer));
  EXPECT_EQ(WordAfterStartUp(kJapanese), kDefaultControlWord);
}

TEST_F(RegistryMaskTest, ValueReplacesTheSixMasksOnAJapaneseKeyboardOnly) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    std::uint16_t word;  // on the Japanese keyboard
  };
  const Case cases[] = {
      {"all six masked", REG_DWORD, {0x3F, 0, 0, 0}, 0x133F},
      // Only the low six bits count: the precision and rounding stay.
      {"every bit set", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 0x133F},
      {"none masked", REG_DWORD, {0x00, 0, 0, 0}, 0x1300},
      // A shorter value overwrites only its first bytes; its type is not looked at.
      {"one byte of binary", REG_BINARY, {0x3D}, 0x133D},
      // A value with no bytes leaves the word as it was.
      {"empty binary", REG_BINARY, {}, 0x1332},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.type, c.bytes);
    EXPECT_EQ(WordAfterStartUp(kJapanese), c.word);
    EXPECT_EQ(WordAfterStartUp(kOrdinary), kDefaultControlWord);
  }
}

// With every condition masked by the key, a number beyond the double range is
// stored as infinity instead of ending the run.
TEST_F(RegistryMaskTest, MaskedOverflowStoresInfinity) {
  Store(REG_DWORD, {0x3F, 0, 0, 0});
  WordAfterStartUp(kJapanese);
  testing::RaiseCatcher catcher(StartupControlWord);
  double stored = 0;
  CheckedStore(testing::Bits80(0x43FF, 0x8E679C2F5E44FF8F), stored, Site::kStoreP1x);  // 2e308
  EXPECT_EQ(std::bit_cast<std::uint64_t>(stored), 0x7FF0000000000000u);
}

// The machine's own answer: Wine's keyboard is not a Japanese OEM one, so the
// shipped settings keep the default word whatever the key holds.
TEST_F(RegistryMaskTest, TheSystemsKeyboardFailsTheTestHere) {
  Store(REG_DWORD, {0x3F, 0, 0, 0});
  if (IsJapaneseOemKeyboard(SystemPlatformSettings())) GTEST_SKIP() << "this machine has a Japanese OEM keyboard";
  EXPECT_EQ(WordAfterStartUp(SystemPlatformSettings()), kDefaultControlWord);
}

}  // namespace
}  // namespace pointside
