// The library call: a run on files held in memory, on the caller's thread.
#include <cstring>

#include "errors/report.h"
#include "exact/exact.h"
#include "float/environment.h"
#include "pointside.h"
#include "run/audit.h"
#include "run/case.h"
#include "run/library_outcome.h"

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
  std::size_t position[2] = {};
  char* result;
  std::size_t result_size = {};
  bool created = {};
};

// The files of a call: the two inputs, each read from its start (a null
// input does not exist), and an empty result file into `result`, not yet
// created.
MemoryFiles OnInputs(const void* polygon, std::size_t polygon_size, const void* original, std::size_t original_size,
                     char* result) {
  return {.input = {static_cast<const unsigned char*>(polygon), static_cast<const unsigned char*>(original)},
          .input_size = {polygon != nullptr ? polygon_size : 0, original != nullptr ? original_size : 0},
          .result = result};
}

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

}  // namespace

int FillOutcome(const CaseOutcome& run, bool created, std::size_t size, pointside_outcome& outcome) {
  outcome.status = run.status;
  outcome.result_size = size;
  outcome.result_state = !created ? POINTSIDE_UNTOUCHED : size == 0 ? POINTSIDE_EMPTY : POINTSIDE_WRITTEN;
  if (run.error != nullptr) FillFailure(run, outcome);
  return run.status;
}

}  // namespace pointside

extern "C" int pointside_compute(const void* polygon, size_t polygon_size, const void* original, size_t original_size,
                                 pointside_outcome* outcome) {
  using namespace pointside;
  if (outcome == nullptr) return -1;
  // The outcome is cleared before the inputs are read: one that lies in it
  // would be read as zeros.
  if (Overlaps(polygon, polygon_size, outcome) || Overlaps(original, original_size, outcome)) return -1;
  std::memset(outcome, 0, sizeof *outcome);

  MemoryFiles files = OnInputs(polygon, polygon_size, original, original_size, outcome->result);
  MemoryFiles* previous_files = g_files;
  g_files = &files;
  alignas(16) unsigned char arena_memory[kCallArenaSize];
  ErrorArena arena = ArenaOn(arena_memory, sizeof arena_memory);
  CallerFloatEnvironment caller;
  EnterRunEnvironment(caller);

  RunVariables variables;
  RunFiles run_files;
  CaseOutcome run = RunCase(kMemoryOps, arena, kDefaultControlWord, variables, run_files);

  LeaveRunEnvironment(caller);
  g_files = previous_files;

  return FillOutcome(run, files.created, files.result_size, *outcome);
}

void pointside::AuditInMemory(const void* polygon, std::size_t polygon_size, const void* original,
                              std::size_t original_size, AuditResult& result) {
  // The result file never reaches these operations: the audit keeps it.
  MemoryFiles files = OnInputs(polygon, polygon_size, original, original_size, nullptr);
  MemoryFiles* previous_files = g_files;
  g_files = &files;
  alignas(16) unsigned char arena_memory[kCallArenaSize];
  ErrorArena arena = ArenaOn(arena_memory, sizeof arena_memory);
  std::int64_t scratch[kExactScratchLimbs];
  CallerFloatEnvironment caller;
  EnterRunEnvironment(caller);

  AuditCase(kMemoryOps, arena, kDefaultControlWord, scratch, result);

  LeaveRunEnvironment(caller);
  g_files = previous_files;
}

extern "C" int pointside_audit(const void* polygon, size_t polygon_size, const void* original, size_t original_size,
                               pointside_audit_outcome* audit) {
  using namespace pointside;
  if (audit == nullptr) return -1;
  if (Overlaps(polygon, polygon_size, audit) || Overlaps(original, original_size, audit)) return -1;
  AuditResult result;
  AuditInMemory(polygon, polygon_size, original, original_size, result);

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
