// Real processor faults in a build of the program, and the fault records made
// from the signals that stand for them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>

#include "errors/address.h"
#include "errors/classes.h"
#include "errors/faults.h"
#include "errors/raise.h"
#include "support/test_support.h"

namespace pointside {
namespace {

using testing::RaiseCatcher;
using testing::RunResult;

// What the probe writes on standard error for each fault, with the offset
// (first line) and, for access violations, the raw fault address left open.
struct ProbeCase {
  const char* argument;
  const char* class_name;
  const char* message;  // a regular expression, "%ADDRESS%" standing for the raw address
};

const ProbeCase kProbeCases[] = {
    {"read-null", "EAccessViolation",
     "Access violation at address %ADDRESS% in module 'fault_probe'\\. Read of address 00000000\\."},
    {"write-null", "EAccessViolation",
     "Access violation at address %ADDRESS% in module 'fault_probe'\\. Write of address 00000000\\."},
    {"integer-divide", "EDivByZero", "Division by zero\\."},
    {"illegal", "EExternalException", "External exception C000001D\\."},
    {"privileged", "EPrivilege", "Privileged instruction\\."},
    {"stack-overflow", "EStackOverflow", "Stack overflow\\."},
    {"x87-overflow", "EOverflow", "Floating point overflow\\."},
};

TEST(ProbeFault, ReportsItsClassAndMessageAndExitsWithOne) {
  testing::ScratchDir dir;
  for (const ProbeCase& c : kProbeCases) {
    SCOPED_TRACE(c.argument);
    RunResult r = testing::RunIn(dir.path(), POINTSIDE_FAULT_PROBE, false, false, c.argument);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    std::string message = std::regex_replace(std::string(c.message), std::regex("%ADDRESS%"), "([0-9A-F]{8,16})");
    std::regex pattern(std::string("Exception ") + c.class_name + " in module fault_probe at ([0-9A-F]{8})\\.\r\n" +
                       message + "\r\n\r\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(r.err, match, pattern)) << r.err;
    if (match.size() == 3) {
      // The first line shows the offset in the image, the message the raw
      // address.  The image starts on a page boundary, so both share their
      // last three digits, and the raw address is the larger.
      const std::string offset = match[1].str();
      const std::string raw = match[2].str();
      EXPECT_EQ(offset.substr(offset.size() - 3), raw.substr(raw.size() - 3));
      EXPECT_GT(std::strtoull(raw.c_str(), nullptr, 16), std::strtoull(offset.c_str(), nullptr, 16));
    }
  }
}

// ---------------------------------------------------------------------------
// Fault records from signals

struct SignalCase {
  int signal;
  int si_code;
  std::uint32_t fault_code;
  const ClassInfo* cls;
  const char* message;
};

const SignalCase kSignalCases[] = {
    {SIGFPE, FPE_FLTOVF, kStatusFloatOverflow, &classes::EOverflow, "Floating point overflow"},
    {SIGFPE, FPE_FLTDIV, kStatusFloatDivideByZero, &classes::EZeroDivide, "Floating point division by zero"},
    {SIGFPE, FPE_FLTINV, kStatusFloatInvalidOperation, &classes::EInvalidOp, "Invalid floating point operation"},
    {SIGFPE, FPE_FLTUND, kStatusFloatUnderflow, &classes::EUnderflow, "Floating point underflow"},
    // An inexact result counts as an invalid operation.
    {SIGFPE, FPE_FLTRES, kStatusFloatInexactResult, &classes::EInvalidOp, "Invalid floating point operation"},
    {SIGFPE, FPE_INTDIV, kStatusIntegerDivideByZero, &classes::EDivByZero, "Division by zero"},
    {SIGFPE, FPE_INTOVF, kStatusIntegerOverflow, &classes::EIntOverflow, "Integer overflow"},
    {SIGILL, ILL_PRVOPC, kStatusPrivilegedInstruction, &classes::EPrivilege, "Privileged instruction"},
    {SIGILL, ILL_ILLOPC, kStatusIllegalInstruction, &classes::EExternalException, "External exception C000001D"},
};

TEST(FaultRecordFromSignal, SignalCausesGiveTheirFaultCodes) {
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(std::to_string(c.signal) + "/" + std::to_string(c.si_code));
    siginfo_t info{};
    info.si_signo = c.signal;
    info.si_code = c.si_code;
    FaultRecord fault = FaultRecordFromSignal(c.signal, info, nullptr);
    EXPECT_EQ(fault.code, c.fault_code);
    EXPECT_TRUE(fault.address.is_code_address);
    EXPECT_EQ(fault.address.value, 0u);

    RaiseCatcher catcher;
    Exception* error = MakeFaultError(fault);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->class_info, c.cls);
    EXPECT_EQ(std::string(error->message_text, error->message_length), c.message);
  }
}

// A segmentation fault: the interrupted instruction and, from the page
// fault's error code, whether it was a write.
TEST(FaultRecordFromSignal, SegmentationFaultIsAnAccessViolation) {
  static const unsigned char kNop[] = {0x90, 0x90};
  static const unsigned char kHalt[] = {0xF4, 0x90};
  struct Case {
    const char* what;
    int si_code;
    const unsigned char* ip;
    long long error_code;
    std::uintptr_t target;
    std::uint32_t fault_code;
    std::uintptr_t access;
  };
  const Case cases[] = {
      {"read of 0x10", SEGV_MAPERR, kNop, 4, 0x10, kStatusAccessViolation, 0},
      {"write of 0x20", SEGV_MAPERR, kNop, 4 | 2, 0x20, kStatusAccessViolation, 1},
      {"write to a read-only page", SEGV_ACCERR, kNop, 4 | 2 | 1, 0x1000, kStatusAccessViolation, 1},
      // A general-protection fault from an instruction that needs privilege.
      {"halt", SI_KERNEL, kHalt, 0, 0, kStatusPrivilegedInstruction, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ucontext_t context{};
    context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(c.ip));
    context.uc_mcontext.gregs[REG_ERR] = c.error_code;
    siginfo_t info{};
    info.si_signo = SIGSEGV;
    info.si_code = c.si_code;
    info.si_addr = reinterpret_cast<void*>(c.target);
    FaultRecord fault = FaultRecordFromSignal(SIGSEGV, info, &context);
    EXPECT_EQ(fault.code, c.fault_code);
    EXPECT_TRUE(fault.address.is_code_address);
    EXPECT_EQ(fault.address.value, reinterpret_cast<std::uintptr_t>(c.ip));
    if (c.fault_code == kStatusAccessViolation) {
      EXPECT_EQ(fault.parameter_count, 2u);
      EXPECT_EQ(fault.parameters[0], c.access);
      EXPECT_EQ(fault.parameters[1], c.target);
    }
  }
}

// A signal sent by another process: si_addr shares its storage with the
// sender's process id, and the context holds whatever the last real fault
// left, so nothing of either may reach the record.
TEST(FaultRecordFromSignal, SignalFromAnotherProcessCarriesNoTarget) {
  static const unsigned char kNop[] = {0x90, 0x90};
  const std::pair<int, std::uint32_t> kinds[] = {{SIGSEGV, kStatusAccessViolation},
                                                 {SIGBUS, kStatusAccessViolation},
                                                 {SIGFPE, kStatusFloatInvalidOperation},
                                                 {SIGILL, kStatusIllegalInstruction}};
  for (auto [signal, fault_code] : kinds) {
    for (int si_code : {SI_USER, SI_TKILL, SI_QUEUE}) {
      SCOPED_TRACE(std::to_string(signal) + "/" + std::to_string(si_code));
      ucontext_t context{};
      context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(kNop));
      context.uc_mcontext.gregs[REG_ERR] = 4 | 2;  // a write, from an earlier fault
      siginfo_t info{};
      info.si_signo = signal;
      info.si_code = si_code;
      info.si_pid = 0x6E51;
      info.si_uid = 1000;
      FaultRecord fault = FaultRecordFromSignal(signal, info, &context);
      EXPECT_EQ(fault.code, fault_code);
      EXPECT_EQ(fault.address.value, reinterpret_cast<std::uintptr_t>(kNop));
      EXPECT_EQ(fault.parameter_count, 0u);
      EXPECT_EQ(fault.parameters[0], 0u);
      EXPECT_EQ(fault.parameters[1], 0u);
    }
  }
}

}  // namespace
}  // namespace pointside
