// The library call: a run on files held in memory, on the caller's thread.
#include <cstring>

#include "errors/report.h"
#include "exact/exact.h"
#include "float/environment.h"
#include "pointside.h"
#include "run/audit.h"
#include "run/case.h"

#ifndef POINTSIDE_VERSION
#error "POINTSIDE_VERSION must be defined by the build (the project version)"
#endif

namespace pointside {

namespace {

// The three files of one call: two inputs that exist or not, and the result
// file, which can always be created.
struct MemoryFiles {
  const unsigned char* input[2];  // null: the file does not exist
  std::size_t input_size[2];
  std::size_t position[2];
  char* result;
  std::size_t result_size;
  bool created;
};

constexpr const char* kInputNames[2] = {"polygon.sol", "original.sol"};
constexpr const char* kResultName = "mertol.sol";
// The handles: the two inputs, then the result file.
constexpr Handle kFirstInput = 3;
constexpr Handle kResultHandle = 5;

thread_local constinit MemoryFiles* g_files = nullptr;

bool IsInput(Handle handle) { return handle == kFirstInput || handle == kFirstInput + 1; }

std::int32_t MemoryOpenForReading(const char* name, Handle* handle) {
  for (int i = 0; i < 2; ++i) {
    if (std::strcmp(name, kInputNames[i]) != 0 || g_files->input[i] == nullptr) continue;
    g_files->position[i] = 0;
    *handle = kFirstInput + i;
    return 0;
  }
  return kErrorFileNotFound;
}

std::int32_t MemoryCreateForWriting(const char* name, Handle* handle) {
  if (std::strcmp(name, kResultName) != 0) return kErrorAccessDenied;
  g_files->created = true;
  g_files->result_size = 0;
  *handle = kResultHandle;
  return 0;
}

std::int32_t MemoryRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  if (!IsInput(handle)) return 6;  // invalid handle
  const int i = handle - kFirstInput;
  std::size_t left = g_files->input_size[i] - g_files->position[i];
  std::size_t n = left < size ? left : size;
  std::memcpy(buffer, g_files->input[i] + g_files->position[i], n);
  g_files->position[i] += n;
  *bytes_read = static_cast<std::uint32_t>(n);
  return 0;
}

// The line never comes near the room; a disk that is full is what more would
// meet.
std::int32_t MemoryWrite(Handle handle, const void* buffer, std::uint32_t size) {
  if (handle != kResultHandle) return 6;
  // One byte is kept for the zero behind the line.
  std::size_t room = POINTSIDE_RESULT_ROOM - 1 - g_files->result_size;
  std::size_t n = size < room ? size : room;
  std::memcpy(g_files->result + g_files->result_size, buffer, n);
  g_files->result_size += n;
  return n == size ? 0 : kErrorDiskFull;
}

std::int32_t MemoryClose(Handle) { return 0; }
FileType MemoryFileType(Handle) { return FileType::kDisk; }
Handle MemoryStandardHandle(int) { return kInvalidHandle; }

constexpr SysFileOps kMemoryOps{&MemoryOpenForReading, &MemoryCreateForWriting, &MemoryRead,          &MemoryWrite,
                                &MemoryClose,          &MemoryFileType,         &MemoryStandardHandle};

// The result file of a directory call, as the case writes it: the system's
// own requests, with what they create and write noted for the outcome.
struct WrittenResult {
  Handle handle;
  bool created;
  char* bytes;
  std::size_t size;
};

thread_local constinit WrittenResult* g_written = nullptr;

std::int32_t NotingCreateForWriting(const char* name, Handle* handle) {
  std::int32_t code = SystemFileOps().create_for_writing(name, handle);
  if (code == 0) {
    g_written->handle = *handle;
    g_written->created = true;
    g_written->size = 0;
  }
  return code;
}

std::int32_t NotingWrite(Handle handle, const void* buffer, std::uint32_t size) {
  std::int32_t code = SystemFileOps().write(handle, buffer, size);
  if (handle != g_written->handle) return code;
  std::size_t landed = size;
  if (code != 0) {
    // A write that failed part of the way (a file-size limit, a full disk)
    // left its first bytes in the file.
    const std::int64_t position = FilePosition(handle);
    landed = position > static_cast<std::int64_t>(g_written->size)
                 ? static_cast<std::size_t>(position) - g_written->size
                 : 0;
    if (landed > size) landed = size;
  }
  {
    // The line never comes near the room; one byte is kept for the zero.
    std::size_t room = POINTSIDE_RESULT_ROOM - 1 - g_written->size;
    std::size_t n = landed < room ? landed : room;
    std::memcpy(g_written->bytes + g_written->size, buffer, n);
    g_written->size += n;
  }
  return code;
}

std::int32_t NotingRead(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytes_read) {
  return SystemFileOps().read(handle, buffer, size, bytes_read);
}
std::int32_t NotingOpenForReading(const char* name, Handle* handle) {
  return SystemFileOps().open_for_reading(name, handle);
}
std::int32_t NotingClose(Handle handle) { return SystemFileOps().close(handle); }
FileType NotingFileType(Handle handle) { return SystemFileOps().file_type(handle); }
Handle NotingStandardHandle(int) { return kInvalidHandle; }

constexpr SysFileOps kNotingOps{&NotingOpenForReading, &NotingCreateForWriting, &NotingRead,          &NotingWrite,
                                &NotingClose,          &NotingFileType,         &NotingStandardHandle};

// The inputs of a directory that cannot be entered count as missing.
std::int32_t NothingToOpen(const char*, Handle*) { return kErrorFileNotFound; }

constexpr SysFileOps kNothingHereOps{&NothingToOpen, &NothingToOpen,  &NotingRead,          &NotingWrite,
                                     &NotingClose,   &NotingFileType, &NotingStandardHandle};

// With no descriptor left for the directory, there is none for its files
// either: the first open fails as it would.
std::int32_t NoRoomToOpen(const char*, Handle*) { return kErrorTooManyOpenFiles; }

constexpr SysFileOps kNoRoomOps{&NoRoomToOpen, &NoRoomToOpen,   &NotingRead,          &NotingWrite,
                                &NotingClose,  &NotingFileType, &NotingStandardHandle};

// Whether `size` bytes at `bytes` share any byte with the outcome.
template <typename Outcome>
bool Overlaps(const void* bytes, std::size_t size, const Outcome* outcome) {
  if (bytes == nullptr || size == 0) return false;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
  const auto outcome_begin = reinterpret_cast<std::uintptr_t>(outcome);
  return begin < outcome_begin + sizeof *outcome && outcome_begin < begin + size;
}

// Error objects of one call: the two preallocated errors and at most two
// raised ones, with messages of a few dozen bytes.
constexpr std::size_t kCallArenaSize = 1024;

// Copies a zero-terminated text, cut to the room.
void CopyText(char* to, std::size_t room, const char* text) {
  std::size_t length = std::strlen(text);
  if (length > room - 1) length = room - 1;
  std::memcpy(to, text, length);
  to[length] = '\0';
}

void FillFailure(const CaseOutcome& run, pointside_outcome& outcome) {
  outcome.address = static_cast<unsigned long>(run.address.value);
  std::size_t length =
      FormatErrorReport(*run.error, run.address, "pointside", outcome.report, sizeof outcome.report - 2);
  // The empty line the report step writes behind the text.
  std::memcpy(outcome.report + length, "\r\n", 3);
  outcome.report_size = length + 2;
  CopyText(outcome.error_class, sizeof outcome.error_class, run.error->ClassName());
  CopyText(outcome.message, sizeof outcome.message, run.error->message_text);
}

// The outcome of a call whose result file was created or not and holds
// `size` bytes (already in outcome.result); returns the status.
int FillOutcome(const CaseOutcome& run, bool created, std::size_t size, pointside_outcome& outcome) {
  outcome.status = run.status;
  outcome.result_size = size;
  outcome.result_state = !created ? POINTSIDE_UNTOUCHED : size == 0 ? POINTSIDE_EMPTY : POINTSIDE_WRITTEN;
  if (run.error != nullptr) FillFailure(run, outcome);
  return run.status;
}

}  // namespace

}  // namespace pointside

