// The message texts from the executable's string resources.
#include <windows.h>

#include "errors/messages.h"

namespace pointside {

namespace {

// Room for the longest text of a string resource the program reads; the
// report template, the longest, has 41 characters.
constexpr int kTextRoom = 256;

char g_texts[kMessageCount + 1][kTextRoom];
bool g_loaded[kMessageCount + 1];

}  // namespace

const char* MessageText(MessageId id) {
  const int number = static_cast<int>(id);
  if (!g_loaded[number]) {
    // A missing resource leaves an empty text.
    if (::LoadStringA(::GetModuleHandleA(nullptr), static_cast<UINT>(number), g_texts[number], kTextRoom) <= 0)
      g_texts[number][0] = '\0';
    g_loaded[number] = true;
  }
  return g_texts[number];
}

void LoadMessageTexts() {
  for (int number = 1; number <= kMessageCount; ++number) MessageText(static_cast<MessageId>(number));
}

}  // namespace pointside
