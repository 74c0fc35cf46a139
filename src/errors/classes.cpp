/*
 * Defines the error class tree as constant records linked by parent pointers, and builds error
 * objects in a bump arena. NewErrorObject takes the layout from the class record, reserves one
 * block for object and message, and links the object back to its record, which InheritsFrom later
 * climbs. Allocation goes through a per-thread pointer to the arena in force, so UseErrorArena
 * redirects it for the calling thread alone. Single objects are not released; only ResetErrorArena
 * makes the space available again.
 */
#include "errors/classes.h"

#include <cstring>
#include <new>

namespace pointside {

namespace classes {
const ClassInfo TObject{"TObject", nullptr, Layout::kObject};
const ClassInfo Exception{"Exception", &TObject, Layout::kException};
const ClassInfo EHeapException{"EHeapException", &Exception, Layout::kHeapException};
const ClassInfo EOutOfMemory{"EOutOfMemory", &EHeapException, Layout::kHeapException};
const ClassInfo EInvalidPointer{"EInvalidPointer", &EHeapException, Layout::kHeapException};
const ClassInfo EInOutError{"EInOutError", &Exception, Layout::kInOutError};
// The layout is not inherited from the parent record: every class below EExternal repeats
// kExternal, so that an object of any of them really is an EExternalObject with a fault record.
const ClassInfo EExternal{"EExternal", &Exception, Layout::kExternal};
const ClassInfo EExternalException{"EExternalException", &EExternal, Layout::kExternal};
const ClassInfo EIntError{"EIntError", &EExternal, Layout::kExternal};
const ClassInfo EDivByZero{"EDivByZero", &EIntError, Layout::kExternal};
const ClassInfo ERangeError{"ERangeError", &EIntError, Layout::kExternal};
const ClassInfo EIntOverflow{"EIntOverflow", &EIntError, Layout::kExternal};
const ClassInfo EMathError{"EMathError", &EExternal, Layout::kExternal};
const ClassInfo EInvalidOp{"EInvalidOp", &EMathError, Layout::kExternal};
const ClassInfo EZeroDivide{"EZeroDivide", &EMathError, Layout::kExternal};
const ClassInfo EOverflow{"EOverflow", &EMathError, Layout::kExternal};
const ClassInfo EUnderflow{"EUnderflow", &EMathError, Layout::kExternal};
const ClassInfo EInvalidCast{"EInvalidCast", &Exception, Layout::kException};
const ClassInfo EConvertError{"EConvertError", &Exception, Layout::kException};
const ClassInfo EAccessViolation{"EAccessViolation", &EExternal, Layout::kExternal};
const ClassInfo EPrivilege{"EPrivilege", &EExternal, Layout::kExternal};
const ClassInfo EStackOverflow{"EStackOverflow", &EExternal, Layout::kExternal};
const ClassInfo EControlC{"EControlC", &EExternal, Layout::kExternal};
const ClassInfo EVariantError{"EVariantError", &Exception, Layout::kException};
const ClassInfo EAssertionFailed{"EAssertionFailed", &Exception, Layout::kException};
const ClassInfo EAbstractError{"EAbstractError", &Exception, Layout::kException};
const ClassInfo EIntfCastError{"EIntfCastError", &Exception, Layout::kException};
const ClassInfo ESafecallException{"ESafecallException", &Exception, Layout::kException};

// The order follows the definitions above. A new class needs an entry here and a larger bound here
// and in the header; a bound larger than the list would leave null pointers at the end.
const ClassInfo* const kAll[28] = {
    &TObject,          &Exception,          &EHeapException, &EOutOfMemory,       &EInvalidPointer, &EInOutError,
    &EExternal,        &EExternalException, &EIntError,      &EDivByZero,         &ERangeError,     &EIntOverflow,
    &EMathError,       &EInvalidOp,         &EZeroDivide,    &EOverflow,          &EUnderflow,      &EInvalidCast,
    &EConvertError,    &EAccessViolation,   &EPrivilege,     &EStackOverflow,     &EControlC,       &EVariantError,
    &EAssertionFailed, &EAbstractError,     &EIntfCastError, &ESafecallException,
};
}  // namespace classes

// Classes are compared by the address of their record, not by name, and a class counts as its own
// ancestor. EZeroDivide climbs through EMathError to EExternal, so it matches that one, but it
// never meets EIntError and yields false there.
bool TObject::InheritsFrom(const ClassInfo& ancestor) const {
  for (const ClassInfo* c = class_info; c != nullptr; c = c->parent)
    if (c == &ancestor) return true;
  return false;
}

namespace {

// Error objects and their messages.  A run raises at most a few errors (the
// nested report makes two), so a small fixed arena serves, allocates nothing
// from the heap, and can be used from a signal handler.
constexpr std::size_t kArenaSize = std::size_t{16} * 1024;
alignas(16) unsigned char g_process_memory[kArenaSize];
constinit ErrorArena g_process_arena = ArenaOn(g_process_memory, kArenaSize);
thread_local constinit ErrorArena* g_arena = &g_process_arena;

void* Allocate(std::size_t bytes) {
  ErrorArena& arena = *g_arena;
  // Rounds up to a multiple of 16, so used = 39 gives start = 48.
  std::size_t start = (arena.used + 15) & ~std::size_t{15};
  // The first test must come before the subtraction, which would wrap around if a lowered limit
  // lay below start. A refused request leaves the arena as it was.
  if (start > arena.limit || arena.limit - start < bytes) return nullptr;
  arena.used = start + bytes;
  return arena.memory + start;
}

// Every class used for an error carries at least a message; TObject itself is
// never made.
std::size_t LayoutSize(Layout layout) {
  switch (layout) {
    case Layout::kHeapException: return sizeof(EHeapExceptionObject);
    case Layout::kInOutError: return sizeof(EInOutErrorObject);
    case Layout::kExternal: return sizeof(EExternalObject);
    case Layout::kObject:
    case Layout::kException: break;
  }
  return sizeof(Exception);
}

// Must choose the same type as LayoutSize, since the message begins right after that size. The
// empty parentheses zero the fields, so no bytes from earlier use of the arena show through.
Exception* Construct(Layout layout, void* memory) {
  switch (layout) {
    case Layout::kHeapException: return new (memory) EHeapExceptionObject();
    case Layout::kInOutError: return new (memory) EInOutErrorObject();
    case Layout::kExternal: return new (memory) EExternalObject();
    case Layout::kObject:
    case Layout::kException: break;
  }
  return new (memory) Exception();
}

}  // namespace

Exception* NewErrorObject(const ClassInfo& cls, const char* message, std::size_t length) {
  std::size_t object_size = LayoutSize(cls.layout);
  void* memory = Allocate(object_size + length + 1);
  if (memory == nullptr) return nullptr;
  Exception* error = Construct(cls.layout, memory);
  error->class_info = &cls;
  char* text = static_cast<char*>(memory) + object_size;
  // Exactly length bytes are copied, so the source needs no terminator; the extra byte reserved
  // above holds it.
  if (message != nullptr) std::memcpy(text, message, length);
  else std::memset(text, 0, length);
  text[length] = '\0';
  error->message_text = text;
  error->message_length = length;
  return error;
}

// Only the pointer is kept, so the arena must outlive its use; the caller passes the returned one
// back to restore it.
ErrorArena* UseErrorArena(ErrorArena* arena) {
  ErrorArena* previous = g_arena;
  g_arena = arena;
  return previous;
}

void SetErrorArenaLimit(std::size_t bytes) { g_arena->limit = bytes < g_arena->size ? bytes : g_arena->size; }
std::size_t ErrorArenaCapacity() { return g_arena->size; }
// Objects made earlier in this arena become invalid, as the next allocation starts over at its
// beginning.
void ResetErrorArena() {
  g_arena->used = 0;
  g_arena->limit = g_arena->size;
}

}  // namespace pointside
