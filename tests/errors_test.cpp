// The error layer: the class tree, the I/O check, signalled kinds, processor
// faults turned into error objects, and the one format operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/format.h"
#include "errors/messages.h"
#include "errors/raise.h"
#include "support/test_support.h"
#include "textio/iocode.h"

namespace pointside {
namespace {

using testing::ExpectRaise;
using testing::Hex8;
using testing::OwnFileName;
using testing::RaiseCatcher;
using testing::Raised;

// Built from the stored length rather than up to the zero byte, so a wrong message_length shows up
// in every comparison that uses this. Where the zero byte matters as well, the tests compare
// std::strlen with the length separately. The error must not be null.
std::string Message(const Exception* error) { return std::string(error->message_text, error->message_length); }

// Something with a code address inside this executable's image.
[[gnu::noinline]] int CodeInsideThisImage(int x) { return x * 3 + 1; }

// ---------------------------------------------------------------------------
// The class tree

struct ClassRow {
  // The class object under test; the two names beside it are the expectation it is held against.
  const ClassInfo* info;
  const char* name;
  const char* parent;  // nullptr for the root
};

// The expected tree, written with names so that it does not depend on the parent pointers it
// checks. A parent's name must itself be a row here, because RowNamed looks it up. A class added
// to classes::kAll needs a row too, or AllListsEachClassOnce fails.
const ClassRow kClassTree[] = {
    {&classes::TObject, "TObject", nullptr},
    {&classes::Exception, "Exception", "TObject"},
    {&classes::EHeapException, "EHeapException", "Exception"},
    {&classes::EOutOfMemory, "EOutOfMemory", "EHeapException"},
    {&classes::EInvalidPointer, "EInvalidPointer", "EHeapException"},
    {&classes::EInOutError, "EInOutError", "Exception"},
    {&classes::EExternal, "EExternal", "Exception"},
    {&classes::EExternalException, "EExternalException", "EExternal"},
    {&classes::EIntError, "EIntError", "EExternal"},
    {&classes::EDivByZero, "EDivByZero", "EIntError"},
    {&classes::ERangeError, "ERangeError", "EIntError"},
    {&classes::EIntOverflow, "EIntOverflow", "EIntError"},
    {&classes::EMathError, "EMathError", "EExternal"},
    {&classes::EInvalidOp, "EInvalidOp", "EMathError"},
    {&classes::EZeroDivide, "EZeroDivide", "EMathError"},
    {&classes::EOverflow, "EOverflow", "EMathError"},
    {&classes::EUnderflow, "EUnderflow", "EMathError"},
    {&classes::EInvalidCast, "EInvalidCast", "Exception"},
    {&classes::EConvertError, "EConvertError", "Exception"},
    {&classes::EAccessViolation, "EAccessViolation", "EExternal"},
    {&classes::EPrivilege, "EPrivilege", "EExternal"},
    {&classes::EStackOverflow, "EStackOverflow", "EExternal"},
    {&classes::EControlC, "EControlC", "EExternal"},
    {&classes::EVariantError, "EVariantError", "Exception"},
    {&classes::EAssertionFailed, "EAssertionFailed", "Exception"},
    {&classes::EAbstractError, "EAbstractError", "Exception"},
    {&classes::EIntfCastError, "EIntfCastError", "Exception"},
    {&classes::ESafecallException, "ESafecallException", "Exception"},
};

// Linear search by text, not by pointer. The result points into kClassTree itself, which lets
// TableSaysInherits compare rows by address. A name without a row gives nullptr, which
// EveryClassHasItsNameAndParent does not check before using the result.
const ClassRow* RowNamed(const char* name) {
  for (const ClassRow& row : kClassTree)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// Whether `ancestor` is `row` itself or one of its ancestors, by the names of
// the table above (not by the pointers under test).
bool TableSaysInherits(const ClassRow& row, const ClassRow& ancestor) {
  // Climbs one parent name at a time until the root, whose parent is nullptr. From EDivByZero it
  // visits EDivByZero, EIntError, EExternal, Exception and TObject, so those five answer true and
  // EMathError answers false. Both arguments have to be rows of kClassTree itself; a copy of a row
  // would not match by address.
  for (const ClassRow* r = &row; r != nullptr; r = r->parent ? RowNamed(r->parent) : nullptr)
    if (r == &ancestor) return true;
  return false;
}

TEST(ClassTree, EveryClassHasItsNameAndParent) {
  for (const ClassRow& row : kClassTree) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.info->name, row.name);
    if (row.parent == nullptr) {
      EXPECT_EQ(row.info->parent, nullptr);
    } else {
      // An assertion that ends the test, since the next two lines read through the parent pointer.
      ASSERT_NE(row.info->parent, nullptr);
      EXPECT_STREQ(row.info->parent->name, row.parent);
      // The name alone would also accept a second class object with the same text; the parent has
      // to be the very object listed in the table.
      EXPECT_EQ(row.info->parent, RowNamed(row.parent)->info);
    }
  }
}

// Compares sorted lists of pointers instead of sets, so the order in kAll is free but a class
// missing from it, listed twice or absent from kClassTree makes the two differ.
TEST(ClassTree, AllListsEachClassOnce) {
  std::vector<const ClassInfo*> expected, listed;
  for (const ClassRow& row : kClassTree) expected.push_back(row.info);
  for (const ClassInfo* info : classes::kAll) listed.push_back(info);
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

// Tries each pair of the 28 rows, 784 in all, so wrong positive answers between siblings are
// caught as well as missing ancestors. A class counts as inheriting from itself.
TEST(ClassTree, InheritsFromItsAncestorsAndItselfOnly) {
  for (const ClassRow& row : kClassTree) {
    // An object consisting of just its class pointer is enough here: both the name and the
    // ancestry are reached through it.
    TObject object{row.info};
    EXPECT_STREQ(object.ClassName(), row.name);
    for (const ClassRow& other : kClassTree) {
      SCOPED_TRACE(std::string(row.name) + " from " + other.name);
      EXPECT_EQ(object.InheritsFrom(*other.info), TableSaysInherits(row, other));
    }
  }
}

// ---------------------------------------------------------------------------
// The I/O check

TEST(IoCheck, NothingPendingDoesNothingHoweverOften) {
  RaiseCatcher catcher;
  // The pending code is not set here, so the test counts on it being 0 on entry. The many calls
  // show that a check with nothing pending leaves no state behind that a later one would trip
  // over.
  for (int i = 0; i < 1000; ++i) IoCheck(Site::kCheckReadProbe);
  EXPECT_EQ(IoErrorCode, 0);
}

// One pending code, the text it must give, and the check that finds it. The site is part of the
// expectation too, since the raised address has to equal its number.
struct PendingIoCase {
  std::int32_t code;
  const char* message;
  Site site;
};

// The first seven codes have a text of their own; the other seven fall back to the number in
// decimal. Codes 103 and 105 lie between codes with their own text, so a range test in place of an
// exact match would fail. INT_MIN is there because its magnitude does not fit in a 32-bit signed
// integer, which breaks a conversion that simply negates.
const PendingIoCase kPendingIoCases[] = {
    {2, "File not found", Site::kCheckOpenProbe},
    {3, "Invalid filename", Site::kCheckOpenSegment},
    {4, "Too many open files", Site::kCheckCreateResult},
    {5, "File access denied", Site::kCheckCreateResult},
    {100, "Read beyond end of file", Site::kCheckReadProbe},
    {101, "Disk full", Site::kCheckWriteResult},
    {106, "Invalid numeric input", Site::kCheckReadSegment},
    {32, "I/O error 32", Site::kCheckCreateResult},
    {103, "I/O error 103", Site::kCheckCloseProbe},
    {105, "I/O error 105", Site::kCheckCreateResult},
    {112, "I/O error 112", Site::kCheckCloseResult},
    {1450, "I/O error 1450", Site::kCheckWriteResult},
    {-5, "I/O error -5", Site::kCheckCloseSegment},
    {INT_MIN, "I/O error -2147483648", Site::kCheckReport},
};

TEST(IoCheck, PendingCodeRaisesInOutErrorAtTheCheckAndClearsTheCode) {
  for (const PendingIoCase& c : kPendingIoCases) {
    SCOPED_TRACE(c.code);
    // Made anew for each row, so that each raise starts with freshly installed hooks and nothing
    // carries over from the row before.
    RaiseCatcher catcher;
    IoErrorCode = c.code;
    Raised raised = ExpectRaise([&] { IoCheck(c.site); });
    ASSERT_NE(raised.error, nullptr);
    EXPECT_EQ(raised.error->class_info, &classes::EInOutError);
    EXPECT_EQ(Message(raised.error), c.message);
    // Equal only if the text ends in a zero byte right after its counted characters and holds none
    // before that, so it can be used both as a C string and by length.
    EXPECT_EQ(std::strlen(raised.error->message_text), raised.error->message_length);
    // The cast depends on the class compared above: io_code belongs to the I/O error's object, not
    // to Exception. It keeps the number even where the text does not show it, as with 2 and "File
    // not found".
    EXPECT_EQ(static_cast<EInOutErrorObject*>(raised.error)->io_code, c.code);
    EXPECT_EQ(raised.address.value, static_cast<std::uintptr_t>(c.site));
    // The address of a check is the number of its Site, not a place in the running image, and the
    // flag keeps the two apart.
    EXPECT_FALSE(raised.address.is_code_address);
    // The check must take the code with it when it raises; left pending, the same failure would be
    // raised again by the next check.
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// ---------------------------------------------------------------------------
// Signalled kinds

struct KindCase {
  // The number handed to SignalRuntimeError, which also indexes RuntimeErrorNumbers.
  int kind;
  const ClassInfo* cls;
  const char* message;
  // The entry expected in RuntimeErrorNumbers, or -1 to leave the kind out of that comparison.
  int runtime_number;
};

// Starts at 3 because kinds 1 and 2 raise preallocated objects and have tests of their own. Kinds
// 15 to 20 share one class and differ in text and number, so the class alone does not identify a
// kind. Nor does the number: 3 and 7 both have 200.
const KindCase kKindCases[] = {
    {3, &classes::EDivByZero, "Division by zero", 200},
    {4, &classes::ERangeError, "Range check error", 201},
    {5, &classes::EIntOverflow, "Integer overflow", 215},
    {6, &classes::EInvalidOp, "Invalid floating point operation", 207},
    {7, &classes::EZeroDivide, "Floating point division by zero", 200},
    {8, &classes::EOverflow, "Floating point overflow", 205},
    {9, &classes::EUnderflow, "Floating point underflow", 206},
    {10, &classes::EInvalidCast, "Invalid class typecast", 219},
    {11, &classes::EAccessViolation, "Access violation", 216},
    {12, &classes::EPrivilege, "Privileged instruction", 218},
    {13, &classes::EControlC, "Control-C hit", 217},
    {14, &classes::EStackOverflow, "Stack overflow", 202},
    {15, &classes::EVariantError, "Invalid variant type conversion", 220},
    {16, &classes::EVariantError, "Invalid variant operation", 221},
    {17, &classes::EVariantError, "Variant method calls not supported", 222},
    {18, &classes::EVariantError, "Error creating variant or safe array", 223},
    {19, &classes::EVariantError, "Invalid argument", 224},
    {20, &classes::EVariantError, "Variant or safe array index out of bounds", 225},
    {21, &classes::EAssertionFailed, "Assertion failed", 227},
    // Signalled, not made from a fault: the text stays as it is.
    {22, &classes::EExternalException, "External exception %x", -1},
    {23, &classes::EIntfCastError, "Interface not supported", 228},
    {24, &classes::ESafecallException, "Exception in safecall method", 229},
};

// Signalling takes the class and text straight from the kind's row. Kind 22 shows that no
// formatting happens on this path: its "%x" comes out literally, while the same kind made from a
// fault has the code filled in, as kFaultCases expects.
TEST(SignalledKind, GivesItsRowsClassAndTextUnformatted) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.kind);
    RaiseCatcher catcher;
    Raised raised = ExpectRaise([&] { SignalRuntimeError(c.kind, ErrorAddress::At(Site::kComputeSide2)); });
    ASSERT_NE(raised.error, nullptr);
    EXPECT_EQ(raised.error->class_info, c.cls);
    EXPECT_EQ(Message(raised.error), c.message);
    EXPECT_EQ(raised.address.value, static_cast<std::uintptr_t>(Site::kComputeSide2));
    EXPECT_FALSE(raised.address.is_code_address);
  }
}

TEST(SignalledKind, RuntimeErrorNumbersWithoutHooks) {
  // Kinds 1 and 2 have no row in kKindCases, so their numbers are checked directly.
  EXPECT_EQ(RuntimeErrorNumbers[1], 203);
  EXPECT_EQ(RuntimeErrorNumbers[2], 204);
  for (const KindCase& c : kKindCases) {
    // Skips kind 22, whose row holds -1. The number for faults of that kind is checked through
    // FaultRuntimeErrorNumber instead.
    if (c.runtime_number < 0) continue;
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(RuntimeErrorNumbers[c.kind], c.runtime_number);
  }
}

// With memory gone there may be no room for a new error, so one object made in advance serves each
// time. Both raises happen under one catcher, because removing the hooks gives the object up.
TEST(SignalledKind, OutOfMemoryTwiceRaisesTheSamePreallocatedObject) {
  RaiseCatcher catcher;
  Raised first = ExpectRaise([] { SignalRuntimeError(1, ErrorAddress::At(Site::kReadP1x)); });
  Raised second = ExpectRaise([] { SignalRuntimeError(1, ErrorAddress::At(Site::kReadAy)); });
  ASSERT_NE(first.error, nullptr);
  EXPECT_EQ(first.error, second.error);
  EXPECT_EQ(first.error, OutOfMemoryError);
  EXPECT_EQ(first.error->class_info, &classes::EOutOfMemory);
  EXPECT_EQ(Message(first.error), "Out of memory");
  // One object is raised from two places, so the address has to travel with the raise and not in
  // the object; otherwise the second signal would overwrite what the first reported.
  EXPECT_EQ(first.address.value, static_cast<std::uintptr_t>(Site::kReadP1x));
  EXPECT_EQ(second.address.value, static_cast<std::uintptr_t>(Site::kReadAy));
  // The object is shared for as long as the hooks are installed. A handler that freed it after the
  // first raise would leave the second with a dangling pointer.
  EXPECT_FALSE(OutOfMemoryError->allow_free);
}

// The same arrangement for kind 2: the raise hands out the object InvalidPointerError points to
// instead of making a new one.
TEST(SignalledKind, InvalidPointerRaisesThePreallocatedObject) {
  RaiseCatcher catcher;
  Raised raised = ExpectRaise([] { SignalRuntimeError(2, ErrorAddress::At(Site::kReadBx)); });
  ASSERT_NE(raised.error, nullptr);
  EXPECT_EQ(raised.error, InvalidPointerError);
  EXPECT_EQ(raised.error->class_info, &classes::EInvalidPointer);
  EXPECT_EQ(Message(raised.error), "Invalid pointer operation");
}

TEST(ErrorHooks, InstalledThenRemoved) {
  // Copies of the two pointers that outlive the block. The globals are nullptr once the hooks are
  // gone, so without the copies the objects could not be looked at afterwards.
  EHeapExceptionObject* out_of_memory = nullptr;
  EHeapExceptionObject* invalid_pointer = nullptr;
  {
    // The inner block sets the lifetime: construction installs the hooks, and leaving the block
    // removes them before the checks below.
    RaiseCatcher catcher;  // installs them
    out_of_memory = OutOfMemoryError;
    invalid_pointer = InvalidPointerError;
    EXPECT_NE(ErrorKindHook, nullptr);
    EXPECT_NE(UnhandledErrorHook, nullptr);
    EXPECT_NE(FaultObjectHook, nullptr);
    ASSERT_NE(OutOfMemoryError, nullptr);
    ASSERT_NE(InvalidPointerError, nullptr);
    EXPECT_FALSE(out_of_memory->allow_free);
    EXPECT_FALSE(invalid_pointer->allow_free);
  }
  // Releasing the two preallocated errors lets them be freed.
  EXPECT_TRUE(out_of_memory->allow_free);
  // Reading the flag here relies on the removal merely marking the two objects as free to release,
  // not destroying them itself.
  EXPECT_TRUE(invalid_pointer->allow_free);
  // Removal has to clear all five globals; one left behind would keep sending errors to a layer
  // that is no longer installed.
  EXPECT_EQ(ErrorKindHook, nullptr);
  EXPECT_EQ(UnhandledErrorHook, nullptr);
  EXPECT_EQ(FaultObjectHook, nullptr);
  EXPECT_EQ(OutOfMemoryError, nullptr);
  EXPECT_EQ(InvalidPointerError, nullptr);
}

// An exhausted arena while an error or its message is being made: the
// preallocated out-of-memory error is raised instead, at the same address.
TEST(ExhaustedArena, RaisesOutOfMemoryInsteadOfTheErrorBeingMade) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and each
    // spells out its own values.
    void (*provoke)();
    // Held as a number because the rows mix both sorts of address: sites for the checks and the
    // signal, code addresses for the faults.
    std::uintptr_t address;
  };
  // One row for each way an error gets made: a fixed I/O text, a formatted I/O text, a signalled
  // kind, a fault with a fixed text and a fault with a formatted one. Each has its own route to
  // the arena and so its own place where the allocation can fail.
  const Case cases[] = {
      {"table I/O text",
       [] {
         IoErrorCode = 2;
         IoCheck(Site::kCheckOpenProbe);
       },
       static_cast<std::uintptr_t>(Site::kCheckOpenProbe)},
      {"formatted I/O text",
       [] {
         IoErrorCode = 32;
         IoCheck(Site::kCheckCreateResult);
       },
       static_cast<std::uintptr_t>(Site::kCheckCreateResult)},
      {"signalled kind", [] { SignalRuntimeError(8, ErrorAddress::At(Site::kStoreSide1)); },
       static_cast<std::uintptr_t>(Site::kStoreSide1)},
      {"fault",
       [] {
         MakeFaultError(FaultRecord{kStatusFloatOverflow, ErrorAddress::Code(0x5000), 0, {0, 0}});
       },
       0x5000},
      {"formatted fault",
       [] {
         MakeFaultError(FaultRecord{kStatusAccessViolation, ErrorAddress::Code(0x6000), 2, {1, 0}});
       },
       0x6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaiseCatcher catcher;
    // Comes after the catcher, so the preallocated errors are already in place when the arena is
    // closed to new objects.
    SetErrorArenaLimit(0);
    Raised raised = ExpectRaise(c.provoke);
    // Without this, a null OutOfMemoryError and a null raised error would compare equal on the
    // next line and pass.
    ASSERT_NE(OutOfMemoryError, nullptr);
    EXPECT_EQ(raised.error, OutOfMemoryError);
    EXPECT_EQ(raised.address.value, c.address);
    // The first two rows leave a code pending. It must be cleared even though the I/O error itself
    // could not be made, or the next check would raise again.
    EXPECT_EQ(IoErrorCode, 0);
  }
}

