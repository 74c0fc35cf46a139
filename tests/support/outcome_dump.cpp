// The native library's outcomes for a list of cases, for the WebAssembly
// module's differential test (js/test), which prints the module's in the
// same form and compares the two texts.
//
//   outcome_dump < CASES          one line in, one line out
//   outcome_dump --audit < CASES  the same for the audit
//   outcome_dump --calls COUNT    calls a second on the bundled example
//
// A case line is the two files' bytes, polygon.sol then original.sol,
// separated by a space, each as "x" and the bytes in hexadecimal ("x" alone
// for an empty file), or "-" for a file that does not exist.
// An outcome line is: status, address (decimal), result state, then the
// result, report, error class and message in hexadecimal ("-" when empty).
// An audit line is: the verdict's number, then its name and the four texts
// in hexadecimal.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "pointside.h"

namespace {

int Digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

std::optional<std::string> Bytes(const std::string& hex) {
  if (hex == "-") return std::nullopt;
  std::string bytes;
  for (std::size_t i = 1; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(Digit(hex[i]) * 16 + Digit(hex[i + 1]));
  }
  return bytes;
}

std::string Hex(const char* bytes, std::size_t size) {
  if (size == 0) return "-";
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::string Hex(const char* text) { return Hex(text, std::string(text).size()); }

int Calls(long count) {
  static const char kPolygon[] = "0 -1 0 1";
  static const char kOriginal[] = "0 0 1 0";
  pointside_outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    pointside_compute(kPolygon, sizeof kPolygon - 1, kOriginal, sizeof kOriginal - 1, &outcome);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.0f\n", static_cast<double>(count) / took.count());
  return outcome.status;
}

}  // namespace

std::string AuditLine(const std::optional<std::string>& p, const std::optional<std::string>& o) {
  pointside_audit_outcome audit;
  pointside_audit(p ? p->data() : nullptr, p ? p->size() : 0, o ? o->data() : nullptr, o ? o->size() : 0, &audit);
  std::string line = std::to_string(audit.verdict);
  for (const char* text : {audit.verdict_name, audit.side1, audit.side2, audit.exact1, audit.exact2}) {
    line += ' ';
    line += Hex(text);
  }
  return line + '\n';
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--calls") return Calls(std::atol(argv[2]));
  const bool audit = argc == 2 && std::string(argv[1]) == "--audit";
  std::string polygon;
  std::string original;
  pointside_outcome outcome;
  while (std::cin >> polygon >> original) {
    const std::optional<std::string> p = Bytes(polygon);
    const std::optional<std::string> o = Bytes(original);
    if (audit) {
      std::fputs(AuditLine(p, o).c_str(), stdout);
      continue;
    }
    pointside_compute(p ? p->data() : nullptr, p ? p->size() : 0, o ? o->data() : nullptr, o ? o->size() : 0, &outcome);
    std::string line = std::to_string(outcome.status);
    line += ' ';
    line += std::to_string(outcome.address);
    line += ' ';
    line += std::to_string(outcome.result_state);
    line += ' ';
    line += Hex(outcome.result, outcome.result_size);
    line += ' ';
    line += Hex(outcome.report, outcome.report_size);
    line += ' ';
    line += Hex(outcome.error_class);
    line += ' ';
    line += Hex(outcome.message);
    line += '\n';
    std::fputs(line.c_str(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
