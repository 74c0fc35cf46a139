#include "textio/sysfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace pointside {

namespace {

struct ErrnoRow {
  int error;
  std::int32_t code;
};

// errno values and the old system's numbers for the same conditions.
constexpr ErrnoRow kErrnoRows[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},
    {EROFS, 19},   // write protected
    {EBADF, 6},    // invalid handle
    {ENOMEM, 8},   // not enough memory
    {EINVAL, 87},  // invalid parameter
    {EWOULDBLOCK, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {EBUSY, 170},  // busy
    {EEXIST, 80},  // file exists
    {EPIPE, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, 1295},  // quota exceeded
    {EFBIG, 223},    // file too large
    {ENAMETOOLONG, 206},
    {ELOOP, 1921},  // cannot resolve the name
    {EIO, 1117},    // device I/O error
    {ENXIO, 21},    // device not ready
    {ENODEV, 21},
    {EINTR, 995},  // operation aborted
};

}  // namespace

std::int32_t MapErrno(int error) {
  for (const ErrnoRow& row : kErrnoRows)
    if (row.error == error) return row.code;
  return 31;  // a device attached to the system is not functioning
}

namespace {

std::int32_t LastError() { return MapErrno(errno); }

std::atomic<WaitGoesOnFn> g_wait_goes_on{nullptr};

// After EINTR: whether to make the call again.
bool Retry() {
  if (errno != EINTR) return false;
  const WaitGoesOnFn hook = g_wait_goes_on.load(std::memory_order_relaxed);
  return hook == nullptr || hook();
}

// The directory this thread's case files are opened in: the current one
// unless a batch worker or a library call has set its case's.
thread_local constinit const CaseDirectory* g_directory = nullptr;

int DirectoryHandle() { return g_directory != nullptr ? g_directory->handle : AT_FDCWD; }

// A directory opened without search permission lets no name in it be
// opened: every case file then counts as missing, as in a directory that
// cannot be entered at all.
bool CannotSearchCaseDirectory() {
  return g_directory != nullptr && ::faccessat(g_directory->handle, ".", X_OK, AT_EACCESS) != 0;
}

// The code of a failed open.  The system says "no such file" both for a
// missing file and for a missing directory on its path; the old numbers tell
// them apart (2 and 3), so the directory part is looked at.
std::int32_t OpenError(const char* name) {
  int error = errno;
  if (error == EACCES && CannotSearchCaseDirectory()) return kErrorFileNotFound;
  if (error == ENOENT) {
    const char* slash = std::strrchr(name, '/');
    std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - name) : 0;
    // Off the stack: an error path must fit in what a tight stack limit
    // leaves.  Only a name with a directory part comes here, and a case's
    // files have none: threads running cases never share it.
    static char directory[PATH_MAX];
    if (length != 0 && length < sizeof directory) {
      std::memcpy(directory, name, length);
      directory[length] = '\0';
      struct stat st {};
      if (::fstatat(DirectoryHandle(), directory, &st, 0) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;
    }
  }
  return MapErrno(error);
}

// A named pipe is opened as the shell would: waiting for its other end.
int OpenFile(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::openat(DirectoryHandle(), name, flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd == -1 && Retry());
  return fd;
}

std::int32_t Refuse(int fd, std::int32_t code) {
  ::close(fd);
  return code;
}

FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode) || S_ISBLK(mode)) return FileType::kDisk;
  if (S_ISCHR(mode)) return FileType::kChar;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FileType::kPipe;
  return FileType::kUnknown;
}

// The type of the file this thread created last, which the text layer asks
// for at once: the status the creation read already tells it.
struct KnownType {
  Handle handle = kInvalidHandle;
  FileType type = FileType::kUnknown;
};
thread_local constinit KnownType g_created{};

// Advisory locks stand in for the share modes: a reader holds a shared lock
// (others may read but not write), a writer an exclusive one.  A conflict is
// a sharing violation at once, never a wait.
std::int32_t Lock(int fd, const struct stat& st, int operation) {
  // Devices and pipes are not the program's files to share: two runs writing
  // to the same device do not conflict.
  if (!S_ISREG(st.st_mode)) return 0;
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (and devices) do not take locks; they are not shared.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return 0;
    return errno == EWOULDBLOCK ? kErrorSharingViolation : LastError();
  }
  return 0;
}

// The file this thread opened for reading last, with the bytes its size at
// the open leaves unread.  A short read that takes the last of them has met
// the end, and the read that would only say so is spared: a system call for
// each of a case's two inputs.  A file that grows at the same moment is read
// as if it grew a moment later.  Pipes and devices have a size of 0 here, so
// no read that gives bytes ever meets it.
struct KnownEnd {
  Handle handle = kInvalidHandle;
  off_t unread = -1;
  bool reached = false;
};
thread_local constinit KnownEnd g_reading{};

