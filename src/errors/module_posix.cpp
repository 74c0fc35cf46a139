#include "errors/module.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pointside {

namespace {

// One line of /proc/self/maps: "START-END PERMS OFFSET MAJOR:MINOR INODE",
// numbers in hexadecimal but the inode, then spaces and the path of the file
// mapped, if any.  Of the path only what follows its last '/' is kept: a
// path may be far longer than the buffers of the error path, a file name
// may not (255 bytes, and a mark for a deleted file).
struct Mapping {
  std::uintptr_t start, end, offset, device, inode;
  bool absolute;   // the path names a file, not "[heap]" and the like
  char name[272];  // after the last '/'
  std::size_t name_length;
};

// Reads the map one line at a time through a small buffer on the stack: no
// line needs to fit anywhere whole.
class MapReader {
 public:
  explicit MapReader(int fd) : fd_(fd) {}

  // False at the end of the map or on a line not of the map's form.
  bool Next(Mapping& m) {
    m = Mapping{};
    int field = 0;  // 0 start, 1 end, 2 permissions, 3 offset, 4 major, 5 minor, 6 inode, 7 path
    bool any = false;
    for (int c; (c = NextByte()) >= 0 && c != '\n';) {
      any = true;
      if (field == 7) {
        if (c == '/') {
          m.absolute = true;
          m.name_length = 0;
        } else if (m.name_length < sizeof m.name - 1) {
          m.name[m.name_length++] = static_cast<char>(c);
        }
        continue;
      }
      const bool separator = (field == 0 && c == '-') || (field == 4 && c == ':') || c == ' ';
      if (separator) {
        if (field == 6) {
          // The inode ends; padding up to the path follows.
          while ((c = PeekByte()) == ' ') NextByte();
          field = 7;
        } else {
          ++field;
        }
        continue;
      }
      std::uintptr_t* number = field == 0                 ? &m.start
                               : field == 1               ? &m.end
                               : field == 3               ? &m.offset
                               : field == 4 || field == 5 ? &m.device
                               : field == 6               ? &m.inode
                                                          : nullptr;
      if (number == nullptr) continue;  // the permissions
      const unsigned base = field == 6 ? 10 : 16;
      unsigned digit;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else return false;
      *number = *number * base + digit;
    }
    m.name[m.name_length] = '\0';
    return any && field >= 6;
  }

 private:
  int PeekByte() {
    if (position_ == filled_ && !Refill()) return -1;
    return static_cast<unsigned char>(chunk_[position_]);
  }
  int NextByte() {
    const int c = PeekByte();
    if (c >= 0) ++position_;
    return c;
  }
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
  char chunk_[512];
};

}  // namespace

bool FindMappedFile(std::uintptr_t address, char* name, std::size_t room, std::uintptr_t* start) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  MapReader map(fd);
  // The map lists mappings by address, so a file's first page, mapped at the
  // start of its image, comes before the others of the same file.
  Mapping m;
  std::uintptr_t first_start = 0, first_device = 0, first_inode = 0;
  bool found = false;
  while (map.Next(m)) {
    if (m.inode != 0 && m.offset == 0) {
      first_start = m.start;
      first_device = m.device;
      first_inode = m.inode;
    }
    if (address < m.start || address >= m.end) continue;
    // Memory of no file (the heap, a stack, the system's own pages): no module.
    if (m.inode == 0 || !m.absolute) break;
    *start = first_inode == m.inode && first_device == m.device ? first_start : m.start - m.offset;
    // A file deleted since it was mapped is marked so; the mark is no part of
    // its name.
    constexpr char kDeletedMark[] = " (deleted)";
    constexpr std::size_t kMarkLength = sizeof kDeletedMark - 1;
    std::size_t length = m.name_length;
    if (length > kMarkLength && std::memcmp(m.name + length - kMarkLength, kDeletedMark, kMarkLength) == 0)
      length -= kMarkLength;
    if (length > room - 1) length = room - 1;
    std::memcpy(name, m.name, length);
    name[length] = '\0';
    found = true;
    break;
  }
  ::close(fd);
  return found;
}

}  // namespace pointside
