// The system side of the text files on Windows: the file services' own error
// numbers, the share modes and the kinds of handle.
#include "textio/sysfile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/holder_windows.h"
#include "support/test_support.h"
#include "textio/iocode.h"
#include "textio/textfile.h"

namespace pointside {
namespace {

using testing::Holder;
using testing::ScratchDir;

const SysFileOps& Ops() { return SystemFileOps(); }

TEST(WindowsFiles, FailedOpeningGivesTheSystemsNumber) {
  ScratchDir dir;
  dir.Write("present.sol", "1 2 3 4");
  ASSERT_TRUE(::CreateDirectoryA(dir.File("folder").c_str(), nullptr));
  struct Case {
    const char* what;
    bool create;
    std::string name;
    std::int32_t code;
  };
  const Case cases[] = {
      {"missing file", false, dir.File("missing.sol"), kErrorFileNotFound},
      {"missing directory, reading", false, dir.File("missing\\polygon.sol"), kErrorPathNotFound},
      {"missing directory, creating", true, dir.File("missing\\mertol.sol"), kErrorPathNotFound},
      {"a directory, creating", true, dir.File("folder"), kErrorAccessDenied},
      {"present file", false, dir.File("present.sol"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle handle = kInvalidHandle;
    const std::int32_t code =
        c.create ? Ops().create_for_writing(c.name.c_str(), &handle) : Ops().open_for_reading(c.name.c_str(), &handle);
    EXPECT_EQ(code, c.code);
    if (code == 0) {
      EXPECT_EQ(Ops().close(handle), 0);
    }
  }
}

// Others may read an open file but not write it: a holder that writes, or
// that does not let others write, conflicts with this side's requests.
TEST(WindowsFiles, ShareModesLetOthersReadButNotWrite) {
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
    std::int32_t reading;   // the code of an open for reading meanwhile
    std::int32_t creating;  // of a create for writing
  };
  const Case cases[] = {
      {"a reader that lets others read", GENERIC_READ, FILE_SHARE_READ, 0, kErrorSharingViolation},
      {"a reader that lets others do anything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 0},
      {"a writer that lets others read", GENERIC_WRITE, FILE_SHARE_READ, kErrorSharingViolation,
       kErrorSharingViolation},
      {"a reader that lets nobody in", GENERIC_READ, 0, kErrorSharingViolation, kErrorSharingViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("file.sol", "previous");
    const std::string path = dir.File("file.sol");
    {
      Holder holder(path, c.access, c.share);
      ASSERT_TRUE(holder.holds());
      Handle handle = kInvalidHandle;
      const std::int32_t reading = Ops().open_for_reading(path.c_str(), &handle);
      EXPECT_EQ(reading, c.reading);
      if (reading == 0) Ops().close(handle);
      const std::int32_t creating = Ops().create_for_writing(path.c_str(), &handle);
      EXPECT_EQ(creating, c.creating);
      if (creating == 0) Ops().close(handle);
    }
    // A refused create changed nothing.
    if (c.creating != 0) {
      EXPECT_EQ(dir.Read("file.sol"), "previous");
    }
  }
}

// The machine's full device, reached through Wine's drive for the host's
// root: a character device whose writes find the disk full.
TEST(WindowsFiles, FullDeviceFailsTheWriteWithDiskFull) {
  Handle handle = kInvalidHandle;
  if (Ops().create_for_writing("Z:\\dev\\full", &handle) != 0) GTEST_SKIP() << "no full device reachable here";
  EXPECT_EQ(Ops().file_type(handle), FileType::kChar);
  EXPECT_EQ(Ops().write(handle, "1.000\r\n", 7), kErrorDiskFull);
  EXPECT_EQ(Ops().close(handle), 0);
}

TEST(WindowsFiles, KindsOfHandle) {
  ScratchDir dir;
  Handle disk = kInvalidHandle, device = kInvalidHandle;
  ASSERT_EQ(Ops().create_for_writing(dir.File("disk.sol").c_str(), &disk), 0);
  ASSERT_EQ(Ops().create_for_writing("NUL", &device), 0);
  HANDLE read_end, write_end;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  EXPECT_EQ(Ops().file_type(disk), FileType::kDisk);
  EXPECT_EQ(Ops().file_type(device), FileType::kChar);
  EXPECT_EQ(Ops().file_type(HandleToLong(write_end)), FileType::kPipe);

  // A read from a pipe whose writer is gone ends with the broken pipe, which
  // the text files take as the end of the input.
  ::CloseHandle(write_end);
  char buffer[8];
  std::uint32_t read = 99;
  EXPECT_EQ(Ops().read(HandleToLong(read_end), buffer, sizeof buffer, &read), kErrorBrokenPipe);
  EXPECT_EQ(read, 0u);
  ::CloseHandle(read_end);
  Ops().close(disk);
  Ops().close(device);
}

// A handle that is not open fails with the system's number for it.
TEST(WindowsFiles, ClosedHandleGivesInvalidHandle) {
  ScratchDir dir;
  Handle handle = kInvalidHandle;
  ASSERT_EQ(Ops().create_for_writing(dir.File("once.sol").c_str(), &handle), 0);
  ASSERT_EQ(Ops().close(handle), 0);
  EXPECT_EQ(Ops().write(handle, "x", 1), 6);  // ERROR_INVALID_HANDLE
}

// A close the system refuses is reported with its number: closing a handle
// a second time gives ERROR_INVALID_HANDLE, from the file services and from
// the text files' close, which stores it as the pending code.
TEST(WindowsFiles, FailedCloseGivesTheSystemsNumber) {
  ScratchDir dir;
  Handle handle = kInvalidHandle;
  ASSERT_EQ(Ops().create_for_writing(dir.File("twice.sol").c_str(), &handle), 0);
  EXPECT_EQ(Ops().close(handle), 0);
  EXPECT_EQ(Ops().close(handle), 6);

  dir.Write("input.sol", "1 2 3 4");
  TTextFile file;
  IoErrorCode = 0;
  OpenForReading(file, dir.File("input.sol").c_str());
  ASSERT_EQ(IoErrorCode, 0);
  ASSERT_TRUE(::CloseHandle(LongToHandle(file.handle)));
  CloseFile(file);
  EXPECT_EQ(IoErrorCode, 6);
  IoErrorCode = 0;
}

}  // namespace
}  // namespace pointside
