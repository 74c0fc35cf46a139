// The POSIX side of the text files, on real files in a scratch directory:
// which number each refused request stores, that a refused create changes
// nothing on disk, the locks that stand in for share modes, devices, and the
// continuation of short writes.
#include "textio/sysfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "textio/iocode.h"
#include "textio/textfile.h"

namespace pointside {
namespace {

using testing::ScratchDir;

std::string Pattern(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>((i * 37 + 3) & 0xFF);
    if (byte == kCtrlZ) byte = 'Z';
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string Drain(TTextFile& file) {
  std::string bytes;
  for (int c = NextChar(file); c != kEndOfFile; c = NextChar(file)) bytes.push_back(static_cast<char>(c));
  return bytes;
}

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetFileOps(&PosixFileOps());
    IoErrorCode = 0;
  }
  void TearDown() override {
    SetFileOps(previous_);
    IoErrorCode = 0;
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  ScratchDir dir_;

 private:
  const SysFileOps* previous_ = nullptr;
};

// A descriptor of its own on the file, holding a lock as another program would.
class Holder {
 public:
  Holder(const std::string& path, int operation) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, operation | LOCK_NB), 0);
  }
  ~Holder() { ::close(fd_); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  int fd_;
};

TEST_F(PosixFiles, MissingFilesAndDirectories) {
  dir_.Write("afile", "x");
  ASSERT_EQ(::symlink("nodir/x", Path("link-into-nodir").c_str()), 0);
  ASSERT_EQ(::symlink("afile/x", Path("link-through-afile").c_str()), 0);
  struct Case {
    const char* name;
    bool reading;
    std::int32_t code;
  };
  const Case cases[] = {
      {"missing.sol", true, kErrorFileNotFound},
      {"nodir/x", true, kErrorPathNotFound},
      {"nodir/x", false, kErrorPathNotFound},
      {"afile/x", true, kErrorPathNotFound},
      {"afile/x", false, kErrorPathNotFound},
      // Through a link: what it names is a missing file to read, and a
      // missing directory to create in.
      {"link-into-nodir", true, kErrorFileNotFound},
      {"link-into-nodir", false, kErrorPathNotFound},
      {"link-through-afile", true, kErrorPathNotFound},
      {"link-through-afile", false, kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.reading ? "reading " : "creating ") << c.name);
    IoErrorCode = 0;
    TTextFile file;
    if (c.reading) OpenForReading(file, Path(c.name).c_str());
    else CreateForWriting(file, Path(c.name).c_str());
    EXPECT_EQ(IoErrorCode, c.code);
    EXPECT_EQ(file.state, FileState::kClosed);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("nodir")));
  EXPECT_EQ(dir_.Read("afile"), "x");
}

TEST_F(PosixFiles, DirectoryIsNotAFileToRead) {
  std::filesystem::create_directory(Path("polygon.sol"));
  TTextFile file;
  OpenForReading(file, Path("polygon.sol").c_str());
  EXPECT_EQ(IoErrorCode, kErrorAccessDenied);
  EXPECT_EQ(file.state, FileState::kClosed);
}