extern "C" int pointside_compute(const void* polygon, size_t polygon_size, const void* original, size_t original_size,
                                 pointside_outcome* outcome) {
  using namespace pointside;
  if (outcome == nullptr) return -1;
  // The outcome is cleared before the inputs are read: one that lies in it
  // would be read as zeros.
  if (Overlaps(polygon, polygon_size, outcome) || Overlaps(original, original_size, outcome)) return -1;
  std::memset(outcome, 0, sizeof *outcome);

  MemoryFiles files{{static_cast<const unsigned char*>(polygon), static_cast<const unsigned char*>(original)},
                    {polygon != nullptr ? polygon_size : 0, original != nullptr ? original_size : 0},
                    {0, 0},
                    outcome->result,
                    0,
                    false};
  MemoryFiles* previous_files = g_files;
  g_files = &files;
  alignas(16) unsigned char arena_memory[kCallArenaSize];
  ErrorArena arena{arena_memory, sizeof arena_memory, 0, sizeof arena_memory};
  CallerFloatEnvironment caller;
  EnterRunEnvironment(caller);

  RunVariables variables;
  RunFiles run_files;
  CaseOutcome run = RunCase(kMemoryOps, arena, kDefaultControlWord, variables, run_files);

  LeaveRunEnvironment(caller);
  g_files = previous_files;

  return FillOutcome(run, files.created, files.result_size, *outcome);
}

