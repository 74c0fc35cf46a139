// The library's picture of a case, beside its audit.
#include <cstring>

#include "pointside.h"
#include "run/audit.h"
#include "run/library_outcome.h"

extern "C" size_t pointside_svg(const void* polygon, size_t polygon_size, const void* original, size_t original_size,
                                char* out, size_t room) {
  using namespace pointside;
  // The picture must not be drawn over what it is drawn from.
  const auto overlaps = [&](const void* bytes, std::size_t size) {
    if (out == nullptr || room == 0 || bytes == nullptr || size == 0) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    const auto out_begin = reinterpret_cast<std::uintptr_t>(out);
    return begin < out_begin + room && out_begin < begin + size;
  };
  if (out == nullptr && room != 0) return 0;
  if (overlaps(polygon, polygon_size) || overlaps(original, original_size)) return 0;
  AuditResult result;
  AuditInMemory(polygon, polygon_size, original, original_size, result);
  return DrawAuditedCase(result, out, room);
}