std::int32_t PosixOpenForReading(const char* name, Handle* handle) {
  int fd = OpenFile(name, O_RDONLY);
  if (fd < 0) return OpenError(name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Refuse(fd, LastError());
  // A directory is not a file to read.
  if (S_ISDIR(st.st_mode)) return Refuse(fd, kErrorAccessDenied);
  if (std::int32_t code = Lock(fd, st, LOCK_SH); code != 0) return Refuse(fd, code);
  *handle = fd;
  g_reading = KnownEnd{fd, st.st_size};
  return 0;
}

std::int32_t PosixCreateForWriting(const char* name, Handle* handle) {
  // Nothing may change before every check has passed: open without
  // truncating, refuse a read-only file (also for root, whom the permission
  // bits alone do not stop), take the lock, and only then empty the file.
  bool created = false;
  bool through_link = false;
  int fd = OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    created = true;
  } else if (errno == EEXIST) {
    fd = OpenFile(name, O_WRONLY);
    if (fd < 0 && errno == ENOENT) {
      // The name is there but leads to nothing: a symbolic link whose target
      // does not exist.  The target is created, as shell redirection does.
      // The system follows the link itself, with its own rules for links in
      // shared directories, and without O_EXCL, which would refuse any link.
      through_link = true;
      fd = OpenFile(name, O_WRONLY | O_CREAT, 0666);
      // With O_CREAT only a missing directory on the way is "not found".
      if (fd < 0 && errno == ENOENT) return kErrorPathNotFound;
    }
  }
  if (fd < 0) return OpenError(name);
  struct stat st {};
  if (created) {
    // O_EXCL made it: a new, empty regular file of this user's.  Its status
    // would tell the checks below nothing, and asking costs a system call in
    // every case of a batch.
    st.st_mode = S_IFREG;
  } else if (::fstat(fd, &st) != 0) {
    return Refuse(fd, LastError());
  }
  // Between the two opens someone may have put a file where the link points;
  // only an empty regular file of this user's is taken as the one this run
  // created.  Any other meets the rules for an existing file.
  if (through_link) created = S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid();
  if (!created && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Refuse(fd, kErrorAccessDenied);
  if (std::int32_t code = Lock(fd, st, LOCK_EX); code != 0) return Refuse(fd, code);
  if (S_ISREG(st.st_mode) && !created && st.st_size != 0 && ::ftruncate(fd, 0) != 0) return Refuse(fd, LastError());
  *handle = fd;
  g_created = KnownType{fd, TypeOf(st.st_mode)};
  return 0;
}

std::int32_t PosixRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  const bool known = handle == g_reading.handle;
  if (known && g_reading.reached) {
    *bytes_read = 0;
    return 0;
  }
  ssize_t n;
  do n = ::read(handle, buffer, size);
  while (n < 0 && Retry());
  if (n < 0) {
    *bytes_read = 0;
    return LastError();
  }
  *bytes_read = static_cast<std::uint32_t>(n);
  if (known) {
    g_reading.unread -= n;
    g_reading.reached = n > 0 && n < static_cast<ssize_t>(size) && g_reading.unread == 0;
  }
  return 0;
}

constexpr std::uint64_t Bit(int signal) { return std::uint64_t{1} << (signal - 1); }
constexpr std::uint64_t kWriteSignals = Bit(SIGPIPE) | Bit(SIGXFSZ);

// The signals that this thread's failed writes may have raised since a
// library call began holding them: a write to a pipe with no reader raises
// SIGPIPE, one past the file-size limit SIGXFSZ, each on the writing thread.
thread_local constinit std::uint64_t g_raised_by_writes = 0;

std::int32_t PosixWrite(Handle handle, const void* buffer, std::uint32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::write(handle, bytes, size);
    if (n < 0) {
      if (Retry()) continue;
      if (errno == EPIPE) g_raised_by_writes |= Bit(SIGPIPE);
      if (errno == EFBIG) g_raised_by_writes |= Bit(SIGXFSZ);
      return LastError();
    }
    if (n == 0) return kErrorDiskFull;
    bytes += n;
    size -= static_cast<std::uint32_t>(n);
  }
  return 0;
}

std::int32_t PosixClose(Handle handle) {
  if (handle == g_created.handle) g_created = KnownType{};
  if (handle == g_reading.handle) g_reading = KnownEnd{};
  // The descriptor is released even when close reports an error.
  return ::close(handle) == 0 || errno == EINTR ? 0 : LastError();
}

FileType PosixFileType(Handle handle) {
  if (handle == g_created.handle) return g_created.type;
  struct stat st {};
  if (::fstat(handle, &st) != 0) return FileType::kUnknown;
  return TypeOf(st.st_mode);
}

Handle PosixStandardHandle(int which) { return which; }

const SysFileOps kPosixOps{&PosixOpenForReading, &PosixCreateForWriting, &PosixRead,          &PosixWrite,
                           &PosixClose,          &PosixFileType,         &PosixStandardHandle};
// Per thread: a library call serves its files from memory on its own thread
// while other threads use theirs.
thread_local constinit const SysFileOps* g_ops = &kPosixOps;

}  // namespace

namespace {
bool g_input_was_closed = false;
}  // namespace