extern "C" int pointside_run_directory(const char* directory, pointside_outcome* outcome) {
  using namespace pointside;
  if (directory == nullptr || outcome == nullptr) return -1;
  const std::size_t length = std::strlen(directory);
  if (Overlaps(directory, length + 1, outcome)) return -1;

  CaseDirectory place;
  const DirectoryOpen opened = OpenCaseDirectory(directory, length, false, place);
  std::memset(outcome, 0, sizeof *outcome);
  WrittenResult written{kInvalidHandle, false, outcome->result, 0};
  WrittenResult* previous_written = g_written;
  g_written = &written;
  const CaseDirectory* previous_directory = UseCaseDirectory(&place);
  alignas(16) unsigned char arena_memory[kCallArenaSize];
  ErrorArena arena{arena_memory, sizeof arena_memory, 0, sizeof arena_memory};
  CallerFloatEnvironment caller;
  EnterRunEnvironment(caller);
  WriteSignals signals;
  HoldWriteSignals(signals);

  RunVariables variables;
  RunFiles run_files;
  const SysFileOps& ops = opened == DirectoryOpen::kOpened        ? kNotingOps
                          : opened == DirectoryOpen::kNoDirectory ? kNothingHereOps
                                                                  : kNoRoomOps;
  CaseOutcome run = RunCase(ops, arena, kDefaultControlWord, variables, run_files);

  ReleaseWriteSignals(signals);
  LeaveRunEnvironment(caller);
  UseCaseDirectory(previous_directory);
  g_written = previous_written;
  CloseCaseDirectory(place);

  return FillOutcome(run, written.created, written.size, *outcome);
}

extern "C" int pointside_audit(const void* polygon, size_t polygon_size, const void* original, size_t original_size,
                               pointside_audit_outcome* audit) {
  using namespace pointside;
  if (audit == nullptr) return -1;
  if (Overlaps(polygon, polygon_size, audit) || Overlaps(original, original_size, audit)) return -1;

  // The result file never reaches these operations: the audit keeps it.
  char unused_result[POINTSIDE_RESULT_ROOM];
  MemoryFiles files{{static_cast<const unsigned char*>(polygon), static_cast<const unsigned char*>(original)},
                    {polygon != nullptr ? polygon_size : 0, original != nullptr ? original_size : 0},
                    {0, 0},
                    unused_result,
                    0,
                    false};
  MemoryFiles* previous_files = g_files;
  g_files = &files;
  alignas(16) unsigned char arena_memory[kCallArenaSize];
  ErrorArena arena{arena_memory, sizeof arena_memory, 0, sizeof arena_memory};
  std::int64_t scratch[kExactScratchLimbs];
  CallerFloatEnvironment caller;
  EnterRunEnvironment(caller);

  AuditResult result;
  AuditCase(kMemoryOps, arena, kDefaultControlWord, scratch, result);

  LeaveRunEnvironment(caller);
  g_files = previous_files;

  std::memset(audit, 0, sizeof *audit);
  audit->verdict = static_cast<int>(result.verdict);
  CopyText(audit->verdict_name, sizeof audit->verdict_name, VerdictName(result.verdict));
  CopyText(audit->side1, sizeof audit->side1, result.side[0]);
  CopyText(audit->side2, sizeof audit->side2, result.side[1]);
  CopyText(audit->exact1, sizeof audit->exact1, result.exact[0]);
  CopyText(audit->exact2, sizeof audit->exact2, result.exact[1]);
  return audit->verdict;
}

extern "C" const char* pointside_version(void) { return POINTSIDE_VERSION; }
