// The file layer in WebAssembly: the module has no file system.  Its one
// call serves the case's files from memory through a table of its own; the
// table in force outside a call finds no file and so hands out no handle
// for the others to take, and nothing reaches a file system that the host
// may have emulated.
#include "textio/sysfile.h"

namespace pointside {

namespace {

std::int32_t NoFile(const char*, Handle*) { return kErrorFileNotFound; }
std::int32_t NoRead(Handle, void*, std::uint32_t, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  return 6;  // invalid handle
}
std::int32_t NoWrite(Handle, const void*, std::uint32_t) { return 6; }
std::int32_t NoClose(Handle) { return 6; }
FileType NoType(Handle) { return FileType::kUnknown; }
Handle NoStandardHandle(int) { return kInvalidHandle; }

constexpr SysFileOps kNoFileOps{&NoFile, &NoFile, &NoRead, &NoWrite, &NoClose, &NoType, &NoStandardHandle};
thread_local constinit const SysFileOps* g_ops = &kNoFileOps;

}  // namespace

const SysFileOps& CurrentFileOps() { return *g_ops; }
const SysFileOps* SetFileOps(const SysFileOps* ops) {
  const SysFileOps* previous = g_ops;
  g_ops = ops;
  return previous;
}

}  // namespace pointside
