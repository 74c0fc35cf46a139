// The error report, the "Runtime error" line, and the exit status of every
// way a run can end in failure.
#include "errors/report.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/messages.h"
#include "errors/raise.h"
#include "support/test_support.h"
#include "textio/iocode.h"
#include "textio/textfile.h"

namespace pointside {
namespace {

using testing::ExpectRaise;
using testing::Hex8;
using testing::OwnFileName;
using testing::RaiseCatcher;
using testing::Raised;
using testing::RunResult;

// The tests use this function's address as a code address known to lie in this executable. Being
// noinline it keeps a body of its own. The addresses a few bytes past its start (+1, +3) are only
// printed, never jumped to.
[[gnu::noinline]] int CodeInsideThisImage(int x) { return x * 5 + 2; }

// Where this executable's image starts, as the dynamic loader knows it.
std::uintptr_t ImageStart() {
  // dladdr returns zero when no loaded image holds the address. The 0 passed on then is what the
  // tests catch with ASSERT_NE(start, 0u), since an offset taken from it would mean nothing.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CodeInsideThisImage), &info) == 0) return 0;
  // The base can differ from run to run where the loader places the image at a random address, so
  // expected offsets are computed from it rather than written down.
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// An error object on the stack, with a message of any length.
Exception ErrorOf(const ClassInfo& cls, const std::string& message) {
  // The braces zero the fields that are not set below, so no stack garbage reaches the code under
  // test.
  Exception error{};
  error.class_info = &cls;
  error.message_text = message.c_str();
  error.message_length = message.size();
  return error;
}
// The object keeps only a pointer to the message: no temporaries.
Exception ErrorOf(const ClassInfo& cls, std::string&& message) = delete;

// Formats a report into a buffer of `room` bytes and returns it as a string, checking on the way
// that the formatter kept to its room and returned the right length.
std::string Report(const Exception& error, ErrorAddress address, const char* module, std::size_t room = 1024) {
  // Eight guard bytes follow the room the formatter is told about. They must still be 'Z'
  // afterwards; one byte too many, such as a zero placed at index `room`, would show.
  std::string buffer(room + 8, 'Z');
  std::size_t length = FormatErrorReport(error, address, module, buffer.data(), room);
  EXPECT_EQ(buffer.substr(room), std::string(8, 'Z')) << "wrote past its room";
  // The returned length leaves out the closing zero, and the zero must come right after the text,
  // also when the text was cut.
  EXPECT_EQ(std::strlen(buffer.c_str()), length);
  return std::string(buffer.c_str(), length);
}

// Runs `body` in a child process with standard output and standard error
// going to files, and returns how the child ended and what it wrote.  A child
// that has not ended within the time limit is killed, and the test fails.
template <typename Body>
RunResult InChild(Body&& body) {
  // mkstemp writes the chosen name over the Xs, so the names are writable arrays and not pointers
  // to literals.
  char out_name[] = "/tmp/pointside-report-out-XXXXXX";
  char err_name[] = "/tmp/pointside-report-err-XXXXXX";
  int out_fd = ::mkstemp(out_name);
  int err_fd = ::mkstemp(err_name);
  ::unlink(out_name);
  ::unlink(err_name);
  // Text still in the stdio buffers would be copied into the child by fork, and could then be
  // written twice, the second time into the file that captures the child's output.
  std::fflush(nullptr);
  // Taken before the fork, so the time the child needs to get going counts against its limit too.
  const auto deadline = std::chrono::steady_clock::now() + testing::kChildTimeLimit;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // A body that returns falls through to status 99, which no test expects, so the mistake shows
    // as a wrong status. _exit keeps the child from going on with the parent's remaining tests or
    // running its exit handlers.
    body();
    ::_exit(99);  // every body ends the process itself
  }
  RunResult result;
  // The files are read only after the child has ended, when they hold all it wrote. Being files
  // and not pipes, they cannot fill up and block a child that nobody is reading from yet.
  result.exit_status = testing::WaitForChild(pid, deadline, "the forked test process");
  // Parent and child share one file offset per descriptor, since fork duplicates descriptors and
  // not open files. It stands where the child stopped writing, so each file is rewound before it
  // is read.
  for (auto [fd, text] : {std::pair{out_fd, &result.out}, std::pair{err_fd, &result.err}}) {
    ::lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    // Appending by count keeps zero bytes, which the "Runtime error" line contains. The loop ends
    // at the end of the file (0) and also on a read error (-1).
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text->append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
  }
  return result;
}

// What standard error receives while `body` runs in this process.
template <typename Body>
std::string CaptureStderr(Body&& body) {
  char name[] = "/tmp/pointside-report-stderr-XXXXXX";
  int fd = ::mkstemp(name);
  ::unlink(name);
  // Anything buffered earlier must go to the real standard error, not into the captured text.
  std::fflush(stderr);
  int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  // Puts standard error back when the function is left, also by an exception from `body`;
  // otherwise the rest of the test program would go on writing into the unlinked file.
  struct Restore {
    int saved;
    ~Restore() {
      ::dup2(saved, STDERR_FILENO);
      ::close(saved);
    }
  } restore{saved};
  body();
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// ---------------------------------------------------------------------------
// The report text

TEST(FormatErrorReport, TwoLinesWithClassModuleAddressMessageAndPeriod) {
  struct Case {
    const ClassInfo* cls;
    std::string message;
    ErrorAddress address;
    const char* module;
    std::string expected;
  };
  // Sites print their own number; code addresses outside an image lose 0x1000. So 0x7F0000001234
  // becomes 0x7F0000000234 and prints as 00000234, while 0x10 wraps below zero to ...FFFFF010 and
  // prints as FFFFF010.
  const Case cases[] = {
      {&classes::EInOutError, "File not found", ErrorAddress::At(Site::kCheckOpenProbe), "pointside",
       "Exception EInOutError in module pointside at 00010003.\r\nFile not found.\r\n"},
      {&classes::EOverflow, "Floating point overflow", ErrorAddress::At(Site::kStoreP2y), "pointside",
       "Exception EOverflow in module pointside at 00020024.\r\nFloating point overflow.\r\n"},
      {&classes::EInOutError, "I/O error 32", ErrorAddress::At(Site::kCheckCreateResult), "a b.exe",
       "Exception EInOutError in module a b.exe at 00010009.\r\nI/O error 32.\r\n"},
      // Already ends with a period: none is added.
      {&classes::EConvertError, "Ends with a period.", ErrorAddress::At(Site::kFormat), "pointside",
       "Exception EConvertError in module pointside at 00030001.\r\nEnds with a period.\r\n"},
      {&classes::EConvertError, "...", ErrorAddress::At(Site::kFormat), "pointside",
       "Exception EConvertError in module pointside at 00030001.\r\n...\r\n"},
      {&classes::EConvertError, "a.b", ErrorAddress::At(Site::kFormat), "pointside",
       "Exception EConvertError in module pointside at 00030001.\r\na.b.\r\n"},
      // Empty: no period, the second line stays empty.
      {&classes::ESafecallException, "", ErrorAddress::At(Site::kNone), "pointside",
       "Exception ESafecallException in module pointside at 00000000.\r\n\r\n"},
      // A code address outside any image: minus 4096, or 0 for 0.
      {&classes::EInvalidOp, "Invalid floating point operation", ErrorAddress::Code(0x20000), "m",
       "Exception EInvalidOp in module m at 0001F000.\r\nInvalid floating point operation.\r\n"},
      {&classes::EInvalidOp, "x", ErrorAddress::Code(0), "m",
       "Exception EInvalidOp in module m at 00000000.\r\nx.\r\n"},
      // Only eight digits fit: a 64-bit address, or one below 4096, keeps its low 32 bits.
      {&classes::EInvalidOp, "x", ErrorAddress::Code(0x7F0000001234), "m",
       "Exception EInvalidOp in module m at 00000234.\r\nx.\r\n"},
      {&classes::EInvalidOp, "x", ErrorAddress::Code(0x10), "m",
       "Exception EInvalidOp in module m at FFFFF010.\r\nx.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The message belongs to `cases`, which outlives the error object pointing into it.
    Exception error = ErrorOf(*c.cls, c.message);
    EXPECT_EQ(Report(error, c.address, c.module), c.expected);
  }
}

TEST(FormatErrorReport, CodeAddressInsideTheImagePrintsItsOffset) {
  const std::uintptr_t start = ImageStart();
  ASSERT_NE(start, 0u);
  // An address in the middle of the function, as a real fault would give. The offset must count
  // from the start of the image, not from the nearest symbol.
  const std::uintptr_t inside = reinterpret_cast<std::uintptr_t>(&CodeInsideThisImage) + 3;
  const std::string message = "m";
  Exception error = ErrorOf(classes::EAccessViolation, message);
  EXPECT_EQ(Report(error, ErrorAddress::Code(inside), "report_test"),
            "Exception EAccessViolation in module report_test at " + Hex8(inside - start) + ".\r\nm.\r\n");
  EXPECT_EQ(CodeInsideThisImage(0), 2);
}

TEST(FormatErrorReport, CutAtTheRoom) {
  // Longer than the largest room below, so every pass of the loop has to cut.
  const std::string long_message(3000, 'x');
  Exception error = ErrorOf(classes::EInOutError, long_message);
  const std::string head = "Exception EInOutError in module pointside at 00010003.\r\n";
  const std::string full = head + long_message + ".\r\n";
  // The head is 56 characters long. Room 1024 leaves 967 of the x's and room 64 leaves 7; a room
  // of 56 loses the head's own final line feed, and room 1 holds nothing but the closing zero.
  for (std::size_t room : {std::size_t{1024}, std::size_t{64}, head.size(), std::size_t{1}}) {
    SCOPED_TRACE(room);
    std::string text = Report(error, ErrorAddress::At(Site::kCheckOpenProbe), "pointside", room);
    // One byte of the room goes to the closing zero, so the text is the first room - 1 characters
    // of the full report, cut wherever that falls, even inside a line end.
    EXPECT_EQ(text, full.substr(0, room - 1));
  }
  // A report that just fits is not cut.
  const std::string fitting_message(1023 - head.size() - 3, 'y');
  // The message has 1023 - 56 - 3 = 964 characters, the 3 being the period and line end added
  // after it. The report is then 1023 characters, which with its zero fills 1024 bytes exactly.
  Exception fits = ErrorOf(classes::EInOutError, fitting_message);
  std::string text = Report(fits, ErrorAddress::At(Site::kCheckOpenProbe), "pointside", 1024);
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text, head + fitting_message + ".\r\n");
}

TEST(PrintedAddress, SiteAsItIsCodeAsOffset) {
  const std::uintptr_t start = ImageStart();
  ASSERT_NE(start, 0u);
  const std::uintptr_t inside = reinterpret_cast<std::uintptr_t>(&CodeInsideThisImage);
  struct Case {
    ErrorAddress address;
    std::uintptr_t printed;
  };
  // The same three rules without the formatting: a site is passed through, code inside an image
  // becomes its offset, and code outside loses 0x1000, except that 0 stays 0 instead of wrapping
  // round.
  const Case cases[] = {
      {ErrorAddress::At(Site::kCheckOpenProbe), 0x00010003},
      {ErrorAddress::At(Site::kCheckReport), 0x000100FF},
      {ErrorAddress::At(Site::kStoreSide2), 0x00020062},
      {ErrorAddress::Code(inside), inside - start},
      {ErrorAddress::Code(0x20000), 0x1F000},
      {ErrorAddress::Code(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex8(c.address.value));
    EXPECT_EQ(PrintedAddress(c.address), c.printed);
  }
}

// The module of a code address: this executable, a shared library (this test
// is linked dynamically) with the offset from the start of its image, as the
// dynamic loader tells them, or none for memory of no file.
TEST(ModuleOfCodeAddress, ExecutableOrSharedLibraryWithItsOffset) {
  Dl_info library{};
  // A C library function stands for code in a shared library. The 3 bytes put the address past its
  // start, so the result cannot depend on hitting a symbol exactly.
  const auto in_library = reinterpret_cast<std::uintptr_t>(&::strverscmp) + 3;
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::strverscmp), &library), 0);
  // The loader may give a whole path, while the module is expected as the bare file name.
  const std::string library_name = std::filesystem::path(library.dli_fname).filename().string();
  // Memory that no loaded file backs. The pointer stays alive through the loop, so the address
  // remains that of a heap object while it is looked up.
  const auto heap = std::make_unique<int>(0);
  struct Case {
    const char* what;
    ErrorAddress address;
    std::string module;  // empty: none
    std::uintptr_t printed;
  };
  // The heap address belongs to no image, so it follows the outside rule: minus 4096, then the low
  // 32 bits. The two image cases expect a plain offset from the base the loader reports.
  const Case cases[] = {
      {"this executable", ErrorAddress::Code(reinterpret_cast<std::uintptr_t>(&CodeInsideThisImage)), OwnFileName(),
       reinterpret_cast<std::uintptr_t>(&CodeInsideThisImage) - ImageStart()},
      {"the C library", ErrorAddress::Code(in_library), library_name,
       in_library - reinterpret_cast<std::uintptr_t>(library.dli_fbase)},
      {"the heap", ErrorAddress::Code(reinterpret_cast<std::uintptr_t>(heap.get())), "",
       (reinterpret_cast<std::uintptr_t>(heap.get()) - 4096) & 0xFFFFFFFFu},
      {"a failing point", ErrorAddress::At(Site::kCheckOpenProbe), "", 0x00010003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Prefilled so that a call which returns true without writing a name fails the comparison.
    // When the call returns false the buffer is not looked at.
    char module[261] = "unchanged";
    const bool found = ModuleOfCodeAddress(c.address, module, sizeof module);
    EXPECT_EQ(found ? std::string(module) : std::string(), c.module);
    EXPECT_EQ(PrintedAddress(c.address), c.printed);
  }
}

// ---------------------------------------------------------------------------
// The "Runtime error" line

TEST(RuntimeErrorLine, NumberEndsAtSixteenAddressAtTwentyEight) {
  struct Case {
    std::int32_t status;
    std::uintptr_t address;
    const char* line;  // 29 characters; the zero byte follows
  };
  // "Runtime error " takes columns 0 to 13, the number 14 to 16, " at " 17 to 20 and the address
  // 21 to 28. The number is padded with spaces on the left, the address with zeros.
  const Case cases[] = {
      {2, 0x0001ABCD, "Runtime error   2 at 0001ABCD"},
      {32, 0x00010003, "Runtime error  32 at 00010003"},
      {217, 0xDEADBEEF, "Runtime error 217 at DEADBEEF"},
      {203, 0x10003, "Runtime error 203 at 00010003"},
      {255, 0x1, "Runtime error 255 at 00000001"},
      {0, 0, "Runtime error   0 at 00000000"},
      {216, 0xFFFFFFFF, "Runtime error 216 at FFFFFFFF"},
      // A 64-bit address shows its low eight digits; the line keeps its length.
      {216, 0x55AB12345678, "Runtime error 216 at 12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[32];
    // The line with its zero is 30 bytes. The last two of the 32 must keep their 'Z', which shows
    // that nothing is written beyond it.
    std::memset(line, 'Z', sizeof line);
    BuildRuntimeErrorLine(c.status, c.address, line);
    // Compared by count, because a comparison of C strings would stop at the zero byte and not
    // prove that it is there.
    EXPECT_EQ(std::string(line, 30), std::string(c.line, 29) + std::string(1, '\0'));
    EXPECT_EQ(std::string(line + 30, 2), "ZZ");
  }
}

// ---------------------------------------------------------------------------
// The report written to standard error

TEST(WriteErrorReport, WritesTheReportAndOneMoreLineEnd) {
  RaiseCatcher catcher;
  InitializeStandardFiles();
  std::string message = "Floating point overflow";
  Exception error = ErrorOf(classes::EOverflow, message);
  // A site belongs to no module that could be looked up from its address, so the report names the
  // running executable. Of the last two line ends, the first closes the report and the second is
  // the added one.
  std::string err = CaptureStderr([&] { WriteErrorReport(&error, ErrorAddress::At(Site::kStoreSide1)); });
  EXPECT_EQ(err,
            "Exception EOverflow in module " + OwnFileName() + " at 00020052.\r\nFloating point overflow.\r\n\r\n");
}

// A code still pending at the report is raised from the report's own check,
// before anything is written; the second pass then reports that error.
TEST(WriteErrorReport, PendingCodeRaisesFromTheReportBeforeWriting) {
  RaiseCatcher catcher;
  InitializeStandardFiles();
  const std::string message = "Floating point overflow";
  Exception overflow = ErrorOf(classes::EOverflow, message);
  // Stands for an I/O failure that nobody has checked yet when the report begins.
  IoErrorCode = 106;
  Raised raised{};
  std::string first = CaptureStderr(
      [&] { raised = ExpectRaise([&] { WriteErrorReport(&overflow, ErrorAddress::At(Site::kStoreP1y)); }); });
  EXPECT_EQ(first, "");
  // `raised` starts out zeroed, so a report that raised nothing leaves a null error. The test has
  // to stop here, before the pointer is used below.
  ASSERT_NE(raised.error, nullptr);
  EXPECT_EQ(raised.error->class_info, &classes::EInOutError);
  EXPECT_EQ(std::string(raised.error->message_text, raised.error->message_length), "Invalid numeric input");
  // The cast holds only because an EInOutError is expected to be the larger object that also
  // carries the I/O code; the class is compared first.
  EXPECT_EQ(static_cast<EInOutErrorObject*>(raised.error)->io_code, 106);
  // The new error carries the site of the report's own check, not kStoreP1y, the site of the
  // overflow it replaces.
  EXPECT_EQ(raised.address.value, static_cast<std::uintptr_t>(Site::kCheckReport));
  EXPECT_FALSE(raised.address.is_code_address);
  // Raising has used up the pending code. If it were still set, the second pass below would raise
  // again instead of writing.
  EXPECT_EQ(IoErrorCode, 0);

  std::string second = CaptureStderr([&] { WriteErrorReport(raised.error, raised.address); });
  EXPECT_EQ(second,
            "Exception EInOutError in module " + OwnFileName() + " at 000100FF.\r\nInvalid numeric input.\r\n\r\n");
}

// ---------------------------------------------------------------------------
// How the process ends

// Start-up as far as the error paths need it, without the test's catcher:
// errors travel to the outermost handler for real.
void StartErrorLayer() {
  // Each caller is a forked child that inherits the state earlier tests left in the parent, so the
  // pending code and the error arena are reset here and not assumed to be fresh.
  ConsoleFlag = true;
  InitializeStandardFiles();
  IoErrorCode = 0;
  ResetErrorArena();
  InstallErrorHooks();
}

TEST(ProcessEnd, ReportAndStopWritesTheReportAndExitsWithOne) {
  const std::string module = OwnFileName();
  RunResult r = InChild([] {
    StartErrorLayer();
    // The error points into the message, so the message is built first. Both are static and stay
    // valid whatever becomes of this function's frame.
    static std::string message = "Floating point overflow";
    static Exception error = ErrorOf(classes::EOverflow, message);
    ReportAndStop(&error, ErrorAddress::At(Site::kStoreSide1));
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "Exception EOverflow in module " + module + " at 00020052.\r\nFloating point overflow.\r\n\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(ProcessEnd, FailedCheckTravelsToTheReport) {
  const std::string module = OwnFileName();
  RunResult r = InChild([] {
    StartErrorLayer();
    // IoCheck turns the pending code 2 into an EInOutError at its own site. If it returned
    // instead, the child would end with status 99.
    IoErrorCode = 2;
    IoCheck(Site::kCheckOpenProbe);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "Exception EInOutError in module " + module + " at 00010003.\r\nFile not found.\r\n\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(ProcessEnd, PendingCodeIsReportedInsteadOfTheRaisedError) {
  const std::string module = OwnFileName();
  RunResult r = InChild([] {
    StartErrorLayer();
    // The count 23 is the length of the text. This error never reaches the output: the report
    // finds code 106 pending, raises an EInOutError from its own check at 000100FF, and that one
    // is written.
    Exception* overflow = NewErrorObject(classes::EOverflow, "Floating point overflow", 23);
    IoErrorCode = 106;
    RaiseError(overflow, ErrorAddress::At(Site::kStoreP1y));
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "Exception EInOutError in module " + module + " at 000100FF.\r\nInvalid numeric input.\r\n\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(ProcessEnd, FaultBecomesItsErrorAndIsReportedAtItsOffset) {
  const std::string module = OwnFileName();
  const std::uintptr_t start = ImageStart();
  ASSERT_NE(start, 0u);
  const std::uintptr_t inside = reinterpret_cast<std::uintptr_t>(&CodeInsideThisImage) + 1;
  RunResult r = InChild([inside] {
    StartErrorLayer();
    // No signal is involved; the fault record is handed over directly. The address computed in the
    // parent is good here too, because a forked child has the image at the same place.
    RaiseFault(FaultRecord{kStatusFloatInvalidOperation, ErrorAddress::Code(inside), 0, {0, 0}});
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "Exception EInvalidOp in module " + module + " at " + Hex8(inside - start) +
                       ".\r\nInvalid floating point operation.\r\n\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(ProcessEnd, ExhaustedArenaReportsOutOfMemory) {
  const std::string module = OwnFileName();
  struct Case {
    const char* what;
    // Plain function pointers are enough, since these lambdas capture nothing.
    void (*body)();
    std::string err;
  };
  const Case cases[] = {
      {"failed check",
       [] {
         IoErrorCode = 2;
         IoCheck(Site::kCheckOpenProbe);
       },
       "Exception EOutOfMemory in module " + module + " at 00010003.\r\nOut of memory.\r\n\r\n"},
      {"fault",
       [] {
         RaiseFault(FaultRecord{kStatusFloatOverflow, ErrorAddress::Code(0x20000), 0, {0, 0}});
       },
       "Exception EOutOfMemory in module " + module + " at 0001F000.\r\nOut of memory.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = InChild([&] {
      StartErrorLayer();
      // With no room in the arena the wanted error object cannot be made, and EOutOfMemory takes
      // its place. The address is still that of the original failure: the site, or 0x20000 -
      // 0x1000 = 0x1F000 for the fault.
      SetErrorArenaLimit(0);
      c.body();
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ProcessEnd, RefusedReportStillExitsWithOne) {
  RunResult r = InChild([] {
    StartErrorLayer();
    ::close(STDERR_FILENO);
    // Standard error is already closed, so the report has nowhere to go; the status must still be
    // 1 and nothing may turn up on standard output instead.
    IoErrorCode = 5;
    IoCheck(Site::kCheckCreateResult);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Without the hooks: the numbered line on standard output, its number as the
// exit status, the raw address, nothing on standard error.
TEST(ProcessEnd, LastResortLine) {
  struct Case {
    const char* what;
    void (*body)();
    int status;
    std::string out;
  };
  // The expected lines are built with an explicit length of 32, because they hold a zero byte: 29
  // characters of text, the zero, then carriage return and line feed.
  const Case cases[] = {
      {"kind 0 with a pending code",
       [] {
         RemoveErrorHooks();
         IoErrorCode = 32;
         IoCheck(Site::kCheckCreateResult);
       },
       32, std::string("Runtime error  32 at 00010009\0\r\n", 32)},
      {"kind 0 keeps the low 8 bits of the code",
       [] {
         RemoveErrorHooks();
         // 1450 is 5 * 256 + 170, so both the line and the exit status show 170.
         IoErrorCode = 1450;  // 0x5AA
         IoCheck(Site::kCheckWriteResult);
       },
       0xAA, std::string("Runtime error 170 at 00010012\0\r\n", 32)},
      {"kind 0 with a negative code",
       [] {
         RemoveErrorHooks();
         // The low 8 bits of -5 are 0xFB, which is 251.
         IoErrorCode = -5;
         IoCheck(Site::kCheckCloseSegment);
       },
       251, std::string("Runtime error 251 at 00010008\0\r\n", 32)},
      {"kind 8",
       [] {
         RemoveErrorHooks();
         // No I/O code is pending here, so the number comes from the kind alone: 8 gives 205, the
         // same number as the overflow fault further down.
         SignalRuntimeError(8, ErrorAddress::At(Site::kStoreSide2));
       },
       205, std::string("Runtime error 205 at 00020062\0\r\n", 32)},
      {"raised with no report hook",
       [] {
         // The object is made while the hooks are still installed. Without the report hook its
         // class and message are lost, and only the number 217 and the site remain.
         Exception* error = NewErrorObject(classes::EOverflow, "x", 1);
         RemoveErrorHooks();
         RaiseError(error, ErrorAddress::At(Site::kStoreAx));
       },
       217, std::string("Runtime error 217 at 00020041\0\r\n", 32)},
      {"fault with no fault hook",
       [] {
         RemoveErrorHooks();
         // The address is printed raw. A report would show this one as 12344678, with 0x1000 taken
         // off.
         RaiseFault(FaultRecord{kStatusFloatOverflow, ErrorAddress::Code(0x12345678), 0, {0, 0}});
       },
       205, std::string("Runtime error 205 at 12345678\0\r\n", 32)},
      {"unlisted fault with no fault hook",
       [] {
         RemoveErrorHooks();
         // This status has no number of its own on the last-resort path and ends as 255.
         RaiseFault(FaultRecord{kStatusIllegalInstruction, ErrorAddress::Code(0xABCDEF), 0, {0, 0}});
       },
       255, std::string("Runtime error 255 at 00ABCDEF\0\r\n", 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = InChild([&] {
      StartErrorLayer();
      // Each body removes the hooks itself, which has to come after StartErrorLayer has installed
      // them.
      c.body();
    });
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(ProcessEnd, ProbeWithHooksRemoved) {
  struct Case {
    const char* argument;
    int status;
    std::string out;  // empty: only the form is known
  };
  const Case cases[] = {
      {"hooks-removed-io", 2, std::string("Runtime error   2 at 00010003\0\r\n", 32)},
      {"hooks-removed-kind1", 203, std::string("Runtime error 203 at 00010003\0\r\n", 32)},
      {"no-fault-hook", 216, ""},
  };
  // No input files are written here, so the probe finds none to open.
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    RunResult r = testing::RunIn(dir.path(), POINTSIDE_FAULT_PROBE, false, false, c.argument);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, "");
    // The zero byte is added to the pattern as a one-character string, since a zero inside a
    // literal would end it there.
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    } else {
      // A real fault address: raw, so it varies from run to run.
      EXPECT_TRUE(std::regex_match(
          r.out, std::regex(std::string("Runtime error 216 at [0-9A-F]{8}") + std::string(1, '\0') + "\r\n")))
          << r.out;
      EXPECT_EQ(r.out.size(), 32u);
    }
  }
}

// A fault signal that comes when the stop has taken the error hooks away has
// nothing left to report it: it waits for the exit, which ends it unseen, so
// the run ends as it would have, with no "Runtime error" line.  The probe
// sends it itself in that moment.
TEST(ProcessEnd, FaultSignalAfterTheHooksAreGoneWaitsForTheExit) {
  if (testing::kUnderEmulator)
    GTEST_SKIP() << "the user-mode emulator keeps a held signal in a queue of its own, which the program's look at "
                    "its pending signals does not show, and itself dies of a held SIGFPE or SIGILL";
  // The probe is a program of its own, so the report carries its file name and not that of this
  // test.
  const std::string missing_probe_report = "Exception EInOutError in module " +
                                           std::filesystem::path(POINTSIDE_FAULT_PROBE).filename().string() +
                                           " at 00010003.\r\nFile not found.\r\n\r\n";
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    // With inputs the run completes with status 0; without them it fails at the first missing file
    // with status 1. The signal must change neither outcome.
    for (bool inputs : {true, false}) {
      SCOPED_TRACE(std::string(::strsignal(signal)) + (inputs ? ", completed run" : ", failed run"));
      testing::ScratchDir dir;
      if (inputs) {
        dir.Write("polygon.sol", "0 -1 0 1");
        dir.Write("original.sol", "0 0 1 0");
      }
      testing::RunOptions options;
      options.argument = "signal-at-stop";
      options.arguments = {std::to_string(signal)};
      RunResult r = testing::RunIn(dir.path(), POINTSIDE_FAULT_PROBE, options);
      // Only the probe's own word is expected on standard output, which also rules out a "Runtime
      // error" line there.
      EXPECT_EQ(r.out, "held\n");
      EXPECT_EQ(r.exit_status, inputs ? 0 : 1);
      EXPECT_EQ(r.err, inputs ? "" : missing_probe_report);
      // A completed run must have left its whole result in spite of the signal, and a failed one
      // must not have created the file.
      EXPECT_EQ(dir.Read("mertol.sol"), inputs ? "1.000 -1.000\r\n" : "<absent>");
    }
  }
}

}  // namespace
}  // namespace pointside
