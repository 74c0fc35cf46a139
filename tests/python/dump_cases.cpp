// Prints the end-to-end rows of support/run_cases.cpp as JSON, so that the
// Python tests run the very rows the C++ tests run instead of a copy that
// could drift.  Each row says what a run in a directory holding its inputs
// leaves: the status, standard error and "mertol.sol".  Bytes are written as hexadecimal text, since the rows hold
// control bytes and bytes that are no UTF-8; a file that does not exist is
// null.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "support/run_cases.h"

namespace {

using pointside::testing::FailureCase;
using pointside::testing::SuccessCase;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "\"";
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text + "\"";
}

std::string Hex(const std::optional<std::string>& bytes) { return bytes ? Hex(*bytes) : "null"; }

// Names and link targets are plain ASCII without quotes or backslashes.
std::string Text(const char* text) {
  if (text == nullptr) return "null";
  std::string quoted = "\"";
  quoted.append(text).append("\"");
  return quoted;
}

std::string Number(const std::optional<std::uint64_t>& value) { return value ? std::to_string(*value) : "null"; }

}  // namespace

int main() {
  // The markers of the rows' "result": what "mertol.sol" holds before a
  // failing run, and a file that is not there afterwards.
  std::string out = "{\"previous\": " + Hex(pointside::testing::kPrevious) +
                    ", \"absent\": " + Hex(pointside::testing::kAbsent) + ",\n\"rows\": [\n";
  const char* separator = "";
  for (const SuccessCase& c : pointside::testing::SuccessCases()) {
    out += separator;
    out += "{\"name\": " + Text(c.name) + ", \"original\": " + Hex(c.original) + ", \"polygon\": " + Hex(c.polygon) +
           ", \"status\": 0, \"err\": \"\", \"result\": " + Hex(c.result) +
           ", \"result_link\": " + Text(c.result_link) + ", \"file_size_limit\": null, \"stack_limit\": null}";
    separator = ",\n";
  }
  for (const FailureCase& c : pointside::testing::FailureCases()) {
    out += separator;
    out += "{\"name\": " + Text(c.name) + ", \"original\": " + Hex(c.original) + ", \"polygon\": " + Hex(c.polygon) +
           ", \"status\": 1, \"err\": " + Hex(c.err) + ", \"result\": " + Hex(c.result) +
           ", \"result_link\": " + Text(c.result_link) + ", \"file_size_limit\": " + Number(c.options.file_size_limit) +
           ", \"stack_limit\": " + Number(c.options.stack_limit) + "}";
  }
  out += "\n]}\n";
  return std::fputs(out.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
