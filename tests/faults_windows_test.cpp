// The records of the Windows exception dispatch as the outermost handler
// reads them: processor faults, faults the program raises itself, and raised
// error objects.
#include "errors/faults_windows.h"

#include <gtest/gtest.h>

#include "errors/raise.h"
#include "errors/report.h"
#include "support/test_support.h"

namespace pointside {
namespace {

EXCEPTION_RECORD Record(DWORD code, std::uintptr_t address, std::initializer_list<ULONG_PTR> parameters) {
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr)
  for (ULONG_PTR p : parameters) record.ExceptionInformation[record.NumberParameters++] = p;
  return record;
}

TEST(FaultRecordFromException, ProcessorFaultKeepsCodeAddressAndParameters) {
  struct Case {
    const char* what;
    EXCEPTION_RECORD record;
    std::uint32_t parameter_count;
    std::uintptr_t parameters[2];
  };
  const Case cases[] = {
      {"read access violation", Record(STATUS_ACCESS_VIOLATION, 0x140001234, {0, 0}), 2, {0, 0}},
      {"write access violation", Record(STATUS_ACCESS_VIOLATION, 0x140001234, {1, 0xDEAD0}), 2, {1, 0xDEAD0}},
      // Execution prevented: 8, which the message shows as a write.
      {"execute access violation", Record(STATUS_ACCESS_VIOLATION, 0x140001234, {8, 0x10}), 2, {8, 0x10}},
      {"x87 overflow", Record(STATUS_FLOAT_OVERFLOW, 0x140001234, {}), 0, {0, 0}},
      {"stack overflow", Record(STATUS_STACK_OVERFLOW, 0x140001234, {1, 0x21EF8}), 2, {1, 0x21EF8}},
      {"illegal instruction", Record(STATUS_ILLEGAL_INSTRUCTION, 0x140001234, {}), 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FaultRecord fault = FaultRecordFromException(c.record);
    EXPECT_EQ(fault.code, c.record.ExceptionCode);
    EXPECT_TRUE(fault.address.is_code_address);
    EXPECT_EQ(fault.address.value, 0x140001234u);
    EXPECT_EQ(fault.parameter_count, c.parameter_count);
    EXPECT_EQ(fault.parameters[0], c.parameters[0]);
    EXPECT_EQ(fault.parameters[1], c.parameters[1]);
  }
}

// What the outermost handler makes of the records: the error of the fault.
TEST(FaultRecordFromException, EachFaultBecomesItsError) {
  struct Case {
    DWORD code;
    std::initializer_list<ULONG_PTR> parameters;
    const char* class_name;
    const char* message;
  };
  const Case cases[] = {
      {STATUS_INTEGER_DIVIDE_BY_ZERO, {}, "EDivByZero", "Division by zero"},
      {STATUS_FLOAT_INVALID_OPERATION, {}, "EInvalidOp", "Invalid floating point operation"},
      {STATUS_FLOAT_DENORMAL_OPERAND, {}, "EUnderflow", "Floating point underflow"},
      {STATUS_PRIVILEGED_INSTRUCTION, {}, "EPrivilege", "Privileged instruction"},
      {STATUS_STACK_OVERFLOW, {1, 0x21EF8}, "EStackOverflow", "Stack overflow"},
      {STATUS_ILLEGAL_INSTRUCTION, {}, "EExternalException", "External exception C000001D"},
      {STATUS_ACCESS_VIOLATION,
       {1, 0xAB0},
       "EAccessViolation",
       "Access violation at address 00000010. Write of address 00000AB0"},
  };
  testing::RaiseCatcher catcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    const Exception* error = MakeFaultError(FaultRecordFromException(Record(c.code, 0x10, c.parameters)));
    EXPECT_STREQ(error->ClassName(), c.class_name);
    EXPECT_STREQ(error->message_text, c.message);
  }
}

// A condition found by a check travels with its failing point, not with the
// address of the raise.
TEST(FaultRecordFromException, OwnFaultCarriesItsFailingPoint) {
  const EXCEPTION_RECORD record = Record(STATUS_FLOAT_OVERFLOW, 0x7FFF1234, {kRaisedErrorCode, 0x00020021, 0, 0, 0, 0});
  const FaultRecord fault = FaultRecordFromException(record);
  EXPECT_EQ(fault.code, STATUS_FLOAT_OVERFLOW);
  EXPECT_FALSE(fault.address.is_code_address);
  EXPECT_EQ(fault.address.value, 0x00020021u);
  EXPECT_EQ(fault.parameter_count, 0u);
}

TEST(RaisedErrorFromException, TheObjectAndItsFailingPoint) {
  testing::RaiseCatcher catcher;
  Exception* error = NewErrorObject(classes::EInOutError, "File not found", 14);
  const auto object = reinterpret_cast<ULONG_PTR>(error);
  RaisedError raised{};
  ASSERT_TRUE(
      RaisedErrorFromException(Record(kRaisedErrorCode, 0x7FFF1234, {0x00010003, object, 1, 2, 3, 4, 5}), &raised));
  EXPECT_EQ(raised.error, error);
  EXPECT_FALSE(raised.address.is_code_address);
  EXPECT_EQ(raised.address.value, 0x00010003u);

  // Another code, or the code with other parameters, is no raised error.
  EXPECT_FALSE(
      RaisedErrorFromException(Record(STATUS_ACCESS_VIOLATION, 0, {0x00010003, object, 1, 2, 3, 4, 5}), &raised));
  EXPECT_FALSE(RaisedErrorFromException(Record(kRaisedErrorCode, 0, {0x00010003, object}), &raised));
}

// A code address outside every module is printed less the usual image start
// and cut to eight digits, except 0, which stays 00000000 instead of
// wrapping to FFFFF000; one inside the executable as its offset.
TEST(PrintedAddress, CodeAddressOutsideEveryModuleAndZero) {
  const auto start = reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr));
  const auto inside = reinterpret_cast<std::uintptr_t>(&Record);
  struct Case {
    const char* what;
    ErrorAddress address;
    std::uintptr_t printed;
  };
  const Case cases[] = {
      {"zero", ErrorAddress::Code(0), 0},
      {"in the first page", ErrorAddress::Code(0x10), 0xFFFFF010},
      {"in the executable", ErrorAddress::Code(inside), inside - start},
      {"a failing point", ErrorAddress::At(Site::kCheckOpenProbe), 0x00010003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintedAddress(c.address), c.printed);
  }
  // The report of a fault at address 0.
  testing::RaiseCatcher catcher;
  const FaultRecord fault = FaultRecordFromException(Record(STATUS_ACCESS_VIOLATION, 0, {0, 0}));
  const Exception* error = MakeFaultError(fault);
  char report[1024];
  FormatErrorReport(*error, fault.address, "pointside.exe", report, sizeof report);
  EXPECT_STREQ(report,
               "Exception EAccessViolation in module pointside.exe at 00000000.\r\n"
               "Access violation at address 00000000. Read of address 00000000.\r\n");
}

}  // namespace
}  // namespace pointside
