#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "errors/module.h"

namespace pointside {

namespace {

// Reads /proc/self/maps line by line through fixed buffers, off the stack:
// the error path runs on the small alternate stack of the fault handler.
class MapLines {
 public:
  explicit MapLines(int fd) : fd_(fd) {}

  // The next line without its LF, or nullptr at the end.  A line too long for
  // the buffer is cut, and `cut` tells.
  const char* Next(bool* cut) {
    std::size_t length = 0;
    *cut = false;
    for (;;) {
      if (position_ == filled_ && !Refill()) {
        if (length == 0) return nullptr;
        break;
      }
      const char c = chunk_[position_++];
      if (c == '\n') break;
      if (length < sizeof line_ - 1) line_[length++] = c;
      else *cut = true;
    }
    line_[length] = '\0';
    return line_;
  }

 private:
  bool Refill() {
    ssize_t n;
    do n = ::read(fd_, chunk_, sizeof chunk_);
    while (n < 0 && errno == EINTR);
    position_ = 0;
    filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return filled_ > 0;
  }

  int fd_;
  std::size_t position_ = 0, filled_ = 0;
  static char chunk_[4096];
  static char line_[PATH_MAX + 128];
};

char MapLines::chunk_[4096];
char MapLines::line_[PATH_MAX + 128];

// A number of the map in the given base; `p` moves past it.
std::uintptr_t Number(const char*& p, unsigned base) {
  std::uintptr_t value = 0;
  for (;; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<unsigned>(*p - '0');
    else if (base == 16 && *p >= 'a' && *p <= 'f') digit = static_cast<unsigned>(*p - 'a' + 10);
    else return value;
    value = value * base + digit;
  }
}

// One line: "START-END PERMS OFFSET MAJOR:MINOR INODE   PATH", numbers in
// hexadecimal but the inode.  The path, when there is one, is the rest of
// the line.
struct Mapping {
  std::uintptr_t start, end, offset, device, inode;
  const char* path;
};

bool Parse(const char* p, Mapping& m) {
  m.start = Number(p, 16);
  if (*p++ != '-') return false;
  m.end = Number(p, 16);
  if (*p++ != ' ') return false;
  while (*p != ' ' && *p != '\0') ++p;  // the permissions
  if (*p++ != ' ') return false;
  m.offset = Number(p, 16);
  if (*p++ != ' ') return false;
  m.device = Number(p, 16) << 32;
  if (*p++ != ':') return false;
  m.device |= Number(p, 16);
  if (*p++ != ' ') return false;
  m.inode = Number(p, 10);
  while (*p == ' ') ++p;
  m.path = p;
  return true;
}

}  // namespace

bool FindMappedFile(std::uintptr_t address, char* path, std::size_t room, std::uintptr_t* start) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  MapLines lines(fd);
  // The map lists mappings by address, so a file's first page, mapped at the
  // start of its image, comes before the others of the same file.
  Mapping first{};
  bool found = false;
  bool cut;
  for (const char* line; !found && (line = lines.Next(&cut)) != nullptr;) {
    Mapping m;
    if (!Parse(line, m)) break;
    if (m.inode != 0 && m.offset == 0) first = m;
    if (address < m.start || address >= m.end) continue;
    // Memory of no file (the heap, a stack, the system's own pages), or a path
    // cut short: no module.
    if (m.inode == 0 || m.path[0] != '/' || cut) break;
    *start = (first.inode == m.inode && first.device == m.device) ? first.start : m.start - m.offset;
    // A file deleted since it was mapped is marked so; the mark is no part of
    // its name.
    std::size_t length = std::strlen(m.path);
    constexpr char kDeletedMark[] = " (deleted)";
    constexpr std::size_t kMarkLength = sizeof kDeletedMark - 1;
    if (length > kMarkLength && std::strcmp(m.path + length - kMarkLength, kDeletedMark) == 0) length -= kMarkLength;
    if (length >= room) break;
    std::memcpy(path, m.path, length);
    path[length] = '\0';
    found = true;
  }
  ::close(fd);
  return found;
}

}  // namespace pointside