TEST_F(PosixFiles, RefusedCreateLeavesWhatWasThere) {
  // A read-only file: refused even for root, whom the permission bits alone
  // do not stop.
  dir_.Write("readonly.sol", "1.000 2.000\r\n");
  ASSERT_EQ(::chmod(Path("readonly.sol").c_str(), 0444), 0);
  TTextFile file;
  CreateForWriting(file, Path("readonly.sol").c_str());
  EXPECT_EQ(IoErrorCode, kErrorAccessDenied);
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_EQ(dir_.Read("readonly.sol"), "1.000 2.000\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("readonly.sol").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  // A directory of the name.
  IoErrorCode = 0;
  std::filesystem::create_directory(Path("mertol.sol"));
  dir_.Write("mertol.sol/inner", "kept");
  CreateForWriting(file, Path("mertol.sol").c_str());
  EXPECT_EQ(IoErrorCode, kErrorAccessDenied);
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_TRUE(std::filesystem::is_directory(Path("mertol.sol")));
  EXPECT_EQ(dir_.Read("mertol.sol/inner"), "kept");
}

TEST_F(PosixFiles, CreateEmptiesAtOnceAndWritesOnlyAtClose) {
  dir_.Write("mertol.sol", "old content that must go\r\n");
  TTextFile file;
  CreateForWriting(file, Path("mertol.sol").c_str());
  ASSERT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir_.Read("mertol.sol"), "") << "emptied before anything is written";
  EXPECT_FALSE(file.flush_on_line_end);
  WriteField(file, "-0.500", 6, 9);
  WriteChar(file, ' ');
  WriteField(file, "2.000", 5, 3);
  WriteLineEnd(file);
  EXPECT_EQ(dir_.Read("mertol.sol"), "") << "a short line waits for CloseFile";
  CloseFile(file);
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_EQ(dir_.Read("mertol.sol"), "   -0.500 2.000\r\n");

  // A missing file is created, empty, at once.
  TTextFile fresh;
  CreateForWriting(fresh, Path("new.sol").c_str());
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir_.Read("new.sol"), "");
  CloseFile(fresh);
  EXPECT_EQ(dir_.Read("new.sol"), "");
}

