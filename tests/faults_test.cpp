// Real processor faults in a build of the program: each ends in the report of
// its error class and exit status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace pointside {
namespace {

using testing::RunResult;

// The probe's file name as the report gives it, a regular expression:
// "fault_probe", or "fault_probe\.exe" on Windows.
const std::string kProbeModule =
    std::regex_replace(std::filesystem::path(POINTSIDE_FAULT_PROBE).filename().string(), std::regex("\\."), "\\.");

// What the probe writes on standard error for each fault, with the offset
// (first line) and, for access violations, the raw fault address left open.
struct ProbeCase {
  const char* argument;
  const char* class_name;
  const char* message;  // a regular expression, "%ADDRESS%" standing for the raw address
};

void ExpectProbeReport(const ProbeCase& c) {
  SCOPED_TRACE(c.argument);
  testing::ScratchDir dir;
  RunResult r = testing::RunIn(dir.path(), POINTSIDE_FAULT_PROBE, false, false, c.argument);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  std::string message = std::regex_replace(std::string(c.message), std::regex("%ADDRESS%"), "([0-9A-F]{8,16})");
  message = std::regex_replace(message, std::regex("%MODULE%"), kProbeModule);
  std::regex pattern(std::string("Exception ") + c.class_name + " in module " + kProbeModule +
                     " at ([0-9A-F]{8})\\.\r\n" + message + "\r\n\r\n");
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

// Faults that every processor can raise.
const ProbeCase kProbeCases[] = {
    {"read-null", "EAccessViolation",
     "Access violation at address %ADDRESS% in module '%MODULE%'\\. Read of address 00000000\\."},
    {"write-null", "EAccessViolation",
     "Access violation at address %ADDRESS% in module '%MODULE%'\\. Write of address 00000000\\."},
    {"illegal", "EExternalException", "External exception C000001D\\."},
    {"privileged", "EPrivilege", "Privileged instruction\\."},
    {"stack-overflow", "EStackOverflow", "Stack overflow\\."},
};

TEST(ProbeFault, ReportsItsClassAndMessageAndExitsWithOne) {
  for (const ProbeCase& c : kProbeCases) ExpectProbeReport(c);
}

TEST(ProbeFault, IntegerDivideByZero) {
#if defined(__x86_64__)
  ExpectProbeReport({"integer-divide", "EDivByZero", "Division by zero\\."});
#else
  GTEST_SKIP() << "this processor has no integer-divide trap: a division by zero gives 0";
#endif
}

TEST(ProbeFault, UnmaskedX87Overflow) {
#if defined(__x86_64__)
  ExpectProbeReport({"x87-overflow", "EOverflow", "Floating point overflow\\."});
#else
  GTEST_SKIP() << "this processor has no x87 unit to trap";
#endif
}

// A fault inside a shared library (the probe, unlike the shipped program, is
// linked dynamically): the report names the library's file and prints the
// offset from the start of its image, and the message names it too, with the
// raw addresses.
TEST(ProbeFault, InsideASharedLibraryNamesTheLibraryAndTheOffsetInIt) {
  testing::ScratchDir dir;
  RunResult r = testing::RunIn(dir.path(), POINTSIDE_FAULT_PROBE, false, false, "read-in-library");
  std::smatch said;
  ASSERT_TRUE(std::regex_match(r.out, said, std::regex("(.*/)?([^/ ]+) ([0-9A-F]+) ([0-9A-F]+)\n"))) << r.out;
  const std::string name = said[2].str();
  const unsigned long long base = std::strtoull(said[3].str().c_str(), nullptr, 16);
  const std::string page = said[4].str();
  EXPECT_EQ(r.exit_status, 1);
  const std::string quoted = std::regex_replace(name, std::regex("[.+]"), "\\$&");
  std::smatch report;
  ASSERT_TRUE(std::regex_match(r.err, report,
                               std::regex("Exception EAccessViolation in module " + quoted +
                                          " at ([0-9A-F]{8})\\.\r\nAccess violation at address ([0-9A-F]{8,16}) in "
                                          "module '" +
                                          quoted + "'\\. Read of address 0*" + page + "\\.\r\n\r\n")))
      << r.err;
  const unsigned long long offset = std::strtoull(report[1].str().c_str(), nullptr, 16);
  const unsigned long long raw = std::strtoull(report[2].str().c_str(), nullptr, 16);
  EXPECT_EQ(offset, raw - base) << "library at " << std::hex << base;
}

}  // namespace
}  // namespace pointside
