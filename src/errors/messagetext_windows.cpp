// The message texts from the string resources of the module that holds this
// code: the executable, or pointside.dll when the library is loaded.
#include <windows.h>

#include "errors/messages.h"

namespace pointside {

namespace {

// Room for the longest text of a string resource the program reads; the
// report template, the longest, has 41 characters.
constexpr int kTextRoom = 256;

char g_texts[kMessageCount + 1][kTextRoom];
INIT_ONCE g_loaded = INIT_ONCE_STATIC_INIT;

// The module whose resources hold the texts: the one this function is in.
HMODULE OwnModule() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnModule), &module))
    return ::GetModuleHandleA(nullptr);
  return module;
}

// All texts at once, the first time any is asked for: library calls on
// several threads then read texts that no thread writes any more.
BOOL CALLBACK LoadAll(INIT_ONCE*, void*, void**) {
  const HMODULE module = OwnModule();
  for (int number = 1; number <= kMessageCount; ++number) {
    // A missing resource leaves an empty text.
    if (::LoadStringA(module, static_cast<UINT>(number), g_texts[number], kTextRoom) <= 0) g_texts[number][0] = '\0';
  }
  return TRUE;
}

}  // namespace

const char* MessageText(MessageId id) {
  ::InitOnceExecuteOnce(&g_loaded, &LoadAll, nullptr, nullptr);
  return g_texts[static_cast<int>(id)];
}

void LoadMessageTexts() { ::InitOnceExecuteOnce(&g_loaded, &LoadAll, nullptr, nullptr); }

}  // namespace pointside
