// The batch mode: the run once in each directory named on standard input,
// one line of outcome per directory on standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/fpenv.h"

namespace pointside {

// Start-up as for a run, then the cases; does not return.  The exit status
// is 0 when every case succeeded, 1 when any failed, 2 when the list could
// not be read or the outcomes not written.
[[noreturn]] void RunBatch(const PlatformSettings& platform);

// Bytes that grow as needed, given back by Free.  The program carries no
// container library, and nothing with a destructor that would call for the
// machinery of exceptions, so that a single run's image stays as small as it
// was.
class ByteBuffer {
 public:
  void Free();

  // False when there is no memory for the bytes; nothing is added then.
  bool Append(const void* bytes, std::size_t length);
  bool Append(const char* text);
  void Clear() { size_ = 0; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Appends the outcome line of a case in `directory`, line feed included:
// status, address, class, message and directory, separated by tabs.  The
// directory comes last, byte for byte, since it alone may hold a tab.
bool AppendOutcomeLine(const char* directory, std::size_t length, int status, std::uint32_t address,
                       const char* class_name, const char* message, ByteBuffer& out);

}  // namespace pointside