// The arena's last byte is usable: an error object with its message that
// needs exactly the room left is made, whether the room ends at the arena's
// size or at a limit below it; one byte less and it is refused.
TEST(ExhaustedArena, AnErrorThatFillsTheArenaExactlyIsMade) {
  const std::string text = "File not found";
  // The object, its 14 characters and their zero byte, so sizeof(EInOutErrorObject) + 15. Object
  // and message share one allocation, with the text directly behind the object.
  const std::size_t exact = sizeof(EInOutErrorObject) + text.size() + 1;
  // Aligned so that the object can start at the first byte. Padding in front of it would make the
  // exact size too small.
  alignas(16) unsigned char memory[512];
  // Keeps the buffer clearly larger than the object, so that in the two limit rows it is the limit
  // that stops the allocation and not the end of the arena.
  ASSERT_LE(exact + 16, sizeof memory);
  struct Case {
    const char* what;
    std::size_t size, limit;
    bool made;
  };
  // The first pair ends the room at the arena's size, the second at a limit inside a larger arena.
  // Within each pair a single byte decides, which catches a comparison that is off by one in
  // either direction.
  const Case cases[] = {
      {"size exactly the object", exact, exact, true},
      {"size one byte short", exact - 1, exact - 1, false},
      {"limit exactly the object", sizeof memory, exact, true},
      {"limit one byte short", sizeof memory, exact - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An arena as every caller makes one, all of it free.
    ErrorArena arena = ArenaOn(memory, c.size);
    // Set after ArenaOn has prepared the arena, replacing whatever limit it chose.
    arena.limit = c.limit;
    // The call returns the arena that was in use, which has to be kept so that it can be put back.
    ErrorArena* previous = UseErrorArena(&arena);
    Exception* error = NewErrorObject(classes::EInOutError, text.c_str(), text.size());
    // Restored before anything is checked. A failed assertion or the continue below would
    // otherwise leave the error layer using an arena that goes out of scope with this iteration.
    UseErrorArena(previous);
    if (!c.made) {
      // NewErrorObject reports lack of room by returning null and raises nothing itself, which is
      // why this test needs no catcher.
      EXPECT_EQ(error, nullptr);
      continue;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(static_cast<void*>(error), static_cast<void*>(memory));
    EXPECT_EQ(Message(error), text);
    // The exact sum, with no rounding up after the message; rounding would refuse the rows that
    // must just fit.
    EXPECT_EQ(arena.used, exact);
  }
}

// ---------------------------------------------------------------------------
// Faults

struct FaultCase {
  std::uint32_t code;
  int kind;
  const ClassInfo* cls;
  const char* message;
  // What FaultRuntimeErrorNumber gives for the code. Here the external exceptions have 255, where
  // the table of signalled kinds leaves them out.
  int runtime_number;
};

// Several codes may lead to one kind: three give kind 6, and two give kind 9. The last four match
// no specific kind and fall to 22, whose text shows the code in capitals without leading zeros, so
// 0x0EEDFADE becomes "EEDFADE". 0xFFFFFFFF guards against printing the code as a negative number.
const FaultCase kFaultCases[] = {
    // Address 0x10 lies in no image: the short form.
    {0xC0000005, 11, &classes::EAccessViolation, "Access violation at address 00000010. Read of address 00000000", 216},
    {0xC000008C, 4, &classes::ERangeError, "Range check error", 201},
    {0xC000008D, 9, &classes::EUnderflow, "Floating point underflow", 206},
    {0xC000008E, 7, &classes::EZeroDivide, "Floating point division by zero", 200},
    {0xC000008F, 6, &classes::EInvalidOp, "Invalid floating point operation", 207},
    {0xC0000090, 6, &classes::EInvalidOp, "Invalid floating point operation", 207},
    {0xC0000091, 8, &classes::EOverflow, "Floating point overflow", 205},
    {0xC0000092, 6, &classes::EInvalidOp, "Invalid floating point operation", 207},
    {0xC0000093, 9, &classes::EUnderflow, "Floating point underflow", 206},
    {0xC0000094, 3, &classes::EDivByZero, "Division by zero", 200},
    {0xC0000095, 5, &classes::EIntOverflow, "Integer overflow", 215},
    {0xC0000096, 12, &classes::EPrivilege, "Privileged instruction", 218},
    {0xC00000FD, 14, &classes::EStackOverflow, "Stack overflow", 202},
    {0xC000013A, 13, &classes::EControlC, "Control-C hit", 217},
    {0xC000001D, 22, &classes::EExternalException, "External exception C000001D", 255},
    {0x0EEDFADE, 22, &classes::EExternalException, "External exception EEDFADE", 255},
    {0x00000000, 22, &classes::EExternalException, "External exception 0", 255},
    {0xFFFFFFFF, 22, &classes::EExternalException, "External exception FFFFFFFF", 255},
};

TEST(FaultError, EveryFaultCodeGivesItsKindClassMessageAndNumber) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(Hex8(c.code));
    // These two mappings are plain functions of the code and are called before the catcher exists,
    // so they must not depend on its hooks.
    EXPECT_EQ(MapFaultCode(c.code), c.kind);
    EXPECT_EQ(FaultRuntimeErrorNumber(c.code), c.runtime_number);
    RaiseCatcher catcher;
    // Two parameters, both zero. They show in the text of the access violation alone, as a read of
    // address 00000000; the other rows must ignore them.
    const FaultRecord fault{c.code, ErrorAddress::Code(0x10), 2, {0, 0}};
    Exception* error = MakeFaultError(fault);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->class_info, c.cls);
    EXPECT_EQ(Message(error), c.message);
    EXPECT_EQ(std::strlen(error->message_text), error->message_length);
    // Ends the test if it fails, because the cast below is valid just for objects of the EExternal
    // branch, the ones that carry a fault record.
    ASSERT_TRUE(error->InheritsFrom(classes::EExternal));
    const FaultRecord& kept = static_cast<EExternalObject*>(error)->fault_record;
    EXPECT_EQ(kept.code, c.code);
    EXPECT_EQ(kept.address.value, 0x10u);
    EXPECT_TRUE(kept.address.is_code_address);
  }
}

