// The text-file layer over an in-memory system: the fake below serves input
// from a string in chosen pieces, records the size of every read request and
// the bytes of every write request, and fails any request on demand.
#include "textio/textfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "textio/iocode.h"
#include "textio/sysfile.h"

namespace pointside {
namespace {

// Drives the text-file functions through a replaceable table of system calls, so that buffering,
// end of input, stored codes and open states can be checked without touching a disk. A test loads
// the global fake with content, chunk sizes or failures, opens a variable, acts on it, and then
// compares the recorded requests and IoErrorCode with a table of expected values. SetUp installs
// the fake and TearDown puts the previous table back. Requests are numbered by the length of their
// record, so clearing a record also restarts the numbering that planned failures refer to.
constexpr Handle kReadHandle = 41;
constexpr Handle kWriteHandle = 42;
constexpr Handle kStandardHandleBase = 70;  // 70, 71, 72: input, output, error

struct WriteRequest {
  Handle handle;
  std::string bytes;
};

// A default-constructed value is a healthy system: no content, no planned failures, a disk file,
// and zero codes for opening, creating and closing. Tests therefore set just what differs.
struct FakeSystem {
  // Input: the bytes served, and how far they have been served.
  std::string content;
  // Never exceeds content.size(), which keeps the subtraction in FakeRead from wrapping around.
  // Replacing content without resetting this would break that rule, so Serve sets both together.
  std::size_t offset = 0;
  // The most bytes the n-th read request delivers (fewer than asked when
  // smaller); requests beyond the list deliver all they may.
  std::vector<std::uint32_t> chunk_sizes;
  std::map<std::size_t, std::int32_t> read_failures;  // request index -> code
  std::vector<std::uint32_t> read_requests;
  std::vector<Handle> read_handles;

  // The index counts from the last time write_requests was cleared. A loop that clears the record
  // therefore meets a failure planned for index 0 again in its next row.
  std::map<std::size_t, std::int32_t> write_failures;  // request index -> code
  std::vector<WriteRequest> write_requests;            // failed ones too
  std::string written;                                 // what succeeded

  std::int32_t open_code = 0;
  std::int32_t create_code = 0;
  std::int32_t close_code = 0;
  FileType type = FileType::kDisk;
  std::vector<std::string> opened_names;
  std::vector<std::string> created_names;
  std::vector<Handle> closed_handles;
};

// Global because the table of operations holds plain function pointers, which have no place for an
// object to work on.
FakeSystem fake;

// The name is recorded before the code is looked at, so a refused opening still shows which name
// was asked for. On refusal the handle is left as the caller had it.
std::int32_t FakeOpenForReading(const char* name, Handle* handle) {
  fake.opened_names.emplace_back(name);
  if (fake.open_code != 0) return fake.open_code;
  *handle = kReadHandle;
  return 0;
}

std::int32_t FakeCreateForWriting(const char* name, Handle* handle) {
  fake.created_names.emplace_back(name);
  if (fake.create_code != 0) return fake.create_code;
  *handle = kWriteHandle;
  return 0;
}

// The index is taken before the request is recorded, so the first request is number 0. A planned
// failure returns before the offset moves: the undelivered bytes stay available to the next
// request.
std::int32_t FakeRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  std::size_t index = fake.read_requests.size();
  fake.read_requests.push_back(size);
  fake.read_handles.push_back(handle);
  *bytes_read = 0;
  if (auto failure = fake.read_failures.find(index); failure != fake.read_failures.end()) return failure->second;
  std::size_t count = std::min<std::size_t>(size, fake.content.size() - fake.offset);
  // A chunk size of 0 gives a successful read of nothing, which is how a test produces an end of
  // file while content is still left.
  if (index < fake.chunk_sizes.size()) count = std::min<std::size_t>(count, fake.chunk_sizes[index]);
  fake.content.copy(static_cast<char*>(buffer), count, fake.offset);
  fake.offset += count;
  *bytes_read = static_cast<std::uint32_t>(count);
  return 0;
}

std::int32_t FakeWrite(Handle handle, const void* buffer, std::uint32_t size) {
  std::size_t index = fake.write_requests.size();
  // Copied with its explicit size, because the caller may reuse its buffer and the data may hold
  // zero bytes: Pattern(300) has one at index 249, where 249 * 37 + 3 is 36 * 256.
  std::string bytes(static_cast<const char*>(buffer), size);
  // Recorded before the failure is looked up, so a failing request still counts and shows its
  // bytes, while written grows on success alone.
  fake.write_requests.push_back({handle, bytes});
  if (auto failure = fake.write_failures.find(index); failure != fake.write_failures.end()) return failure->second;
  fake.written += bytes;
  return 0;
}

// The handle is recorded even if close_code makes the close fail, so tests can tell a failed close
// from one that was never tried.
std::int32_t FakeClose(Handle handle) {
  fake.closed_handles.push_back(handle);
  return fake.close_code;
}

FileType FakeFileType(Handle) { return fake.type; }

Handle FakeStandardHandle(int which) { return kStandardHandleBase + which; }

// The order has to match the members of SysFileOps. The opening and creating functions share one
// signature, so the compiler would not notice if these two were swapped.
const SysFileOps kFakeOps{&FakeOpenForReading, &FakeCreateForWriting, &FakeRead,          &FakeWrite,
                          &FakeClose,          &FakeFileType,         &FakeStandardHandle};

// Distinct bytes, none of them Ctrl-Z, so that misplaced or repeated bytes show.
std::string Pattern(std::size_t length, unsigned seed = 0) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    // Since 37 is odd, the products run through all 256 byte values before repeating; with seed 0
    // the first bytes are 3, 40 and 77. The seed shifts the sequence by 11, so successive pieces
    // in one test differ.
    auto byte = static_cast<unsigned char>((i * 37 + std::size_t{seed} * 11 + 3) & 0xFF);
    // Read back as input, a Ctrl-Z would end the file early. With seed 0 the replacement happens
    // at index 139, where 139 * 37 + 3 leaves 26 modulo 256.
    if (byte == kCtrlZ) byte = 'Z';
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

// Reduces the requests to their lengths, so that one comparison such as {128, 72} checks both how
// many requests were made and where the output was divided.
std::vector<std::size_t> Sizes(const std::vector<WriteRequest>& requests) {
  std::vector<std::size_t> sizes;
  sizes.reserve(requests.size());
  for (const WriteRequest& request : requests) sizes.push_back(request.bytes.size());
  return sizes;
}

class TextFileTest : public ::testing::Test {
 protected:
  // The fake is reset before it is installed, so nothing from an earlier test can answer a call.
  // The standard files are initialized last, with the fake already in place; the test on them
  // relies on finding them closed.
  void SetUp() override {
    fake = FakeSystem{};
    IoErrorCode = 0;
    previous_ = SetFileOps(&kFakeOps);
    InitializeStandardFiles();
  }

