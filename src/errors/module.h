// Which loaded file holds a code address: the lookup of the system's map of
// the process, for the modules other than the executable (shared objects).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pointside {

// When `address` lies in memory mapped from a file, copies that file's name
// without its directory into `name` (cut to room - 1 bytes, and a zero byte)
// and sets `*start` to the lowest address of the file's image, where its
// first byte is mapped.  False for memory of no file, and when the map
// cannot be read.  Allocates nothing and is safe in a signal handler.
bool FindMappedFile(std::uintptr_t address, char* name, std::size_t room, std::uintptr_t* start);

}  // namespace pointside
