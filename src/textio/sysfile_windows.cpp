// The system side of the text files on Windows: the file services
// themselves, with the error numbers they give, unchanged.
#include "textio/sysfile.h"

#include <windows.h>

#include <cstring>

namespace pointside {

namespace {

// Windows keeps handles within 32 bits so that 32- and 64-bit processes can
// share them; the file variable holds one as such a number.
Handle FromSystem(HANDLE handle) { return HandleToLong(handle); }
HANDLE ToSystem(Handle handle) { return LongToHandle(handle); }

std::int32_t LastError() { return static_cast<std::int32_t>(::GetLastError()); }

// The directory this thread's case files are opened in: the current one
// unless a batch worker or a library call has set its case's.
thread_local constinit const CaseDirectory* g_directory = nullptr;

// The longest name a case opens, "original.sol".
constexpr std::size_t kLongestCaseName = 12;

std::int32_t Open(const char* name, DWORD access, DWORD disposition, Handle* handle) {
  char joined[sizeof CaseDirectory::path];
  if (g_directory != nullptr) {
    const std::size_t length = std::strlen(name);
    if (g_directory->path_length + length >= sizeof joined) return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(joined, g_directory->path, g_directory->path_length);
    std::memcpy(joined + g_directory->path_length, name, length + 1);
    name = joined;
  }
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

void SetWaitGoesOn(WaitGoesOnFn) {}

bool StandardInputWasClosed() {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  return input == nullptr || input == INVALID_HANDLE_VALUE;
}

std::int64_t FilePosition(Handle handle) {
  if (::GetFileType(ToSystem(handle)) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER position{};
  if (!::SetFilePointerEx(ToSystem(handle), LARGE_INTEGER{}, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

DirectoryOpen OpenCaseDirectory(const char* name, std::size_t length, bool identify, CaseDirectory& directory) {
  // A name cut at a zero byte would be another name; a drive alone names
  // the current directory of that drive, not a directory of the list's; the
  // joined path must fit the ANSI calls with the longest case file behind it.
  if (length == 0 || std::memchr(name, '\0', length) != nullptr) return DirectoryOpen::kNoDirectory;
  if (length == 2 && name[1] == ':') return DirectoryOpen::kNoDirectory;
  const bool separated = name[length - 1] == '\\' || name[length - 1] == '/';
  if (length + (separated ? 0 : 1) + kLongestCaseName >= sizeof directory.path) return DirectoryOpen::kNoDirectory;
  const DWORD attributes = ::GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? DirectoryOpen::kNoResources
                                                                          : DirectoryOpen::kNoDirectory;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DirectoryOpen::kNoDirectory;
  if (identify) {
    // Backup semantics open a directory; no access is asked for, and every
    // sharing is allowed, so that the look takes nothing from the case.
    HANDLE opened = ::CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY ? DirectoryOpen::kNoResources
                                                                                    : DirectoryOpen::kNoDirectory;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = ::GetFileInformationByHandle(opened, &information);
    ::CloseHandle(opened);
    if (!known) return DirectoryOpen::kNoDirectory;
    directory.volume = information.dwVolumeSerialNumber;
    directory.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  }
  std::memcpy(directory.path, name, length);
  directory.path_length = length;
  if (!separated) directory.path[directory.path_length++] = '\\';
  directory.path[directory.path_length] = '\0';
  return DirectoryOpen::kOpened;
}

void CloseCaseDirectory(CaseDirectory& directory) { directory.path_length = 0; }

const CaseDirectory* UseCaseDirectory(const CaseDirectory* directory) {
  const CaseDirectory* previous = g_directory;
  g_directory = directory;
  return previous;
}

// Writes on Windows raise no signal: a broken pipe or a full disk is an
// error code and nothing else.
void HoldWriteSignals(WriteSignals&) {}
void ReleaseWriteSignals(const WriteSignals&) {}

const SysFileOps& SystemFileOps() { return kWindowsOps; }
const SysFileOps& CurrentFileOps() { return *g_ops; }
const SysFileOps* SetFileOps(const SysFileOps* ops) {
  const SysFileOps* previous = g_ops;
  g_ops = ops;
  return previous;
}

}  // namespace pointside
