// The library's directory call: a run on the files of a directory, on the
// caller's thread, with the system's own requests.  Only where there is a
// file system to run in: the WebAssembly module has the memory call alone.
#include <cstring>

#include "float/environment.h"
#include "pointside.h"
#include "run/case.h"
#include "run/library_outcome.h"

namespace pointside {

namespace {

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

}  // namespace

}  // namespace pointside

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
  ErrorArena arena = ArenaOn(arena_memory, sizeof arena_memory);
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
