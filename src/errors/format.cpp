/*
 * Builds text in a caller's buffer without allocating. FormatInto walks the format once and sends
 * literal characters and converted arguments through an Output, which counts each character but
 * stores only those that fit. The result can therefore exceed the room, and a null buffer just
 * measures. The first bad conversion ends the walk; what was put before it stays, terminated, and
 * the length covers only that part.
 */
#include "errors/format.h"

#include <cstring>

namespace pointside {

namespace {

class Output {
 public:
  Output(char* buffer, std::size_t room) : buffer_(buffer), room_(room) {}

  void Put(char c) {
    // Keeps the last byte for the terminator: with room 4, "abcde" stores "abc" while length_
    // still reaches 5.
    if (buffer_ != nullptr && length_ + 1 < room_) buffer_[length_] = c;
    ++length_;
  }
  void Put(const char* s) {
    while (*s != '\0') Put(*s++);
  }
  void Finish() {
    if (buffer_ == nullptr || room_ == 0) return;
    buffer_[length_ < room_ ? length_ : room_ - 1] = '\0';
  }
  std::size_t length() const { return length_; }

 private:
  char* buffer_;
  std::size_t room_;
  std::size_t length_ = 0;
};

// Digits come out lowest first, so they are buffered and put in reverse; 16 hold any 64-bit value.
// Zero still yields one digit, and 0x1A with min_digits 8 gives 0000001A.
void PutHex(Output& out, std::uint64_t value, int min_digits) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < min_digits; ++i) out.Put('0');
  while (n > 0) out.Put(digits[--n]);
}

void PutDecimal(Output& out, std::int32_t value) {
  // Through 64 bits, so that the most negative value has a magnitude.
  std::int64_t v = value;
  if (v < 0) {
    out.Put('-');
    v = -v;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.Put(digits[--n]);
}

void Describe(FormatFailure& failure, FormatFailure::Kind kind, const char* start, const char* end) {
  failure.kind = kind;
  std::size_t length = static_cast<std::size_t>(end - start);
  if (length > sizeof failure.conversion - 1) length = sizeof failure.conversion - 1;
  std::memcpy(failure.conversion, start, length);
  failure.conversion[length] = '\0';
}

}  // namespace

// `failure` is written only when a conversion fails, so the caller must pass a fresh one to tell
// success by kNone. Surplus arguments are ignored.
std::size_t FormatInto(char* buffer, std::size_t room, const char* format, std::initializer_list<FormatArg> args,
                       FormatFailure& failure) noexcept {
  Output out(buffer, room);
  const FormatArg* next = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    const char* start = p;
    char conversion = p[1];
    if (conversion == '%') {
      out.Put('%');
      ++p;
      continue;
    }
    if (conversion == '\0') {  // a lone "%" at the end
      Describe(failure, FormatFailure::Kind::kInvalid, start, p + 1);
      break;
    }
    ++p;
    const char* end = p + 1;
    bool known = conversion == 's' || conversion == 'd' || conversion == 'x' || conversion == 'p';
    if (!known) {
      Describe(failure, FormatFailure::Kind::kInvalid, start, end);
      break;
    }
    if (next == args.end()) {
      Describe(failure, FormatFailure::Kind::kNoArgument, start, end);
      break;
    }
    const FormatArg& arg = *next++;
    bool matches = (conversion == 's' && arg.type == FormatArg::Type::kText) ||
                   ((conversion == 'd' || conversion == 'x') && arg.type == FormatArg::Type::kInteger) ||
                   (conversion == 'p' && arg.type == FormatArg::Type::kPointer);
    if (!matches) {
      Describe(failure, FormatFailure::Kind::kInvalid, start, end);
      break;
    }
    switch (conversion) {
      case 's': out.Put(arg.text != nullptr ? arg.text : ""); break;
      case 'd': PutDecimal(out, static_cast<std::int32_t>(arg.integer)); break;
      // Narrowing to 32 bits keeps a negative integer at eight digits: -1 gives FFFFFFFF.
      case 'x': PutHex(out, static_cast<std::uint32_t>(arg.integer), 1); break;
      default: PutHex(out, arg.pointer, 8); break;
    }
  }
  out.Finish();
  return out.length();
}

}  // namespace pointside
