// The Windows side of the report: which module holds an address, the console
// code page, the standard handles and the end of the process.
#include "errors/report.h"

#include <windows.h>

#include <cstring>

namespace pointside {

namespace {

// The part of a module path after its last '\' or ':', stepping through the
// path by characters so that the second byte of a double-byte character is
// never taken for one of them.
const char* AfterLastSeparator(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; p = ::CharNextA(p))
    if (*p == '\\' || *p == ':') name = p + 1;
  return name;
}

// The allocation base of the module whose image holds `address`, with the
// module's path, or nullptr when the address lies in no loaded module.
const void* ModuleBase(std::uintptr_t address, char path[MAX_PATH + 1]) {
  MEMORY_BASIC_INFORMATION region;
  // The address is the integer the fault record holds.
  const void* where = reinterpret_cast<const void*>(address);  // NOLINT(performance-no-int-to-ptr)
  if (::VirtualQuery(where, &region, sizeof region) == 0 || region.State != MEM_COMMIT) return nullptr;
  if (::GetModuleFileNameA(static_cast<HMODULE>(region.AllocationBase), path, MAX_PATH + 1) == 0) return nullptr;
  return region.AllocationBase;
}

void CopyName(const char* path, char* buffer, std::size_t room) {
  const char* name = AfterLastSeparator(path);
  // At most 260 characters, as the report's module name.
  std::size_t length = std::strlen(name);
  if (length > 260) length = 260;
  if (length > room - 1) length = room - 1;
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
}

}  // namespace

void ExecutableName(char* buffer, std::size_t room) {
  char path[MAX_PATH + 1];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  // Never empty: the program's own name as the last resort.
  CopyName(length != 0 ? path : "pointside.exe", buffer, room);
}

bool ModuleOfCodeAddress(ErrorAddress address, char* module, std::size_t room) {
  char path[MAX_PATH + 1];
  if (!address.is_code_address || ModuleBase(address.value, path) == nullptr) return false;
  CopyName(path, module, room);
  return true;
}

std::uintptr_t PrintedAddress(ErrorAddress address) {
  if (!address.is_code_address) return address.value;
  char path[MAX_PATH + 1];
  if (const void* base = ModuleBase(address.value, path)) return address.value - reinterpret_cast<std::uintptr_t>(base);
  // Outside every module there is no offset; the old rule (minus the usual
  // image start of 4096) is kept, cut to the eight digits the report has
  // room for.
  return address.value == 0 ? 0 : (address.value - 4096) & 0xFFFFFFFFu;
}

bool WriteStandard(StandardStream stream, const char* bytes, std::size_t length, const char** reason) {
  HANDLE handle = ::GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  while (length > 0) {
    DWORD written = 0;
    const DWORD request = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
    if (!::WriteFile(handle, bytes, request, &written, nullptr) || written == 0) {
      if (reason != nullptr) {
        // One thread, and the process ends right after: a static buffer.
        static char text[64];
        const DWORD error = ::GetLastError();
        if (written == 0 && error == ERROR_SUCCESS) std::strcpy(text, "nothing was written");
        else ::wsprintfA(text, "system error %lu", error);
        *reason = text;
      }
      return false;
    }
    bytes += written;
    length -= written;
  }
  return true;
}

// Windows ends no process for writing to a pipe whose reader went away.
void IgnoreBrokenPipes() {}

// The text is built in the ANSI code page; the console shows the OEM one.
// Only a module name can hold a character outside ASCII.
void ToConsoleCodePage(char* text) { ::CharToOemA(text, text); }

void EndProcess(std::int32_t status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace pointside