  // The read checks come first, while the records are still those of the test. They cover the
  // requests since the last Serve or reset of the fake, as both empty the records.
  void TearDown() override {
    // Whatever a test did, every read asked for a whole buffer and every
    // request went to the handle the system gave.
    for (std::uint32_t size : fake.read_requests) EXPECT_EQ(size, kTextBufferSize);
    // Input comes either from a variable opened by name or from standard input, whose handle is
    // the base value 70 itself.
    for (Handle handle : fake.read_handles) EXPECT_TRUE(handle == kReadHandle || handle == kStandardHandleBase);
    SetFileOps(previous_);
    IoErrorCode = 0;
    // A test may leave standard files open on the fake's handles, so they are initialized again
    // once the previous operations are back.
    InitializeStandardFiles();
  }

  // Fresh input for the next variable opened for reading.
  static void Serve(const std::string& content, std::vector<std::uint32_t> chunks = {}) {
    fake.content = content;
    fake.offset = 0;
    fake.chunk_sizes = std::move(chunks);
    // Because failures are dropped here, a test has to plan its read failures after calling Serve,
    // not before.
    fake.read_failures.clear();
    fake.read_requests.clear();
    fake.read_handles.clear();
  }

  // A failed ASSERT leaves just this helper and not the calling test, which goes on with a
  // variable that is not open.
  static void OpenInput(TTextFile& file) {
    OpenForReading(file, "in.sol");
    ASSERT_EQ(file.state, FileState::kInput);
  }

  static void OpenOutput(TTextFile& file, FileType type = FileType::kDisk) {
    // Set before the create, since CreateForWriting asks for the kind of handle while opening. The
    // value stays in the fake for later openings as well.
    fake.type = type;
    CreateForWriting(file, "out.sol");
    ASSERT_EQ(file.state, FileState::kOutput);
  }

  // Every byte up to the end of the file (bounded, in case the end never comes).
  static std::string Drain(TTextFile& file) {
    std::string bytes;
    for (int guard = 0; guard < 100000; ++guard) {
      // The result stays an int until it has been compared with kEndOfFile. A failed read gives
      // kEndOfFile too, so a caller that must tell failure from a true end has to look at
      // IoErrorCode.
      int c = NextChar(file);
      if (c == kEndOfFile) return bytes;
      bytes.push_back(static_cast<char>(c));
    }
    ADD_FAILURE() << "no end of file";
    return bytes;
  }

