// The system side of the text files on Windows: the file services
// themselves, with the error numbers they give, unchanged.
#include "textio/sysfile.h"

#include <windows.h>

namespace pointside {

namespace {

// Windows keeps handles within 32 bits so that 32- and 64-bit processes can
// share them; the file variable holds one as such a number.
Handle FromSystem(HANDLE handle) { return HandleToLong(handle); }
HANDLE ToSystem(Handle handle) { return LongToHandle(handle); }

std::int32_t LastError() { return static_cast<std::int32_t>(::GetLastError()); }

std::int32_t Open(const char* name, DWORD access, DWORD disposition, Handle* handle) {
  // Others may read the file but not write it while it is open.
  HANDLE opened = ::CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  *handle = FromSystem(opened);
  return 0;
}

std::int32_t WindowsOpenForReading(const char* name, Handle* handle) {
  return Open(name, GENERIC_READ, OPEN_EXISTING, handle);
}

std::int32_t WindowsCreateForWriting(const char* name, Handle* handle) {
  return Open(name, GENERIC_WRITE, CREATE_ALWAYS, handle);
}

std::int32_t WindowsRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  DWORD read = 0;
  const BOOL done = ::ReadFile(ToSystem(handle), buffer, size, &read, nullptr);
  *bytes_read = done ? read : 0;
  return done ? 0 : LastError();
}

// One request; one that succeeds counts as complete.
std::int32_t WindowsWrite(Handle handle, const void* buffer, std::uint32_t size) {
  DWORD written = 0;
  return ::WriteFile(ToSystem(handle), buffer, size, &written, nullptr) ? 0 : LastError();
}

std::int32_t WindowsClose(Handle handle) { return ::CloseHandle(ToSystem(handle)) ? 0 : LastError(); }

FileType WindowsFileType(Handle handle) {
  switch (::GetFileType(ToSystem(handle))) {
    case FILE_TYPE_DISK: return FileType::kDisk;
    case FILE_TYPE_CHAR: return FileType::kChar;
    case FILE_TYPE_PIPE: return FileType::kPipe;
    default: return FileType::kUnknown;
  }
}

Handle WindowsStandardHandle(int which) {
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return FromSystem(::GetStdHandle(kStandard[which]));
}

const SysFileOps kWindowsOps{&WindowsOpenForReading, &WindowsCreateForWriting, &WindowsRead,          &WindowsWrite,
                             &WindowsClose,          &WindowsFileType,         &WindowsStandardHandle};
thread_local constinit const SysFileOps* g_ops = &kWindowsOps;

}  // namespace

// The standard handles are not taken from the same numbers as files, so a
// closed one cannot be handed out to a file of the program's: nothing to do.
void ReserveStandardHandles() {}

const SysFileOps& SystemFileOps() { return kWindowsOps; }
const SysFileOps& CurrentFileOps() { return *g_ops; }
const SysFileOps* SetFileOps(const SysFileOps* ops) {
  const SysFileOps* previous = g_ops;
  g_ops = ops;
  return previous;
}

}  // namespace pointside
