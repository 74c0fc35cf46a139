// Text files: a file variable bound to a name, with a 128-byte buffer between
// its caller and the system.  No operation raises or stops: a failure stores
// a code in IoErrorCode, and none skips its work because a code is pending.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/iocode.h"
#include "textio/sysfile.h"

namespace pointside {

constexpr std::size_t kTextBufferSize = 128;
constexpr std::size_t kMaxNameLength = 259;

enum class FileState : std::uint8_t { kNeverNamed, kClosed, kInput, kOutput };

// The end-of-file indication of NextChar: it carries the byte 0x1A, which a
// caller that looks only at the byte sees as a blank.
constexpr int kEndOfFile = -1;
constexpr unsigned char kCtrlZ = 0x1A;

struct TTextFile {
  char name[kMaxNameLength + 1] = {};
  FileState state = FileState::kNeverNamed;
  Handle handle = kInvalidHandle;
  std::uint32_t position = 0;
  std::uint32_t fill = 0;
  bool flush_on_line_end = false;
  unsigned char buffer[kTextBufferSize] = {};
};

// The standard text files; they start closed with an empty name.
extern TTextFile StdInputText;
extern TTextFile StdOutputText;
extern TTextFile StdErrorText;
// Marks the three standard files closed (start-up).
void InitializeStandardFiles();

constexpr std::int32_t kCodeNotOpen = 103;
constexpr std::int32_t kCodeNotOpenForInput = 104;
constexpr std::int32_t kCodeNotOpenForOutput = 105;
constexpr std::int32_t kCodeInvalidNumber = 106;

void OpenForReading(TTextFile& file, const char* name);
void CreateForWriting(TTextFile& file, const char* name);

// The byte after the buffer's last, or kEndOfFile: opens standard input on
// first use and refills the buffer.
int NextCharAfterBuffer(TTextFile& file);

// One byte (0 to 255), or kEndOfFile.  A byte already in the buffer is taken
// here, without a call: a case reads its numbers a byte at a time.
inline int NextChar(TTextFile& file) {
  if (file.state == FileState::kInput && file.position < file.fill) {
    const unsigned char byte = file.buffer[file.position];
    // Ctrl-Z ends the file; the position stays on it so that every later
    // call sees the end again.
    if (byte == kCtrlZ) return kEndOfFile;
    ++file.position;
    return byte;
  }
  return NextCharAfterBuffer(file);
}
void UnreadChar(TTextFile& file);
// True at the end of the file; else the next byte is above 0x20 and unread.
bool SkipBlankChars(TTextFile& file);
void SkipLine(TTextFile& file);

void WriteChars(TTextFile& file, const void* bytes, std::int32_t count);
void WriteChar(TTextFile& file, unsigned char byte);
void PadWithSpaces(TTextFile& file, std::int32_t count);
void WriteField(TTextFile& file, const char* text, std::int32_t length, std::int32_t width);
void WriteLineEnd(TTextFile& file);
void FlushFile(TTextFile& file);
void CloseFile(TTextFile& file);

}  // namespace pointside