TEST_F(PosixFiles, RoundTripThroughTheBuffers) {
  // Longer than two buffers, with a Ctrl-Z behind the text that reading
  // must not pass.
  const std::string text = Pattern(300);
  TTextFile out;
  CreateForWriting(out, Path("data.sol").c_str());
  WriteChars(out, text.data(), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(dir_.Read("data.sol"), text.substr(0, 256));
  WriteChar(out, kCtrlZ);
  WriteChars(out, "behind", 6);
  CloseFile(out);
  EXPECT_EQ(dir_.Read("data.sol"), text +
                                       "\x1A"
                                       "behind");

  TTextFile in;
  OpenForReading(in, Path("data.sol").c_str());
  EXPECT_EQ(Drain(in), text);
  EXPECT_EQ(NextChar(in), kEndOfFile);
  CloseFile(in);
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(PosixFiles, LocksStandInForShareModes) {
  const std::string content = "12 34\r\n";
  enum class Holding { kExclusiveLock, kSharedLock, kOpenForReading, kCreatedForWriting };
  struct Case {
    const char* name;
    Holding holding;
    std::int32_t read_code;
    std::int32_t create_code;
  };
  const Case cases[] = {
      {"flock exclusive", Holding::kExclusiveLock, kErrorSharingViolation, kErrorSharingViolation},
      {"flock shared", Holding::kSharedLock, 0, kErrorSharingViolation},
      {"OpenForReading", Holding::kOpenForReading, 0, kErrorSharingViolation},
      {"CreateForWriting", Holding::kCreatedForWriting, kErrorSharingViolation, kErrorSharingViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("held.sol");
    dir_.Write("held.sol", content);
    IoErrorCode = 0;
    std::string expected = content;
    {
      std::unique_ptr<Holder> holder;
      TTextFile held;
      switch (c.holding) {
        case Holding::kExclusiveLock: holder = std::make_unique<Holder>(path, LOCK_EX); break;
        case Holding::kSharedLock: holder = std::make_unique<Holder>(path, LOCK_SH); break;
        case Holding::kOpenForReading: OpenForReading(held, path.c_str()); break;
        case Holding::kCreatedForWriting:
          CreateForWriting(held, path.c_str());
          WriteChars(held, "9\r\n", 3);
          FlushFile(held);
          expected = "9\r\n";
          break;
      }
      ASSERT_EQ(IoErrorCode, 0);

      TTextFile reader;
      OpenForReading(reader, path.c_str());
      EXPECT_EQ(IoErrorCode, c.read_code);
      if (c.read_code == 0) {
        // Readers share the file, each with its own position.
        EXPECT_EQ(Drain(reader), expected);
        if (c.holding == Holding::kOpenForReading) {
          EXPECT_EQ(Drain(held), expected);
        }
        CloseFile(reader);
      } else {
        EXPECT_EQ(reader.state, FileState::kClosed);
      }

      IoErrorCode = 0;
      TTextFile writer;
      CreateForWriting(writer, path.c_str());
      EXPECT_EQ(IoErrorCode, c.create_code);
      EXPECT_EQ(writer.state, FileState::kClosed);
      EXPECT_EQ(dir_.Read("held.sol"), expected) << "a refused create empties nothing";

      if (held.state != FileState::kClosed) CloseFile(held);
    }
    // Once the holder is gone the file is free again.
    IoErrorCode = 0;
    TTextFile writer;
    CreateForWriting(writer, path.c_str());
    EXPECT_EQ(IoErrorCode, 0);
    CloseFile(writer);
    EXPECT_EQ(dir_.Read("held.sol"), "");
  }
}

TEST_F(PosixFiles, CharacterDeviceWritesEachLineAtOnce) {
  ASSERT_EQ(::symlink("/dev/full", Path("mertol.sol").c_str()), 0);
  TTextFile file;
  CreateForWriting(file, Path("mertol.sol").c_str());
  ASSERT_EQ(IoErrorCode, 0);
  EXPECT_EQ(file.state, FileState::kOutput);
  EXPECT_TRUE(file.flush_on_line_end);
  WriteChars(file, "1.000 2.000", 11);
  EXPECT_EQ(IoErrorCode, 0) << "nothing is written before the line end";
  WriteLineEnd(file);
  EXPECT_EQ(IoErrorCode, kErrorDiskFull);
  IoErrorCode = 0;
  CloseFile(file);
  EXPECT_EQ(IoErrorCode, 0) << "the line was lost with its failed write";
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("mertol.sol")));
}

// A short read that takes the whole of a regular file's size at the open has
// met the end: a later read says so without asking the system, so bytes
// appended after it are not seen.  Any other read asks.
TEST_F(PosixFiles, ShortReadOfTheWholeFileMeetsTheEnd) {
  struct Row {
    const char* what;
    std::uint32_t size;     // asked of the first read
    bool grow_before_read;  // "23" appended between the open and the first read
    std::uint32_t first;    // bytes the first read gives
    bool read_at_end;       // a read that gives nothing follows the first
    std::uint32_t second;   // and the next, after "45" is appended
  };
  const Row rows[] = {
      {"short read of the whole file", 128, false, 3, false, 0},
      {"read of exactly what was asked", 3, false, 3, false, 2},
      {"read at the end that asked the system", 3, false, 3, true, 2},
      {"file grown after the open", 128, true, 5, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dir_.Write("grows.sol", "0 1");
    Handle handle = kInvalidHandle;
    ASSERT_EQ(PosixFileOps().open_for_reading(Path("grows.sol").c_str(), &handle), 0);
    auto append = [&](const char* bytes) {
      int fd = ::open(Path("grows.sol").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, bytes, 2), 2);
      ::close(fd);
    };
    if (row.grow_before_read) append("23");
    char buffer[128];
    std::uint32_t got = 99;
    EXPECT_EQ(PosixFileOps().read(handle, buffer, row.size, &got), 0);
    EXPECT_EQ(got, row.first);
    if (row.read_at_end) {
      EXPECT_EQ(PosixFileOps().read(handle, buffer, sizeof buffer, &got), 0);
      EXPECT_EQ(got, 0u);
    }
    append("45");
    EXPECT_EQ(PosixFileOps().read(handle, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, row.second);
    // Once closed, its number may come back as anything: a pipe there is read.
    EXPECT_EQ(PosixFileOps().close(handle), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::dup2(ends[0], handle), handle);
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    EXPECT_EQ(PosixFileOps().read(handle, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 1u);
    for (int fd : {ends[0], ends[1], handle}) ::close(fd);
  }
}

TEST_F(PosixFiles, FileTypes) {
  dir_.Write("disk.sol", "x");
  int disk = ::open(Path("disk.sol").c_str(), O_RDONLY | O_CLOEXEC);
  int device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_EQ(PosixFileOps().file_type(disk), FileType::kDisk);
  EXPECT_EQ(PosixFileOps().file_type(device), FileType::kChar);
  EXPECT_EQ(PosixFileOps().file_type(pipe_ends[1]), FileType::kPipe);
  for (int fd : {disk, device, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

TEST_F(PosixFiles, ErrnoValuesBecomeTheOldNumbers) {
  struct Case {
    int error;
    std::int32_t code;
  };
  const Case cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},       {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {EWOULDBLOCK, 32}, {EAGAIN, 32}, {ENOSPC, 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(MapErrno(c.error), c.code);
  }
}

TEST_F(PosixFiles, TooManyOpenFiles) {
  dir_.Write("polygon.sol", "1 2 3 4\r\n");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> filler;
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) filler.push_back(fd);
  const int dup_error = errno;

  TTextFile in, out;
  OpenForReading(in, Path("polygon.sol").c_str());
  const std::int32_t read_code = IoErrorCode;
  IoErrorCode = 0;
  CreateForWriting(out, Path("mertol.sol").c_str());
  const std::int32_t create_code = IoErrorCode;

  for (int fd : filler) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(dup_error, EMFILE);
  EXPECT_EQ(read_code, kErrorTooManyOpenFiles);
  EXPECT_EQ(create_code, kErrorTooManyOpenFiles);
  EXPECT_EQ(in.state, FileState::kClosed);
  EXPECT_EQ(out.state, FileState::kClosed);
  EXPECT_EQ(dir_.Read("mertol.sol"), "<absent>");
}

TEST_F(PosixFiles, ShortWriteIsContinuedUntilItFails) {
  // Past the file size limit a write is cut short; the continuation then
  // fails, which shows that the rest was asked for.
  const std::string data = Pattern(300);
  int fd = ::open(Path("limited.sol").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 100;
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &previous);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  const std::int32_t code = PosixFileOps().write(fd, data.data(), static_cast<std::uint32_t>(data.size()));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  ::close(fd);
  EXPECT_EQ(code, MapErrno(EFBIG));
  EXPECT_NE(code, 0);
  EXPECT_EQ(dir_.Read("limited.sol"), data.substr(0, 100));
}

void NoteSignal(int) {}

TEST_F(PosixFiles, ShortWritesToAPipeAreContinuedToTheEnd) {
  // A reader that drains a small pipe slowly and interrupts the writer after
  // every piece: the blocked write returns what it has written so far, and
  // the rest must still arrive, whole and in order.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  struct sigaction note {
  }, previous{};
  note.sa_handler = &NoteSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = 0;  // no restart: the interrupted write returns short
  ASSERT_EQ(::sigaction(SIGUSR1, &note, &previous), 0);

  const std::string data = Pattern(1 << 20);
  const pthread_t writer = ::pthread_self();
  std::string received;
  std::atomic<int> interruptions{0};
  std::thread reader([&] {
    char piece[3000];
    for (;;) {
      ssize_t n = ::read(ends[0], piece, sizeof piece);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      received.append(piece, static_cast<std::size_t>(n));
      ::pthread_kill(writer, SIGUSR1);
      ++interruptions;
    }
  });
  const std::int32_t code = PosixFileOps().write(ends[1], data.data(), static_cast<std::uint32_t>(data.size()));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_EQ(code, 0);
  EXPECT_GT(interruptions.load(), 10);
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data) << "bytes lost, repeated or out of order";
}

}  // namespace
}  // namespace pointside
