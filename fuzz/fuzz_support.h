// Shared by the fuzz targets: a dispatch that turns every raised error and
// fault into a C++ exception, the check that ends an input as a crash, and a
// fake file system that serves the input files from the fuzz data, records
// what is written to the result file, and fails one request on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/raise.h"
#include "float/checked.h"
#include "float/extended.h"
#include "textio/iocode.h"
#include "textio/sysfile.h"
#include "textio/textfile.h"

namespace pointside::fuzz {

// The models below compute with the compiler's long double, which on x86-64
// is the x87 format itself: an oracle apart from the code under test.
static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64,
              "the fuzz models need long double to be the x87 80-bit format");

inline Extended Ext(long double x) {
  Extended bits{};
  std::memcpy(&bits, &x, 10);
  return bits;
}

inline long double Ld(const Extended& bits) {
  long double x = 0;
  std::memcpy(&x, &bits, 10);
  return x;
}

// Anything that must not happen: say what, then crash so that libFuzzer
// keeps the input.
#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                                        \
    }                                                                                          \
  } while (0)

// What would have reached the outermost handler.
struct Raised {
  Exception* error;
  ErrorAddress address;
};

inline void ThrowRaised(Exception* error, ErrorAddress address) { throw Raised{error, address}; }

inline void ThrowFault(const FaultRecord& fault) {
  // As the outermost handler does: the unit is reset before the fault
  // becomes an object.
  ResetFloatingPoint();
  throw Raised{MakeFaultError(fault), fault.address};
}

inline void InstallThrowingDispatch() { SetErrorDispatch(ErrorDispatch{&ThrowRaised, &ThrowFault}); }