 private:
  const SysFileOps* previous_ = nullptr;
};

using TextFileReading = TextFileTest;
using TextFileWriting = TextFileTest;
using TextFileStates = TextFileTest;

// ---------------------------------------------------------------- reading

TEST_F(TextFileReading, AsksForWholeBuffersHoweverTheSystemDeliversAndStopsAtTheEnd) {
  // Each row cuts the same 300 bytes differently. The buffer asks for 128 bytes again after each
  // short delivery, so small pieces raise the number of requests but leave the delivered text
  // unchanged.
  struct Case {
    std::vector<std::uint32_t> chunks;
    std::size_t delivered;
    std::size_t requests;  // including the one that finds the end
  };
  const Case cases[] = {
      {{}, 300, 4},                   // 128, 128, 44, then 0
      {{5, 1, 127, 60}, 300, 6},      // 193 in pieces, then 107, then 0
      {{1, 1, 1, 1, 1, 1}, 300, 10},  // 6 single bytes, then 128, 128, 38, then 0
      {{128, 0}, 128, 2},             // an empty read is the end, bytes left or not
  };
  const std::string content = Pattern(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.chunks));
    Serve(content, c.chunks);
    TTextFile file;
    OpenInput(file);
    EXPECT_TRUE(fake.read_requests.empty()) << "opening reads nothing";
    EXPECT_EQ(Drain(file), content.substr(0, c.delivered));
    EXPECT_EQ(fake.read_requests.size(), c.requests);
    // The end, once reported, is reported again without asking the system.
    EXPECT_EQ(NextChar(file), kEndOfFile);
    // These calls must all remember the end. If one of them asked again, the first row would count
    // a fifth request instead of four.
    SkipLine(file);
    EXPECT_TRUE(SkipBlankChars(file));
    EXPECT_EQ(NextChar(file), kEndOfFile);
    EXPECT_EQ(fake.read_requests.size(), c.requests);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST_F(TextFileReading, EmptyFileEndsAtOnceWithoutCode) {
  Serve("");
  TTextFile file;
  OpenInput(file);
  EXPECT_TRUE(SkipBlankChars(file));
  EXPECT_TRUE(SkipBlankChars(file));
  // The one request is the empty read that found the end; the second SkipBlankChars answers from
  // what the first one learned.
  EXPECT_EQ(fake.read_requests.size(), 1u);
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(TextFileReading, CtrlZEndsTheFileAndNothingBehindItIsDelivered) {
  struct Case {
    const char* name;
    std::string content;
    std::string delivered;
    std::size_t requests;
  };
  // With 127 bytes in front, Ctrl-Z is byte 128 and closes the first buffer, so one request is
  // enough. The extra "q" moves it to the start of the second buffer and makes two requests.
  const std::string full = Pattern(127);
  // The literals are split after \x1A because a hex escape takes in all hex digits that follow it:
  // written together, "\x1Acd" would be a single escape.
  const Case cases[] = {
      {"middle",
       std::string("ab\x1A"
                   "cd\r\nef",
                   9),
       "ab", 1},
      {"first byte",
       std::string("\x1A"
                   "abc\r\n",
                   6),
       "", 1},
      {"last byte of a read", full + "\x1A" + "xyz", full, 1},
      {"first byte of the second read", full + "q" + "\x1A" + "xyz", full + "q", 2},
      {"after a line end", std::string("ab\r\n\x1A\r\ncd\r\n", 10), "ab\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.content);
    TTextFile file;
    OpenInput(file);
    EXPECT_EQ(Drain(file), c.delivered);
    // Repeated because the end must hold against each way of reading on. In the first row a line
    // feed lies behind the Ctrl-Z, yet SkipLine may not go looking for it.
    for (int i = 0; i < 3; ++i) {
      SkipLine(file);
      EXPECT_EQ(NextChar(file), kEndOfFile);
      EXPECT_TRUE(SkipBlankChars(file));
    }
    EXPECT_EQ(fake.read_requests.size(), c.requests);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// A failed read looks like the end to the caller but is not remembered as one. It stores its code,
// and the next call goes back to the system.
TEST_F(TextFileReading, ReadFailureStoresTheCodeAndTheNextCallAsksAgain) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> chunks;
    std::map<std::size_t, std::int32_t> failures;
    std::string before;  // delivered before the failure
    // With several failures in a row the last one counts: 21 and then 6 leaves 6.
    std::int32_t code;
  };
  const Case cases[] = {
      {"first request", {}, {{0, 1117}}, "", 1117},
      {"after two bytes", {2}, {{1, 21}}, "ab", 21},
      {"twice in a row", {2}, {{1, 21}, {2, 6}}, "ab", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("abcdef", c.chunks);
    // Assigned after Serve, which would have cleared it.
    fake.read_failures = c.failures;
    TTextFile file;
    OpenInput(file);
    std::string got;
    for (std::size_t i = 0; i < c.before.size(); ++i) got.push_back(static_cast<char>(NextChar(file)));
    EXPECT_EQ(got, c.before);
    // One call for each planned failure; each has to reach the system to use up its own request
    // index.
    for (std::size_t i = 0; i < c.failures.size(); ++i) EXPECT_EQ(NextChar(file), kEndOfFile);
    EXPECT_EQ(IoErrorCode, c.code);
    EXPECT_EQ(file.state, FileState::kInput);
    std::size_t requests = fake.read_requests.size();
    // The failed read left the buffer empty: the rest comes from new requests.
    EXPECT_EQ(Drain(file), std::string("abcdef").substr(c.before.size()));
    // Two more requests: one delivers all the remaining bytes and one returns nothing and so finds
    // the end. In the second row that is "cdef" from request 2 and the end from request 3.
    EXPECT_EQ(fake.read_requests.size(), requests + 2);
    EXPECT_EQ(IoErrorCode, c.code) << "a later success clears nothing";
  }
}

// Unlike other read failures, this one stores no code and is remembered as the end, even though
// the fake would deliver the remaining bytes if asked again.
TEST_F(TextFileReading, BrokenPipeIsTheEndOfTheFile) {
  struct Case {
    std::vector<std::uint32_t> chunks;
    std::size_t failing_request;
    std::string delivered;
  };
  const Case cases[] = {{{}, 0, ""}, {{2}, 1, "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delivered);
    Serve("abcdef", c.chunks);
    fake.read_failures = {{c.failing_request, kErrorBrokenPipe}};
    TTextFile file;
    OpenInput(file);
    EXPECT_EQ(Drain(file), c.delivered);
    EXPECT_EQ(NextChar(file), kEndOfFile);
    EXPECT_TRUE(SkipBlankChars(file));
    EXPECT_EQ(fake.read_requests.size(), c.failing_request + 1);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// Only a line feed ends the line; a carriage return is passed over like other characters. Reaching
// the end first is no error and leaves nothing to deliver.
TEST_F(TextFileReading, SkipLineStopsBehindTheFirstLineFeed) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::uint32_t> chunks;
    std::string rest;  // what NextChar delivers after one SkipLine
  };
  // Together with the carriage return these fill one buffer of 128 bytes, so whatever follows the
  // return has to come from a second read.
  const std::string x127(127, 'x');
  const Case cases[] = {
      {"CR LF", "ab\r\ncd\r\n", {}, "cd\r\n"},
      {"LF", "ab\ncd\n", {}, "cd\n"},
      {"empty line", "\ncd", {}, "cd"},
      {"lone CR goes on to the LF", "ab\rcd\nef", {}, "ef"},
      {"CR CR LF", "ab\r\r\nef", {}, "ef"},
      {"lone CR then the end", "ab\rcd", {}, ""},
      {"CR as the last byte", "ab\r", {}, ""},
      {"no line end", "ab", {}, ""},
      {"CR ends one read, LF starts the next", x127 + "\r\ntail", {}, "tail"},
      {"CR ends one read, not LF behind it", x127 + "\rq\ntail", {}, "tail"},
      {"CR ends a short read", "ab\r\ncd", {3}, "cd"},
      {"Ctrl-Z in the line", std::string("ab\x1A\ncd\n", 7), {}, ""},
      {"Ctrl-Z behind CR", std::string("ab\r\x1A\ncd\n", 8), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.content, c.chunks);
    TTextFile file;
    OpenInput(file);
    SkipLine(file);
    EXPECT_EQ(Drain(file), c.rest);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST_F(TextFileReading, BlanksAreTheBytesUpToSpace) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // The "!" is 0x21, the first value above the blanks, so a skip that went one value too far
    // would run past it to the end. Building the string by count also keeps byte 0.
    Serve(std::string(1, static_cast<char>(byte)) + "!");
    TTextFile file;
    OpenInput(file);
    // Must be tested before the blanks: Ctrl-Z is 26 and so lies below 0x20, but it means the end
    // and is not skipped.
    if (byte == kCtrlZ) {
      EXPECT_TRUE(SkipBlankChars(file));
      EXPECT_EQ(NextChar(file), kEndOfFile);
    } else if (byte <= 0x20) {
      EXPECT_FALSE(SkipBlankChars(file));
      EXPECT_EQ(NextChar(file), '!');
    } else {
      // Not a blank: it is given back and delivered again.
      EXPECT_FALSE(SkipBlankChars(file));
      // Bytes from 128 up are delivered as positive numbers, so 0x80 is 128 and cannot be taken
      // for something below a space.
      EXPECT_EQ(NextChar(file), byte);
      EXPECT_EQ(NextChar(file), '!');
    }
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST_F(TextFileReading, SkipBlankCharsCrossesReadsAndLines) {
  struct Case {
    std::string content;
    std::vector<std::uint32_t> chunks;
    bool at_end;
    std::string rest;
  };
  // The first row needs its length of 11, seven blanks and four characters of text, because the
  // zero byte would otherwise end the string after four. In the second row the 200 spaces take a
  // whole buffer and 72 bytes of the next.
  const Case cases[] = {
      {std::string("\t \r\n\0\x1F\x20"
                   "7.5 ",
                   11),
       {},
       false,
       "7.5 "},
      {std::string(200, ' ') + "\x7F", {}, false, "\x7F"},
      {" \r\n \x80", {1, 1, 1, 1}, false, "\x80"},
      {" \r\n \t", {2}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    Serve(c.content, c.chunks);
    TTextFile file;
    OpenInput(file);
    EXPECT_EQ(SkipBlankChars(file), c.at_end);
    EXPECT_EQ(Drain(file), c.rest);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// ---------------------------------------------------------------- writing

TEST_F(TextFileWriting, WriteCharsWritesAFullBufferAtOnce) {
  struct Case {
    std::vector<std::int32_t> counts;
    // Sizes of the requests made by the WriteChars calls alone; after_close adds what was still
    // waiting in the buffer.
    std::vector<std::size_t> before_close;
    std::vector<std::size_t> after_close;
  };
  // In {127, 1, 128, 3} the single byte fills the buffer and sends 128, the next 128 go out at
  // once, and the last 3 wait for CloseFile.
  const Case cases[] = {
      {{128}, {128}, {128}},     {{100, 28}, {128}, {128}},       {{100, 27}, {}, {127}},
      {{200}, {128}, {128, 72}}, {{256}, {128, 128}, {128, 128}}, {{127, 1, 128, 3}, {128, 128}, {128, 128, 3}},
      {{0, -3}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    fake.write_requests.clear();
    fake.written.clear();
    TTextFile file;
    OpenOutput(file);
    std::string all;
    unsigned seed = 0;
    for (std::int32_t count : c.counts) {
      // A count of zero or less still gets four real bytes behind the pointer, so if any of them
      // were written they would appear in the output.
      std::string bytes = Pattern(count > 0 ? static_cast<std::size_t>(count) : 4, ++seed);
      WriteChars(file, bytes.data(), count);
      if (count > 0) all += bytes;
    }
    EXPECT_EQ(Sizes(fake.write_requests), c.before_close);
    CloseFile(file);
    EXPECT_EQ(Sizes(fake.write_requests), c.after_close);
    EXPECT_EQ(fake.written, all);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// Unlike WriteChars, WriteChar sends a full buffer only when something more is done with the file.
// After exactly 128 single characters no request has been made yet.
TEST_F(TextFileWriting, WriteCharLeavesAFullBufferUntilTheNextWrite) {
  struct Case {
    const char* name;
    std::function<void(TTextFile&)> next;
    std::vector<std::size_t> after_next;
    std::vector<std::size_t> after_close;
    std::string tail;  // what follows the 128 bytes in the file
  };
  const Case cases[] = {
      {"WriteChar", [](TTextFile& f) { WriteChar(f, '|'); }, {128}, {128, 1}, "|"},
      {"WriteChars", [](TTextFile& f) { WriteChars(f, "|~", 2); }, {128}, {128, 2}, "|~"},
      {"WriteLineEnd", [](TTextFile& f) { WriteLineEnd(f); }, {128}, {128, 2}, "\r\n"},
      {"FlushFile", [](TTextFile& f) { FlushFile(f); }, {128}, {128}, ""},
      {"CloseFile", [](TTextFile& f) { CloseFile(f); }, {128}, {128}, ""},
  };
  const std::string bytes = Pattern(128);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.write_requests.clear();
    fake.written.clear();
    TTextFile file;
    OpenOutput(file);
    for (char byte : bytes) WriteChar(file, static_cast<unsigned char>(byte));
    EXPECT_TRUE(fake.write_requests.empty());
    c.next(file);
    EXPECT_EQ(Sizes(fake.write_requests), c.after_next);
    // The last row has closed the file already. Closing again would store kCodeNotOpen and spoil
    // the check of IoErrorCode below.
    if (file.state == FileState::kOutput) CloseFile(file);
    EXPECT_EQ(Sizes(fake.write_requests), c.after_close);
    EXPECT_EQ(fake.written, bytes + c.tail);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// Without a pending code, 130 spaces go in as 64, 64 and 2: the second run fills the buffer and
// sends it, and the last two wait with the "|". With a code pending, the first run still goes in,
// but no further run follows.
TEST_F(TextFileWriting, PadWithSpacesWritesRunsOf64AndStopsOnAPendingCode) {
  struct Case {
    std::int32_t count;
    std::int32_t pending;
    std::vector<std::string> requests;  // after "|" and CloseFile
  };
  const std::string s64(64, ' '), s128(128, ' ');
  const Case cases[] = {
      {130, 0, {s128, "  |"}},
      {128, 0, {s128, "|"}},
      {129, 0, {s128, " |"}},
      {64, 0, {s64 + "|"}},
      {2, 0, {"  |"}},
      {0, 0, {"|"}},
      {-1, 0, {"|"}},
      {-1000, 0, {"|"}},
      // A code pending before the call stops the runs after the first of 64.
      {130, 21, {s64 + "|"}},
      {200, 21, {s64 + "|"}},
      {65, 21, {s64 + "|"}},
      {64, 21, {s64 + "|"}},
      {2, 21, {"  |"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " with code " << c.pending);
    fake.write_requests.clear();
    TTextFile file;
    OpenOutput(file);
    // Set after the opening and before the padding, so the code is not one that the padding itself
    // caused. WriteChar and CloseFile still do their work while it is pending.
    IoErrorCode = c.pending;
    PadWithSpaces(file, c.count);
    WriteChar(file, '|');
    CloseFile(file);
    std::vector<std::string> requests;
    for (const WriteRequest& request : fake.write_requests) requests.push_back(request.bytes);
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(IoErrorCode, c.pending);
  }
}

TEST_F(TextFileWriting, WriteFieldAlignsRightAndNeverCuts) {
  struct Case {
    std::string text;
    std::int32_t width;
    std::string bytes;
  };
  // The padding is the width less the length: "-0.000" in 10 gets four spaces. A width that is too
  // small, zero or negative adds none. The width of 200 makes the padding cross a buffer boundary.
  const Case cases[] = {
      {"123456", 3, "123456"}, {"7", 3, "  7"},  {"abc", 3, "abc"}, {"-0.000", 10, "    -0.000"},
      {"ab", 0, "ab"},         {"ab", -5, "ab"}, {"", 4, "    "},   {"x", 200, std::string(199, ' ') + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" width " << c.width);
    fake.written.clear();
    TTextFile file;
    OpenOutput(file);
    WriteField(file, c.text.data(), static_cast<std::int32_t>(c.text.size()), c.width);
    CloseFile(file);
    EXPECT_EQ(fake.written, c.bytes);
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST_F(TextFileWriting, LineEndWritesOutOnlyOnACharacterDevice) {
  struct Case {
    const char* name;
    FileType type;
    std::size_t line_length;  // before the CR LF
    std::vector<std::size_t> after_line_end;
    std::vector<std::size_t> after_close;
  };
  // The two bytes of the line end count towards the buffer. After 127 characters the CR is byte
  // 128 and sends the buffer, leaving the LF alone for CloseFile. On a character device the
  // remaining 72 bytes of a 200-byte line go out at the line end.
  const Case cases[] = {
      {"short line, disk", FileType::kDisk, 20, {}, {22}},
      {"short line, pipe", FileType::kPipe, 20, {}, {22}},
      {"short line, character device", FileType::kChar, 20, {22}, {22}},
      {"line of 128, disk", FileType::kDisk, 126, {128}, {128}},
      {"line of 129, disk", FileType::kDisk, 127, {128}, {128, 1}},
      {"line of 200, disk", FileType::kDisk, 198, {128}, {128, 72}},
      {"line of 200, character device", FileType::kChar, 198, {128, 72}, {128, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.write_requests.clear();
    fake.written.clear();
    TTextFile file;
    OpenOutput(file, c.type);
    // Decided once, at the opening, from the kind of handle that the fake reports.
    EXPECT_EQ(file.flush_on_line_end, c.type == FileType::kChar);
    const std::string line = Pattern(c.line_length);
    WriteChars(file, line.data(), static_cast<std::int32_t>(line.size()));
    WriteLineEnd(file);
    EXPECT_EQ(Sizes(fake.write_requests), c.after_line_end);
    CloseFile(file);
    EXPECT_EQ(Sizes(fake.write_requests), c.after_close);
    EXPECT_EQ(fake.written, line + "\r\n");
    EXPECT_EQ(IoErrorCode, 0);
  }
}

TEST_F(TextFileWriting, FailedWriteOutLosesTheBufferAndDropsTheRest) {
  struct Case {
    const char* name;
    std::function<void(TTextFile&)> act;
    std::vector<std::size_t> requests;  // including the one that failed
    std::string written;                // after a later "|" and CloseFile
  };
  const std::string p300 = Pattern(300);
  const Case cases[] = {
      {"WriteChars drops what it had not copied", [&](TTextFile& f) { WriteChars(f, p300.data(), 300); }, {128}, "|"},
      {"WriteChar drops its byte",
       [&](TTextFile& f) {
         // The 128 characters only fill the buffer. The "y" triggers the failing write and is
         // dropped along with the buffer, so it does not turn up in front of the later "|".
         for (int i = 0; i < 128; ++i) WriteChar(f, 'x');
         WriteChar(f, 'y');
       },
       {128},
       "|"},
      {"PadWithSpaces stops after the failing run",
       [](TTextFile& f) {
         // The temporary string lives to the end of this statement, long enough for WriteChars.
         // Its 100 bytes leave room for 28, so the first run of 64 spaces fills the buffer and
         // meets the failure; its other 36 and the later runs are dropped.
         WriteChars(f, std::string(100, 'x').data(), 100);
         PadWithSpaces(f, 200);
       },
       {128},
       "|"},
      {"FlushFile",
       [](TTextFile& f) {
         WriteChars(f, "abc", 3);
         FlushFile(f);
       },
       {3},
       "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.write_requests.clear();
    fake.written.clear();
    // Only request 0 fails, so the "|" written afterwards succeeds and shows that the buffer was
    // left empty.
    fake.write_failures = {{0, kErrorDiskFull}};
    IoErrorCode = 0;
    TTextFile file;
    OpenOutput(file);
    c.act(file);
    EXPECT_EQ(IoErrorCode, kErrorDiskFull);
    EXPECT_EQ(Sizes(fake.write_requests), c.requests);
    EXPECT_EQ(file.state, FileState::kOutput);
    // Later writes go on into the emptied buffer.
    WriteChar(file, '|');
    CloseFile(file);
    EXPECT_EQ(fake.written, c.written);
    EXPECT_EQ(IoErrorCode, kErrorDiskFull);
  }
}

TEST_F(TextFileWriting, LineEndOnACharacterDeviceStoresTheWriteFailure) {
  fake.write_failures = {{0, kErrorDiskFull}};
  TTextFile file;
  OpenOutput(file, FileType::kChar);
  WriteChars(file, "1.000 2.000", 11);
  WriteLineEnd(file);
  EXPECT_EQ(IoErrorCode, kErrorDiskFull);
  ASSERT_EQ(fake.write_requests.size(), 1u);
  EXPECT_EQ(fake.write_requests[0].bytes, "1.000 2.000\r\n");
  CloseFile(file);
  // Still one request: the failed line was discarded, and CloseFile finds nothing left to write.
  EXPECT_EQ(fake.write_requests.size(), 1u);
  EXPECT_EQ(file.state, FileState::kClosed);
}

// ---------------------------------------------------------------- states

TEST_F(TextFileStates, CloseFileWhoseWriteFailsStaysOpenAndTheSecondCloses) {
  fake.write_failures = {{0, kErrorDiskFull}};
  TTextFile file;
  OpenOutput(file);
  WriteChars(file, "-1.500 2.250\r\n", 14);
  CloseFile(file);
  EXPECT_EQ(IoErrorCode, kErrorDiskFull);
  EXPECT_EQ(file.state, FileState::kOutput);
  // After a failed write-out the handle stays open and the variable stays usable, which lets a
  // second CloseFile finish the job.
  EXPECT_TRUE(fake.closed_handles.empty());
  ASSERT_EQ(fake.write_requests.size(), 1u);
  EXPECT_EQ(fake.write_requests[0].bytes, "-1.500 2.250\r\n");

  // The buffer is empty now, so this call has nothing to write and goes straight to closing the
  // handle. The code of the earlier failure remains pending.
  CloseFile(file);
  EXPECT_EQ(fake.write_requests.size(), 1u) << "the bytes were lost";
  EXPECT_EQ(fake.closed_handles, std::vector<Handle>{kWriteHandle});
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_EQ(fake.written, "");
  EXPECT_EQ(IoErrorCode, kErrorDiskFull);

  CloseFile(file);
  EXPECT_EQ(IoErrorCode, kCodeNotOpen);
  EXPECT_EQ(fake.closed_handles.size(), 1u);
}

TEST_F(TextFileStates, CloseHandleFailureStoresTheCodeAndClosesAllTheSame) {
  fake.close_code = 6;
  TTextFile file;
  Serve("abc");
  OpenInput(file);
  EXPECT_EQ(NextChar(file), 'a');
  CloseFile(file);
  EXPECT_EQ(IoErrorCode, 6);
  // A failed close differs from a failed write-out: the variable counts as closed at once, so the
  // handle is not closed a second time.
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_EQ(fake.closed_handles, std::vector<Handle>{kReadHandle});
  EXPECT_TRUE(fake.write_requests.empty());
}

TEST_F(TextFileStates, OperationsOnAVariableInTheWrongState) {
  enum class Kind { kNeverNamed, kClosed, kInput, kOutput };
  struct Case {
    const char* name;
    Kind kind;
    std::function<void(TTextFile&)> act;
    std::int32_t code;
  };
  // Reading from a variable not open for input stores 104, and writing characters to one not open
  // for output stores 105. WriteLineEnd, FlushFile and CloseFile store 103 when the variable is
  // not open, while FlushFile on an input variable stores nothing.
  const Case cases[] = {
      {"NextChar, output", Kind::kOutput, [](TTextFile& f) { EXPECT_EQ(NextChar(f), kEndOfFile); }, 104},
      {"NextChar, closed", Kind::kClosed, [](TTextFile& f) { EXPECT_EQ(NextChar(f), kEndOfFile); }, 104},
      {"NextChar, never named", Kind::kNeverNamed, [](TTextFile& f) { EXPECT_EQ(NextChar(f), kEndOfFile); }, 104},
      {"SkipBlankChars, output", Kind::kOutput, [](TTextFile& f) { EXPECT_TRUE(SkipBlankChars(f)); }, 104},
      {"SkipLine, closed", Kind::kClosed, [](TTextFile& f) { SkipLine(f); }, 104},
      {"WriteChar, input", Kind::kInput, [](TTextFile& f) { WriteChar(f, 'x'); }, 105},
      {"WriteChars, input", Kind::kInput, [](TTextFile& f) { WriteChars(f, "xy", 2); }, 105},
      {"WriteField, input", Kind::kInput, [](TTextFile& f) { WriteField(f, "xy", 2, 5); }, 105},
      {"WriteLineEnd, input", Kind::kInput, [](TTextFile& f) { WriteLineEnd(f); }, 105},
      {"FlushFile, input", Kind::kInput, [](TTextFile& f) { FlushFile(f); }, 0},
      {"WriteChar, closed", Kind::kClosed, [](TTextFile& f) { WriteChar(f, 'x'); }, 105},
      {"WriteLineEnd, closed", Kind::kClosed, [](TTextFile& f) { WriteLineEnd(f); }, 103},
      {"WriteLineEnd, never named", Kind::kNeverNamed, [](TTextFile& f) { WriteLineEnd(f); }, 103},
      {"FlushFile, closed", Kind::kClosed, [](TTextFile& f) { FlushFile(f); }, 103},
      {"CloseFile, closed", Kind::kClosed, [](TTextFile& f) { CloseFile(f); }, 103},
      {"CloseFile, never named", Kind::kNeverNamed, [](TTextFile& f) { CloseFile(f); }, 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("ab");
    fake.write_requests.clear();
    fake.closed_handles.clear();
    IoErrorCode = 0;
    TTextFile file;
    if (c.kind == Kind::kInput) {
      OpenInput(file);
      EXPECT_EQ(NextChar(file), 'a');
    } else if (c.kind == Kind::kOutput) {
      OpenOutput(file);
      WriteChars(file, "ok", 2);
    } else if (c.kind == Kind::kClosed) {
      OpenInput(file);
      CloseFile(file);
      // Drops the close made while preparing this row, so that the check below sees only closes
      // caused by the operation under test.
      fake.closed_handles.clear();
    }
    // Taken after the preparation, because an input variable has already used one request to
    // deliver its "a".
    std::size_t reads = fake.read_requests.size();
    c.act(file);
    EXPECT_EQ(IoErrorCode, c.code);
    EXPECT_EQ(fake.read_requests.size(), reads);
    // For an output variable this also shows that the "ok" is still waiting in the buffer and was
    // not pushed out by the refused operation.
    EXPECT_TRUE(fake.write_requests.empty());
    EXPECT_TRUE(fake.closed_handles.empty());
    // A variable that was in use goes on as before.
    if (c.kind == Kind::kInput) {
      EXPECT_EQ(NextChar(file), 'b');
    }
    if (c.kind == Kind::kOutput) {
      CloseFile(file);
      ASSERT_EQ(fake.write_requests.size(), 1u);
      EXPECT_EQ(fake.write_requests[0].bytes, "ok");
    }
  }
}

TEST_F(TextFileStates, StandardFilesOpenOnDemandAndAreNeverClosed) {
  // Closing the unopened standard input does nothing at all, also to a
  // pending code.
  IoErrorCode = 21;
  CloseFile(StdInputText);
  EXPECT_EQ(IoErrorCode, 21);
  EXPECT_EQ(StdInputText.state, FileState::kClosed);
  IoErrorCode = 0;
  // Standard output differs from standard input here: closing it before its first use stores
  // kCodeNotOpen, whereas FlushFile below stores nothing.
  CloseFile(StdOutputText);
  EXPECT_EQ(IoErrorCode, kCodeNotOpen);
  IoErrorCode = 0;
  FlushFile(StdOutputText);
  EXPECT_EQ(IoErrorCode, 0);

  WriteChars(StdErrorText, "err", 3);
  WriteChars(StdOutputText, "out", 3);
  EXPECT_EQ(StdOutputText.state, FileState::kOutput);
  // For a standard file CloseFile writes out the buffer but leaves the variable open. Closing the
  // error output first makes its bytes request 0, sent to handle 72.
  CloseFile(StdErrorText);
  CloseFile(StdOutputText);
  EXPECT_EQ(StdErrorText.state, FileState::kOutput);
  EXPECT_EQ(StdOutputText.state, FileState::kOutput);
  ASSERT_EQ(fake.write_requests.size(), 2u);
  EXPECT_EQ(fake.write_requests[0].handle, kStandardHandleBase + 2);
  EXPECT_EQ(fake.write_requests[0].bytes, "err");
  EXPECT_EQ(fake.write_requests[1].handle, kStandardHandleBase + 1);
  EXPECT_EQ(fake.write_requests[1].bytes, "out");

  Serve("in");
  EXPECT_EQ(Drain(StdInputText), "in");
  CloseFile(StdInputText);
  EXPECT_EQ(StdInputText.state, FileState::kInput);
  EXPECT_TRUE(fake.closed_handles.empty());
  EXPECT_TRUE(fake.opened_names.empty());
  EXPECT_TRUE(fake.created_names.empty());
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(TextFileStates, CreateOnAnUnknownKindOfHandleStores105AndClosesIt) {
  TTextFile file;
  fake.type = FileType::kUnknown;
  CreateForWriting(file, "out.sol");
  EXPECT_EQ(IoErrorCode, kCodeNotOpenForOutput);
  EXPECT_EQ(file.state, FileState::kClosed);
  EXPECT_EQ(fake.created_names, std::vector<std::string>{"out.sol"});
  // The system had already opened the file, so its handle must be given back when the variable
  // refuses it.
  EXPECT_EQ(fake.closed_handles, std::vector<Handle>{kWriteHandle});
  WriteChar(file, 'x');
  EXPECT_TRUE(fake.write_requests.empty());
}

TEST_F(TextFileStates, FailedOpeningLeavesTheVariableClosedWithTheCodeUnchanged) {
  struct Case {
    bool reading;
    std::int32_t code;
  };
  const Case cases[] = {{true, 2}, {true, 3}, {true, 32}, {true, 1921}, {false, 5}, {false, 3}, {false, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.reading ? "reading " : "writing ") << c.code);
    // A complete reset keeps the code planned for one row from also refusing the openings of the
    // next.
    fake = FakeSystem{};
    IoErrorCode = 0;
    TTextFile file;
    if (c.reading) {
      fake.open_code = c.code;
      OpenForReading(file, "polygon.sol");
    } else {
      fake.create_code = c.code;
      CreateForWriting(file, "polygon.sol");
    }
    EXPECT_EQ(IoErrorCode, c.code);
    EXPECT_EQ(file.state, FileState::kClosed);
    // The name is kept even though the opening failed, while CloseFile below treats the variable
    // as not open and has no handle to close.
    EXPECT_STREQ(file.name, "polygon.sol");
    EXPECT_TRUE(fake.closed_handles.empty());
    CloseFile(file);
    EXPECT_EQ(IoErrorCode, kCodeNotOpen);
    EXPECT_TRUE(fake.closed_handles.empty());
  }
}

TEST_F(TextFileStates, TheLastFailureIsTheCodePending) {
  fake.write_failures = {{0, kErrorDiskFull}, {1, 31}};
  fake.read_failures = {{0, 21}};
  TTextFile in, out, unnamed;
  OpenInput(in);
  OpenOutput(out);
  const std::string full = Pattern(128);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::int32_t code;
  };
  // The order matters, since the steps share their variables and each must replace the code left
  // by the one before. The first failed write-out empties the buffer, so the third step fills it
  // again with 128 bytes and meets the failure planned for request 1.
  const Step steps[] = {
      {"failed write-out", [&] { WriteChars(out, full.data(), 128); }, kErrorDiskFull},
      {"NextChar on output", [&] { NextChar(out); }, 104},
      {"second failed write-out", [&] { WriteChars(out, full.data(), 128); }, 31},
      {"failed read", [&] { NextChar(in); }, 21},
      {"WriteChar on input", [&] { WriteChar(in, 'x'); }, 105},
      {"WriteLineEnd never named", [&] { WriteLineEnd(unnamed); }, 103},
      {"NextChar never named", [&] { NextChar(unnamed); }, 104},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(IoErrorCode, step.code);
  }
}

}  // namespace
}  // namespace pointside