void ReserveStandardHandles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 0) g_input_was_closed = true;
    // open() takes the lowest free descriptor, which is this one.
    int filler = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (filler >= 0 && filler != fd) {
      ::dup2(filler, fd);
      ::close(filler);
    }
  }
}

bool StandardInputWasClosed() { return g_input_was_closed; }

void SetWaitGoesOn(WaitGoesOnFn hook) { g_wait_goes_on.store(hook); }

std::int64_t FilePosition(Handle handle) { return ::lseek(handle, 0, SEEK_CUR); }

DirectoryOpen OpenCaseDirectory(const char* name, std::size_t length, bool identify, CaseDirectory& directory) {
  // A name cut at a zero byte would be another name.
  if (length == 0 || std::memchr(name, '\0', length) != nullptr) return DirectoryOpen::kNoDirectory;
  int fd;
  do fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? DirectoryOpen::kNoResources
                                                                 : DirectoryOpen::kNoDirectory;
  }
  directory.handle = fd;
  if (identify) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      directory.handle = kInvalidHandle;
      return errno == ENOMEM ? DirectoryOpen::kNoResources : DirectoryOpen::kNoDirectory;
    }
    directory.volume = st.st_dev;
    directory.index = st.st_ino;
  }
  return DirectoryOpen::kOpened;
}

void CloseCaseDirectory(CaseDirectory& directory) {
  if (directory.handle != kInvalidHandle) ::close(directory.handle);
  directory.handle = kInvalidHandle;
}

const CaseDirectory* UseCaseDirectory(const CaseDirectory* directory) {
  const CaseDirectory* previous = g_directory;
  g_directory = directory;
  return previous;
}

namespace {

// The kernel's own 64-bit sets, as for the fault signals: the library's
// wrappers build and filter sets sixteen times that size.  Pending on this
// thread or on the whole process: the call tells only the union.
std::uint64_t PendingSignals() {
  std::uint64_t pending = 0;
  ::syscall(SYS_rt_sigpending, &pending, sizeof pending);
  return pending;
}

// The signals pending on this thread alone, not on the process: a signal a
// write raises goes to the writing thread, one another process sends to the
// process.  Only the system's process file tells them apart.  Where it
// cannot be read, or does not hold every signal the system says is pending
// (as under an emulator, which keeps the program's signals itself), the
// union stands in.
std::uint64_t ThreadPendingSignals() {
  const std::uint64_t pending = PendingSignals();
  // The file is made whole at the first read, which gives all of it that
  // fits; an interrupted open or read leaves the union.
  const int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd == -1) return pending;
  char text[4096];
  const ssize_t size = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (size <= 0) return pending;
  text[size] = '\0';
  // "SigPnd:" and "ShdPnd:", each with its set in hexadecimal.
  std::uint64_t sets[2]{};
  const char* const names[2] = {"\nSigPnd:", "\nShdPnd:"};
  for (int i = 0; i < 2; ++i) {
    const char* line = std::strstr(text, names[i]);
    if (line == nullptr) return pending;
    char* end = nullptr;
    sets[i] = std::strtoull(line + 8, &end, 16);
    if (end == line + 8) return pending;
  }
  const std::uint64_t held = pending & kWriteSignals;
  if (((sets[0] | sets[1]) & held) != held) return pending;
  return sets[0];
}

}  // namespace

void HoldWriteSignals(WriteSignals& saved) {
  const std::uint64_t hold = kWriteSignals;
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &hold, &saved.previous_mask, sizeof hold);
  g_raised_by_writes = 0;
  // The process file is read only when one is pending at all.
  const bool any_pending = (PendingSignals() & kWriteSignals) != 0;
  saved.thread_pending_before = any_pending ? ThreadPendingSignals() & kWriteSignals : std::uint64_t{};
}

void ReleaseWriteSignals(const WriteSignals& saved) {
  // A signal a write raised while the same one was pending on this thread
  // merged into it: that one stays the caller's.  The others are taken; the
  // system takes this thread's own before the process's, so one that another
  // process sent stays pending.  (A result file is written from its start,
  // so a write of it that fails for its size has passed the file-size limit,
  // which raised the signal, not the file system's largest size.)
  const std::uint64_t take = g_raised_by_writes & ~saved.thread_pending_before;
  for (int signal : {SIGPIPE, SIGXFSZ}) {
    if ((take & Bit(signal)) == 0) continue;
    const std::uint64_t one = Bit(signal);
    const struct timespec now {};
    ::syscall(SYS_rt_sigtimedwait, &one, nullptr, &now, sizeof one);
  }
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved.previous_mask, nullptr, sizeof saved.previous_mask);
}

const SysFileOps& PosixFileOps() { return kPosixOps; }
const SysFileOps& SystemFileOps() { return kPosixOps; }
const SysFileOps& CurrentFileOps() { return *g_ops; }
const SysFileOps* SetFileOps(const SysFileOps* ops) {
  const SysFileOps* previous = g_ops;
  g_ops = ops;
  return previous;
}

}  // namespace pointside