// The message has two forms, chosen by whether the faulting address lies in a loaded image: with
// the module's file name if it does, without it if not. The verb comes from the first parameter
// and the target address from the second.
TEST(FaultError, AccessViolationMessageForms) {
  // An address certain to lie in this executable. It can differ from run to run, so the expected
  // messages are put together at run time with Hex8.
  const std::uintptr_t inside = reinterpret_cast<std::uintptr_t>(&CodeInsideThisImage);
  const std::string module = OwnFileName();
  struct Case {
    std::uintptr_t address;
    std::uintptr_t access;
    std::uintptr_t target;
    std::string message;
  };
  const Case cases[] = {
      {inside, 0, 0,
       "Access violation at address " + Hex8(inside) + " in module '" + module + "'. Read of address 00000000"},
      {inside, 1, 0,
       "Access violation at address " + Hex8(inside) + " in module '" + module + "'. Write of address 00000000"},
      {inside, 1, 0xDEADBEEF,
       "Access violation at address " + Hex8(inside) + " in module '" + module + "'. Write of address DEADBEEF"},
      {0x10, 0, 0, "Access violation at address 00000010. Read of address 00000000"},
      {0x10, 1, 0x1000, "Access violation at address 00000010. Write of address 00001000"},
      // Any access type other than 0 is a write.
      {0x10, 8, 0x7FFF12345678, "Access violation at address 00000010. Write of address 7FFF12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RaiseCatcher catcher;
    const FaultRecord fault{kStatusAccessViolation, ErrorAddress::Code(c.address), 2, {c.access, c.target}};
    Exception* error = MakeFaultError(fault);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->class_info, &classes::EAccessViolation);
    EXPECT_EQ(Message(error), c.message);
    const FaultRecord& kept = static_cast<EExternalObject*>(error)->fault_record;
    EXPECT_EQ(kept.code, kStatusAccessViolation);
    EXPECT_EQ(kept.address.value, c.address);
    EXPECT_EQ(kept.parameter_count, 2u);
    // The record keeps the access type as it came: the last row still holds 8, although its
    // message just says "Write".
    EXPECT_EQ(kept.parameters[0], c.access);
    EXPECT_EQ(kept.parameters[1], c.target);
  }
  EXPECT_EQ(CodeInsideThisImage(1), 4);
}

