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

// The directory a case's files are opened in, held open while the case runs,
// so that cases on several threads each open their files in their own
// directory and the process's current directory never moves.
struct CaseDirectory {
  // POSIX: a descriptor of the directory, which names are opened relative to.
  Handle handle = kInvalidHandle;
  // Windows: the directory's path with a separator behind it, which names are
  // joined to; it leaves room for the longest name a case opens within the
  // 259 bytes the system's ANSI calls take.
  std::size_t path_length = 0;
  char path[260] = {};
  // Which directory it is, whatever name led to it: the device and inode, or
  // the volume serial number and file index.  Set when asked for.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

enum class DirectoryOpen : std::uint8_t {
  kOpened,
  // Not a directory this process can enter: a missing name, a file, an empty
  // name, a name with a zero byte or too long.  Its case has no inputs.
  kNoDirectory,
  // The system ran out of descriptors or memory: no answer about the case.
  kNoResources,
};

// Opens the directory `name` (`length` bytes, with a zero byte behind them),
// relative to the current directory; with `identify`, also finds out which
// directory it is.  A directory without search permission opens, but every
// case file in it then counts as missing.
DirectoryOpen OpenCaseDirectory(const char* name, std::size_t length, bool identify, CaseDirectory& directory);
void CloseCaseDirectory(CaseDirectory& directory);
// Makes this thread's case files open in `directory` (null: the current
// directory); returns the one in use before.
const CaseDirectory* UseCaseDirectory(const CaseDirectory* directory);

// The signals a write can provoke (a broken pipe, a file-size limit), held
// on the calling thread while a library call writes a case's files, so that
// the write fails with its code and the caller never sees the signal.
struct WriteSignals {
  std::uint64_t previous_mask{};
  // Those pending on this thread alone when the call began: a failed write
  // adds nothing to one of them.
  std::uint64_t thread_pending_before{};
};
void HoldWriteSignals(WriteSignals& saved);
// Takes the signal each failed write of the call raised, and nothing else:
// one the caller held pending before, or one that another process sent while
// the call waited, is still the caller's.  Then restores the mask.
void ReleaseWriteSignals(const WriteSignals& saved);

// Whether a wait for a case's file (a named pipe that nobody opens, writes or
// reads) goes on when a signal interrupts it.  Without a hook it always does;
// the batch installs one that gives up once the user asked it to stop, and
// the file call then fails with the code of an aborted operation.  Windows
// has no such interruptions: there it is never asked.
using WaitGoesOnFn = bool (*)();
void SetWaitGoesOn(WaitGoesOnFn hook);

// How far into the file a handle has written, or -1 where that has no
// meaning (a pipe, a device): after a write that failed part of the way, it
// tells how much of it landed.
std::int64_t FilePosition(Handle handle);

// Whether standard input was closed when the process started (it was then
// filled by ReserveStandardHandles, or is an invalid handle on Windows).
bool StandardInputWasClosed();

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
