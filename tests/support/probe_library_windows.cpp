#include "support/probe_library.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Inside the C run-time DLL: its strlen, reached by its address in the DLL
// rather than through the probe's own import stub.
int FaultInSystemLibrary() {
  void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  HMODULE library = ::GetModuleHandleA("msvcrt.dll");
  using Length = std::size_t (*)(const char*);
  const auto length = library != nullptr
                          ? reinterpret_cast<Length>(reinterpret_cast<void*>(::GetProcAddress(library, "strlen")))
                          : nullptr;
  char path[MAX_PATH + 1];
  if (page == nullptr || length == nullptr || ::GetModuleFileNameA(library, path, sizeof path) == 0) return 98;
  const char* name = std::strrchr(path, '\\');
  // The line with a bare line feed, as on other systems: past the C
  // run-time's text mode.
  char line[MAX_PATH + 64];
  const int size = std::snprintf(line, sizeof line, "%s %llX %llX\n", name != nullptr ? name + 1 : path,
                                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(library)),
                                 static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(page)));
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(size), &written, nullptr);
  return static_cast<int>(length(static_cast<const char*>(page)));
}

// Windows has no signals to send.
void SendFaultSignalToSelf(int) {}
