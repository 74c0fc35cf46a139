// The operating-system side of the text files: every request that reaches the
// system goes through one table of functions, so that tests can serve bytes
// from memory and fail on demand.  Each function returns 0 on success or the
// error number of the old system for the same condition (2 for a missing
// file, 5 for refused access, 32 for a sharing conflict, 112 for a full disk):
// on Windows the system's own number, on POSIX systems the errno mapped to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pointside {

using Handle = int;
constexpr Handle kInvalidHandle = -1;

enum class FileType : std::uint8_t { kUnknown, kDisk, kChar, kPipe };

constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorPathNotFound = 3;
constexpr std::int32_t kErrorTooManyOpenFiles = 4;
constexpr std::int32_t kErrorAccessDenied = 5;
constexpr std::int32_t kErrorSharingViolation = 32;
constexpr std::int32_t kErrorBrokenPipe = 109;
constexpr std::int32_t kErrorDiskFull = 112;

struct SysFileOps {
  // Opens an existing file for reading; others may read it but not write it.
  std::int32_t (*open_for_reading)(const char* name, Handle* handle);
  // Creates a file, or empties an existing one, for writing; others may read
  // it but not write it.  A failure changes nothing on disk.
  std::int32_t (*create_for_writing)(const char* name, Handle* handle);
  // Reads up to `size` bytes; 0 bytes read is the end of the file.
  std::int32_t (*read)(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read);
  // Writes all `size` bytes (a short write is continued until done or failed).
  std::int32_t (*write)(Handle handle, const void* buffer, std::uint32_t size);
  std::int32_t (*close)(Handle handle);
  FileType (*file_type)(Handle handle);
  // The handles of standard input, output and error.
  Handle (*standard_handle)(int which);
};

const SysFileOps& PosixFileOps();
// The running system's table: PosixFileOps() or the Windows one.
const SysFileOps& SystemFileOps();
// The table in force on this thread; tests swap in a fake and get the
// previous one back.
const SysFileOps& CurrentFileOps();
const SysFileOps* SetFileOps(const SysFileOps* ops);

// Keeps descriptors 0, 1 and 2 from being handed out to the program's own
// files when the process was started with one of them closed: each closed one
// is filled with /dev/null opened for reading, so that a write to it fails (a
// report to a closed standard error is lost, as it should be) instead of
// landing in "mertol.sol".
void ReserveStandardHandles();

// The old system's number for a POSIX errno value (POSIX systems only).
std::int32_t MapErrno(int error);

}  // namespace pointside