// ---------------------------------------------------------------------------
// The format operation

struct FormatCase {
  const char* format;
  // At most five, the number that Format can pass on.
  std::vector<FormatArg> args;
  std::string expected;
};

// Runs FormatInto on a buffer with eight extra bytes behind the stated room and returns the text
// up to the zero byte. Because the guard check sits here, each case that goes through this helper
// is also a test against overrunning the room. The room must be at least 1 for a zero byte to be
// found.
std::string Format(const char* format, const std::vector<FormatArg>& args, FormatFailure& failure,
                   std::size_t room = 256) {
  std::string buffer(room + 8, 'Z');
  std::size_t length = 0;
  // FormatInto takes its arguments as a list; the cases hold at most five.
  switch (args.size()) {
    // A braced list has its length fixed in the source, so each argument count needs its own call.
    case 0: length = FormatInto(buffer.data(), room, format, {}, failure); break;
    case 1: length = FormatInto(buffer.data(), room, format, {args[0]}, failure); break;
    case 2: length = FormatInto(buffer.data(), room, format, {args[0], args[1]}, failure); break;
    case 3: length = FormatInto(buffer.data(), room, format, {args[0], args[1], args[2]}, failure); break;
    case 4: length = FormatInto(buffer.data(), room, format, {args[0], args[1], args[2], args[3]}, failure); break;
    // Serves five arguments. A sixth would be dropped without notice, so a longer case needs a new
    // branch.
    default:
      length = FormatInto(buffer.data(), room, format, {args[0], args[1], args[2], args[3], args[4]}, failure);
      break;
  }
  // If no zero byte was written, the whole buffer comes back with its trailing Z characters, and
  // the caller's comparison fails.
  std::string text = buffer.substr(0, buffer.find('\0'));  // up to the terminating zero
  EXPECT_EQ(buffer.substr(room), std::string(8, 'Z')) << "wrote past its room";
  // FormatInto returns the length of the full text, which equals what is in the buffer only if
  // nothing was cut and no conversion failed.
  if (failure.kind == FormatFailure::Kind::kNone && room > length) {
    EXPECT_EQ(text.size(), length);
  }
  return text;
}