// The state every input starts from: the start-up control word in a fresh
// unit, no pending code, and an empty error arena with the two preallocated
// errors (the arena is never freed, so it is emptied here).
inline void ResetForInput() {
  SetStartupControlWord(kDefaultControlWord);
  ResetFloatingPoint();
  IoErrorCode = 0;
  RemoveErrorHooks();
  ResetErrorArena();
  InstallErrorHooks();
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Codes a failing request can give: the system's numbers that have messages
// of their own, some that have none, the ones the text layer uses itself,
// the broken pipe that a read takes as the end of the file, and extremes.
inline constexpr std::int32_t kInjectedCodes[16] = {
    2, 3, 4, 5, 32, 100, 101, 103, 104, 105, 106, kErrorBrokenPipe, kErrorDiskFull, 1117, -5, INT32_MIN,
};

// The message an EInOutError carries for a code.
inline void IoMessageFor(std::int32_t code, char* text, std::size_t room) {
  switch (code) {
    case 2: std::snprintf(text, room, "File not found"); return;
    case 3: std::snprintf(text, room, "Invalid filename"); return;
    case 4: std::snprintf(text, room, "Too many open files"); return;
    case 5: std::snprintf(text, room, "File access denied"); return;
    case 100: std::snprintf(text, room, "Read beyond end of file"); return;
    case 101: std::snprintf(text, room, "Disk full"); return;
    case 106: std::snprintf(text, room, "Invalid numeric input"); return;
    default: std::snprintf(text, room, "I/O error %ld", static_cast<long>(code)); return;
  }
}

// The fake file system.  Two input files and one output file, each with a
// fixed handle; requests for any other name or handle are refused.
namespace fake {

enum class Fault : std::uint8_t {
  kNone,
  kOpenProbe,
  kOpenSegment,
  kReadProbe,
  kReadSegment,
  kCloseProbe,
  kCloseSegment,
  kCreateResult,
  kResultTypeUnknown,
  kResultTypeChar,
  kWriteResult,
  kCloseResult,
  kResultTypeCharWriteResult,
  kResultTypePipe,
  kCount,
};

constexpr Handle kProbeHandle = 3;
constexpr Handle kSegmentHandle = 4;
constexpr Handle kResultHandle = 5;

struct InputFile {
  const char* name;
  Handle handle;
  Fault open_fault, read_fault, close_fault;
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
  unsigned reads;
  bool open;
  // Where the failing read request came: the bytes served before it.
  bool read_failed;
  std::size_t fail_offset;
};

constexpr std::size_t kResultRoom = 4096;

struct State {
  InputFile inputs[2];
  Fault fault;
  std::int32_t code;
  unsigned nth_read;  // the failing read request of the faulty file, from 1
  // Chunk sizes of the read requests: a fixed size, or a sequence drawn
  // from the seed.
  std::uint32_t chunk;
  bool chunk_varies;
  std::uint32_t chunk_state;
  // The result file.
  unsigned create_calls;
  bool result_open;
  bool result_closed;
  unsigned writes;
  std::size_t result_length;
  unsigned char result[kResultRoom];
  // Whether the injected failure was actually given to a request.
  bool fired;
};

inline State g_state;

// Chunk byte: 0 serves whole requests; 1 to 127 serve at most that many
// bytes; with bit 7 set each request draws its own size from 1 to 128.
inline void Reset(Fault fault, std::uint8_t code_byte, std::uint8_t chunk_byte) {
  State& s = g_state;
  s.fault = fault;
  s.code = kInjectedCodes[code_byte & 0x0F];
  s.nth_read = 1u + (code_byte >> 4);
  s.chunk_varies = (chunk_byte & 0x80) != 0;
  s.chunk = chunk_byte & 0x7F;
  if (s.chunk == 0) s.chunk = 128;
  s.chunk_state = 0x9E3779B9u ^ chunk_byte;
  s.create_calls = 0;
  s.result_open = false;
  s.result_closed = false;
  s.writes = 0;
  s.result_length = 0;
  s.fired = false;
  s.inputs[0] = InputFile{"polygon.sol",
                          kProbeHandle,
                          Fault::kOpenProbe,
                          Fault::kReadProbe,
                          Fault::kCloseProbe,
                          nullptr,
                          0,
                          0,
                          0,
                          false,
                          false,
                          0};
  s.inputs[1] = InputFile{"original.sol",
                          kSegmentHandle,
                          Fault::kOpenSegment,
                          Fault::kReadSegment,
                          Fault::kCloseSegment,
                          nullptr,
                          0,
                          0,
                          0,
                          false,
                          false,
                          0};
}

inline void SetInput(int index, const std::uint8_t* data, std::size_t size) {
  g_state.inputs[index].data = data;
  g_state.inputs[index].size = size;
}

inline InputFile* InputByHandle(Handle handle) {
  for (InputFile& file : g_state.inputs)
    if (file.handle == handle) return &file;
  return nullptr;
}

inline bool Fires(Fault point) {
  if (g_state.fault != point) return false;
  g_state.fired = true;
  return true;
}

inline std::uint32_t NextChunk() {
  State& s = g_state;
  if (!s.chunk_varies) return s.chunk;
  s.chunk_state = s.chunk_state * 1103515245u + 12345u;
  return 1 + ((s.chunk_state >> 16) % 128);
}

inline std::int32_t OpenForReading(const char* name, Handle* handle) {
  for (InputFile& file : g_state.inputs) {
    if (std::strcmp(name, file.name) != 0) continue;
    FUZZ_CHECK(!file.open);
    if (Fires(file.open_fault)) return g_state.code;
    file.open = true;
    file.offset = 0;
    file.reads = 0;
    *handle = file.handle;
    return 0;
  }
  return kErrorFileNotFound;
}

inline std::int32_t CreateForWriting(const char* name, Handle* handle) {
  State& s = g_state;
  // The run creates nothing but its result file.
  FUZZ_CHECK(std::strcmp(name, "mertol.sol") == 0);
  ++s.create_calls;
  if (Fires(Fault::kCreateResult)) return s.code;
  s.result_open = true;
  s.result_length = 0;
  *handle = kResultHandle;
  return 0;
}

inline std::int32_t Read(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  InputFile* file = InputByHandle(handle);
  FUZZ_CHECK(file != nullptr && file->open);
  ++file->reads;
  if (file->read_fault == g_state.fault && file->reads == g_state.nth_read) {
    Fires(file->read_fault);
    file->read_failed = true;
    file->fail_offset = file->offset;
    *bytes_read = 0;
    return g_state.code;
  }
  std::size_t n = NextChunk();
  if (n > size) n = size;
  if (n > file->size - file->offset) n = file->size - file->offset;
  if (n > 0) std::memcpy(buffer, file->data + file->offset, n);
  file->offset += n;
  *bytes_read = static_cast<std::uint32_t>(n);
  return 0;
}

inline std::int32_t Write(Handle handle, const void* buffer, std::uint32_t size) {
  State& s = g_state;
  FUZZ_CHECK(handle == kResultHandle && s.result_open);
  ++s.writes;
  if (Fires(Fault::kWriteResult) || Fires(Fault::kResultTypeCharWriteResult)) return s.code;
  FUZZ_CHECK(size <= kResultRoom - s.result_length);
  std::memcpy(s.result + s.result_length, buffer, size);
  s.result_length += size;
  return 0;
}

inline std::int32_t Close(Handle handle) {
  State& s = g_state;
  if (handle == kResultHandle) {
    FUZZ_CHECK(s.result_open);
    s.result_open = false;
    // The handle is released even when the request reports a failure.
    if (Fires(Fault::kCloseResult)) return s.code;
    s.result_closed = true;
    return 0;
  }
  InputFile* file = InputByHandle(handle);
  FUZZ_CHECK(file != nullptr && file->open);
  file->open = false;
  if (Fires(file->close_fault)) return g_state.code;
  return 0;
}

inline FileType TypeOf(Handle handle) {
  if (handle != kResultHandle) return FileType::kDisk;
  if (Fires(Fault::kResultTypeUnknown)) return FileType::kUnknown;
  if (g_state.fault == Fault::kResultTypeChar || g_state.fault == Fault::kResultTypeCharWriteResult)
    return FileType::kChar;
  if (g_state.fault == Fault::kResultTypePipe) return FileType::kPipe;
  return FileType::kDisk;
}

// The run never touches the standard files.
inline Handle StandardHandle(int which) {
  FUZZ_CHECK(false);
  return which;
}

inline const SysFileOps kOps{&OpenForReading, &CreateForWriting, &Read, &Write, &Close, &TypeOf, &StandardHandle};

inline void Install() { SetFileOps(&kOps); }

}  // namespace fake

// The start-up a target over the file layer needs: standard files closed,
// hooks in, errors thrown back to the target, files served from memory.
inline void InitializeFileTarget() {
  InitializeStandardFiles();
  InstallErrorHooks();
  InstallThrowingDispatch();
  fake::Install();
}

}  // namespace pointside::fuzz
