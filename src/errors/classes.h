// The error class tree.  Each class is described by a ClassInfo that knows its
// name (the report prints it) and its parent; an object knows its class and
// can be asked whether it belongs to a class or to one of its descendants.
// Error objects live in a fixed arena and are never freed: every raised error
// ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "errors/address.h"

namespace pointside {

// Which of the object layouts below a class uses.
enum class Layout : std::uint8_t { kObject, kException, kHeapException, kInOutError, kExternal };

struct ClassInfo {
  const char* name;
  const ClassInfo* parent;
  Layout layout;
};

struct TObject {
  const ClassInfo* class_info;

  const char* ClassName() const { return class_info->name; }
  bool InheritsFrom(const ClassInfo& ancestor) const;
};

struct Exception : TObject {
  const char* message_text;  // zero-terminated, in the arena; may be empty
  std::size_t message_length;
};

struct EHeapExceptionObject : Exception {
  bool allow_free;  // set only when the preallocated errors are released
};

struct EInOutErrorObject : Exception {
  std::int32_t io_code;
};

struct EExternalObject : Exception {
  FaultRecord fault_record;
};

// The 28 classes.
namespace classes {
extern const ClassInfo TObject, Exception, EHeapException, EOutOfMemory, EInvalidPointer, EInOutError, EExternal,
    EExternalException, EIntError, EDivByZero, ERangeError, EIntOverflow, EMathError, EInvalidOp, EZeroDivide,
    EOverflow, EUnderflow, EInvalidCast, EConvertError, EAccessViolation, EPrivilege, EStackOverflow, EControlC,
    EVariantError, EAssertionFailed, EAbstractError, EIntfCastError, ESafecallException;
extern const ClassInfo* const kAll[28];
}  // namespace classes

// Makes an error object of `cls` whose message is a copy of `message` (or,
// with a null `message`, `length` zero bytes for the caller to fill).
// Returns nullptr when the arena is exhausted; callers signal kind 1 then.
Exception* NewErrorObject(const ClassInfo& cls, const char* message, std::size_t length);

// Where this thread's error objects go: the process has one arena of its
// own; a run that must not touch it (a library call) brings another, on its
// stack, for as long as it lasts.
struct ErrorArena {
  unsigned char* memory;  // aligned to 16 bytes
  std::size_t size;
  std::size_t used;
  std::size_t limit;
};
// An arena on `size` bytes at `memory` (aligned to 16 bytes), all of them
// free.
constexpr ErrorArena ArenaOn(unsigned char* memory, std::size_t size) { return {memory, size, 0, size}; }
// Puts `arena` in force on this thread; returns the one it replaces.
ErrorArena* UseErrorArena(ErrorArena* arena);

// The arena in force.  Tests shrink it to provoke an exhausted heap.
void SetErrorArenaLimit(std::size_t bytes);
std::size_t ErrorArenaCapacity();
void ResetErrorArena();

}  // namespace pointside