TEST(FormatInto, EachConversion) {
  // %x gives capitals without padding, while %p pads to eight digits and grows beyond that for
  // larger values. In the long mixed case the arguments are used up from left to right: S, -12,
  // 1D, 00000020; "%%" takes none and leaves a single percent sign.
  const FormatCase cases[] = {
      {"plain text", {}, "plain text"},
      {"", {}, ""},
      {"%s", {FormatArg::Text("whole text, copied")}, "whole text, copied"},
      {"[%s]", {FormatArg::Text("")}, "[]"},
      {"%d", {FormatArg::Integer(0)}, "0"},
      {"%d", {FormatArg::Integer(1450)}, "1450"},
      {"%d", {FormatArg::Integer(-5)}, "-5"},
      {"%d", {FormatArg::Integer(INT_MAX)}, "2147483647"},
      {"%d", {FormatArg::Integer(INT_MIN)}, "-2147483648"},
      {"%x", {FormatArg::Integer(0)}, "0"},
      {"%x", {FormatArg::Integer(0xFF)}, "FF"},
      {"%x", {FormatArg::Integer(0xC000001D)}, "C000001D"},
      {"%x", {FormatArg::Integer(0xFFFFFFFF)}, "FFFFFFFF"},
      {"%x", {FormatArg::Integer(0x00ABCDEF)}, "ABCDEF"},
      {"%p", {FormatArg::Pointer(4096)}, "00001000"},
      {"%p", {FormatArg::Pointer(0)}, "00000000"},
      {"%p", {FormatArg::Pointer(0xDEADBEEF)}, "DEADBEEF"},
      {"%p", {FormatArg::Pointer(0xABCDEF)}, "00ABCDEF"},
      {"%p", {FormatArg::Pointer(0x55AB0000F00D)}, "55AB0000F00D"},
      {"100%%", {}, "100%"},
      {"%%%d%%", {FormatArg::Integer(7)}, "%7%"},
      {"a%sb%dc%xd%pe%%f",
       {FormatArg::Text("S"), FormatArg::Integer(-12), FormatArg::Integer(0x1D), FormatArg::Pointer(0x20)},
       "aSb-12c1Dd00000020e%f"},
      {"I/O error %d", {FormatArg::Integer(32)}, "I/O error 32"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    FormatFailure failure;
    EXPECT_EQ(Format(c.format, c.args, failure), c.expected);
    EXPECT_EQ(failure.kind, FormatFailure::Kind::kNone);
  }
}

TEST(FormatInto, CutsAtItsRoomAndReturnsTheFullLength) {
  struct Case {
    std::size_t room;
    std::string expected;
  };
  // The full text has 32 characters and the zero byte takes one place of the room, so room 33 is
  // the smallest that holds it all. Room 32 loses the final dot, room 26 leaves 25 characters and
  // so cuts inside the address, and room 1 holds the zero byte alone.
  const Case cases[] = {
      {64, "Exception EOverflow at 00001000."},
      {33, "Exception EOverflow at 00001000."},  // exactly fits with its zero
                                                 // byte
      {32, "Exception EOverflow at 00001000"},
      {26, "Exception EOverflow at 00"},
      {11, "Exception "},
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    FormatFailure failure;
    std::string buffer(c.room + 8, 'Z');
    std::size_t length = FormatInto(buffer.data(), c.room, "Exception %s at %p.",
                                    {FormatArg::Text("EOverflow"), FormatArg::Pointer(4096)}, failure);
    // The length of the whole text at each room, so a caller can tell that it was cut: a result of
    // at least the room means something is missing.
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(failure.kind, FormatFailure::Kind::kNone);
    // One byte more than the text is compared, which proves that the zero byte directly follows
    // the cut.
    EXPECT_EQ(buffer.substr(0, c.expected.size() + 1), c.expected + std::string(1, '\0'));
    EXPECT_EQ(buffer.substr(c.room), std::string(8, 'Z'));
  }
  // No room at all: nothing is written, not even the zero byte.
  FormatFailure failure;
  char untouched[4] = {'Z', 'Z', 'Z', 'Z'};
  // The result is still 2, for "12", although nothing could be written.
  EXPECT_EQ(FormatInto(untouched, 0, "%d", {FormatArg::Integer(12)}, failure), 2u);
  EXPECT_EQ(std::string(untouched, 4), "ZZZZ");
}

TEST(FormatInto, MismatchedOrMissingArgumentIsDescribed) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    FormatFailure::Kind kind;
    // The conversion that failed, not the first in the format. In "ok %s then %d" the text
    // satisfies %s, and the pointer then meets %d, so "%d" is reported.
    const char* conversion;
  };
  const Case cases[] = {
      {"%d", {FormatArg::Text("x")}, FormatFailure::Kind::kInvalid, "%d"},
      {"%x", {FormatArg::Pointer(1)}, FormatFailure::Kind::kInvalid, "%x"},
      {"%s", {FormatArg::Integer(1)}, FormatFailure::Kind::kInvalid, "%s"},
      {"%p", {FormatArg::Integer(1)}, FormatFailure::Kind::kInvalid, "%p"},
      {"ok %s then %d", {FormatArg::Text("a"), FormatArg::Pointer(2)}, FormatFailure::Kind::kInvalid, "%d"},
      {"%q", {FormatArg::Integer(1)}, FormatFailure::Kind::kInvalid, "%q"},
      {"%s", {}, FormatFailure::Kind::kNoArgument, "%s"},
      {"%d and %p", {FormatArg::Integer(3)}, FormatFailure::Kind::kNoArgument, "%p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    FormatFailure failure;
    // The returned text is ignored since it is not specified for a failure, but the guard bytes
    // are still checked inside Format.
    Format(c.format, c.args, failure);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_STREQ(failure.conversion, c.conversion);
  }
}

