#include "textio/textfile.h"

#include <cstring>
#include <initializer_list>

namespace pointside {

thread_local constinit std::int32_t IoErrorCode = 0;

TTextFile StdInputText;
TTextFile StdOutputText;
TTextFile StdErrorText;

namespace {

constexpr int kStdInput = 0, kStdOutput = 1, kStdError = 2;

bool IsStandardOutput(const TTextFile& file) { return &file == &StdOutputText || &file == &StdErrorText; }

void Store(std::int32_t code) { IoErrorCode = code; }

// Binds the name; the variable is not open, so nothing is released.
void Name(TTextFile& file, const char* name) {
  file.state = FileState::kClosed;
  file.position = 0;
  file.fill = 0;
  file.handle = kInvalidHandle;
  file.flush_on_line_end = false;
  std::size_t length = std::strlen(name);
  // Longer names are cut to the 259 bytes the variable holds.
  if (length > kMaxNameLength) length = kMaxNameLength;
  std::memcpy(file.name, name, length);
  file.name[length] = '\0';
}

// The write-out step: 0, or the code of the failed request.  The buffer is
// emptied either way.
std::int32_t WriteOut(TTextFile& file) {
  if (file.position == 0) return 0;
  std::int32_t code = CurrentFileOps().write(file.handle, file.buffer, file.position);
  file.position = 0;
  return code;
}

void OpenStandard(TTextFile& file, bool output) {
  char empty[1] = {'\0'};
  if (output) CreateForWriting(file, empty);
  else OpenForReading(file, empty);
}

// Open for output, or (for standard output and error) opened on demand.
bool ReadyForOutput(TTextFile& file) {
  if (file.state != FileState::kOutput && IsStandardOutput(file)) OpenStandard(file, true);
  if (file.state == FileState::kOutput) return true;
  Store(kCodeNotOpenForOutput);
  return false;
}

// Shared by FlushFile and the line-end step of WriteLineEnd.
void FlushStep(TTextFile& file, bool only_when_flagged) {
  switch (file.state) {
    case FileState::kOutput:
      if (!only_when_flagged || file.flush_on_line_end)
        if (std::int32_t code = WriteOut(file); code != 0) Store(code);
      return;
    case FileState::kInput: return;
    case FileState::kClosed:
    case FileState::kNeverNamed:
      if (!IsStandardOutput(file)) Store(kCodeNotOpen);
      return;
  }
}

}  // namespace

void InitializeStandardFiles() {
  for (TTextFile* file : {&StdInputText, &StdOutputText, &StdErrorText}) {
    *file = TTextFile{};
    file->state = FileState::kClosed;
  }
}

void OpenForReading(TTextFile& file, const char* name) {
  Name(file, name);
  file.state = FileState::kInput;
  const SysFileOps& ops = CurrentFileOps();
  if (file.name[0] == '\0') {
    file.handle = ops.standard_handle(kStdInput);
    return;
  }
  if (std::int32_t code = ops.open_for_reading(file.name, &file.handle); code != 0) {
    file.state = FileState::kClosed;
    file.handle = kInvalidHandle;
    Store(code);
  }
}

void CreateForWriting(TTextFile& file, const char* name) {
  Name(file, name);
  file.state = FileState::kOutput;
  const SysFileOps& ops = CurrentFileOps();
  if (file.name[0] == '\0') {
    file.handle = ops.standard_handle(&file == &StdErrorText ? kStdError : kStdOutput);
  } else if (std::int32_t code = ops.create_for_writing(file.name, &file.handle); code != 0) {
    file.state = FileState::kClosed;
    file.handle = kInvalidHandle;
    Store(code);
    return;
  }
  switch (ops.file_type(file.handle)) {
    case FileType::kUnknown:
      // A named file stays created and empty.
      ops.close(file.handle);
      file.handle = kInvalidHandle;
      file.state = FileState::kClosed;
      Store(kCodeNotOpenForOutput);
      return;
    case FileType::kChar: file.flush_on_line_end = true; return;
    case FileType::kDisk:
    case FileType::kPipe: return;
  }
}

int NextCharAfterBuffer(TTextFile& file) {
  if (file.state != FileState::kInput && &file == &StdInputText) OpenStandard(file, false);
  if (file.state != FileState::kInput) {
    Store(kCodeNotOpenForInput);
    return kEndOfFile;
  }
  // The buffer is used up (NextChar takes what it holds): refill it.
  file.position = 0;
  file.fill = 0;
  std::uint32_t bytes_read = 0;
  std::int32_t code = CurrentFileOps().read(file.handle, file.buffer, kTextBufferSize, &bytes_read);
  if (code == kErrorBrokenPipe) {
    code = 0;
    bytes_read = 0;
  }
  if (code != 0) {
    Store(code);
    return kEndOfFile;
  }
  if (bytes_read == 0) {
    // Remember the end as a Ctrl-Z, so no further read request is made.
    file.buffer[0] = kCtrlZ;
    file.fill = 1;
    return kEndOfFile;
  }
  file.fill = bytes_read;
  return NextChar(file);
}

void UnreadChar(TTextFile& file) { --file.position; }

bool SkipBlankChars(TTextFile& file) {
  for (;;) {
    int c = NextChar(file);
    if (c == kEndOfFile) return true;
    if (c > 0x20) {
      UnreadChar(file);
      return false;
    }
  }
}

void SkipLine(TTextFile& file) {
  for (;;) {
    int c = NextChar(file);
    if (c == '\n' || c == kEndOfFile) return;
    if (c != '\r') continue;
    // A CR ends the line only with the LF behind it.
    c = NextChar(file);
    if (c == '\n' || c == kEndOfFile) return;
    UnreadChar(file);
  }
}

void WriteChars(TTextFile& file, const void* bytes, std::int32_t count) {
  if (!ReadyForOutput(file)) return;
  const auto* source = static_cast<const unsigned char*>(bytes);
  for (;;) {
    std::int32_t room = static_cast<std::int32_t>(kTextBufferSize - file.position);
    if (room > count) {
      if (count > 0) std::memcpy(file.buffer + file.position, source, static_cast<std::size_t>(count));
      file.position += static_cast<std::uint32_t>(count > 0 ? count : 0);
      return;
    }
    // The buffer becomes full: it is written out at once.
    std::memcpy(file.buffer + file.position, source, static_cast<std::size_t>(room));
    file.position = kTextBufferSize;
    if (std::int32_t code = WriteOut(file); code != 0) {
      Store(code);
      return;
    }
    source += room;
    count -= room;
  }
}

void WriteChar(TTextFile& file, unsigned char byte) {
  if (!ReadyForOutput(file)) return;
  if (file.position >= kTextBufferSize) {
    // A buffer that WriteChar filled goes out only when the next byte comes.
    if (std::int32_t code = WriteOut(file); code != 0) {
      Store(code);
      return;
    }
  }
  file.buffer[file.position++] = byte;
}

void PadWithSpaces(TTextFile& file, std::int32_t count) {
  static constexpr char kSpaces[] = "                                                                ";
  static_assert(sizeof kSpaces == 64 + 1);
  while (count > 64) {
    WriteChars(file, kSpaces, 64);
    count -= 64;
    if (IoErrorCode != 0) return;
  }
  if (count > 0) WriteChars(file, kSpaces, count);
}

void WriteField(TTextFile& file, const char* text, std::int32_t length, std::int32_t width) {
  PadWithSpaces(file, width - length);
  WriteChars(file, text, length);
}

void WriteLineEnd(TTextFile& file) {
  WriteChars(file, "\r\n", 2);
  FlushStep(file, true);
}

void FlushFile(TTextFile& file) { FlushStep(file, false); }

void CloseFile(TTextFile& file) {
  if (file.state != FileState::kInput && file.state != FileState::kOutput) {
    if (&file != &StdInputText) Store(kCodeNotOpen);
    return;
  }
  if (file.state == FileState::kOutput) {
    if (std::int32_t code = WriteOut(file); code != 0) {
      // The variable stays open with an empty buffer; a second close closes.
      Store(code);
      return;
    }
  }
  // A standard handle is never closed, and its variable stays open.
  if (file.name[0] == '\0') return;
  file.state = FileState::kClosed;
  if (std::int32_t code = CurrentFileOps().close(file.handle); code != 0) Store(code);
  file.handle = kInvalidHandle;
}

}  // namespace pointside
