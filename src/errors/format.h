// The one format operation of the messages and the report: the format text
// is copied, and each conversion ("%s", "%d", "%x", "%p", "%%") is replaced by
// the next argument.  No width, precision or argument index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace pointside {

struct FormatArg {
  enum class Type : std::uint8_t { kText, kInteger, kPointer };
  Type type;
  const char* text;
  std::int64_t integer;
  std::uintptr_t pointer;

  static FormatArg Text(const char* s) { return {Type::kText, s, 0, 0}; }
  static FormatArg Integer(std::int64_t v) { return {Type::kInteger, nullptr, v, 0}; }
  static FormatArg Pointer(std::uintptr_t p) { return {Type::kPointer, nullptr, 0, p}; }
};

struct FormatFailure {
  enum class Kind : std::uint8_t { kNone, kInvalid, kNoArgument };
  Kind kind = Kind::kNone;
  char conversion[32] = {};  // the offending conversion, cut to 31 characters
};

// Formats into `buffer` (room bytes, zero-terminated when room > 0; what does
// not fit is cut off) and returns the full length the text needs.  Never
// fails loudly: a bad conversion stops the formatting and is described in
// `failure`.
std::size_t FormatInto(char* buffer, std::size_t room, const char* format, std::initializer_list<FormatArg> args,
                       FormatFailure& failure) noexcept;

}  // namespace pointside