// With a matching format the new object is returned to the caller and not raised, so no
// ExpectRaise is needed here.
TEST(NewFormattedError, MakesTheFormattedMessage) {
  RaiseCatcher catcher;
  Exception* error = NewFormattedError(classes::EExternalException, "External exception %x",
                                       {FormatArg::Integer(0xC000001D)}, ErrorAddress::At(Site::kNone));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->class_info, &classes::EExternalException);
  EXPECT_EQ(Message(error), "External exception C000001D");
  EXPECT_EQ(std::strlen(error->message_text), error->message_length);
}

TEST(NewFormattedError, BadFormatRaisesConvertError) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* message;
  };
  // The first two rows have an argument of the wrong type, the last two run out of arguments. In
  // the third, "a" fills the first %s, so it is the second one that the message names.
  const Case cases[] = {
      {"I/O error %d", {FormatArg::Text("x")}, "Format '%d' invalid or incompatible with argument"},
      {"at %p", {FormatArg::Integer(3)}, "Format '%p' invalid or incompatible with argument"},
      {"%s (%s, line %d)", {FormatArg::Text("a")}, "No argument for format '%s'"},
      {"no %d", {}, "No argument for format '%d'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    RaiseCatcher catcher;
    Raised raised = ExpectRaise([&] {
      // The rows hold no argument or one, so two branches are enough; a row with more would have
      // just its first passed on.
      switch (c.args.size()) {
        case 0: NewFormattedError(classes::EInOutError, c.format, {}, ErrorAddress::At(Site::kNone)); break;
        default: NewFormattedError(classes::EInOutError, c.format, {c.args[0]}, ErrorAddress::At(Site::kNone)); break;
      }
    });
    ASSERT_NE(raised.error, nullptr);
    // The error about the format replaces the one asked for: the call wanted an EInOutError, and
    // the caller gets an EConvertError by a raise instead of a returned object.
    EXPECT_EQ(raised.error->class_info, &classes::EConvertError);
    EXPECT_EQ(Message(raised.error), c.message);
  }
}

}  // namespace
}  // namespace pointside
