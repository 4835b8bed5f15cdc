#include "core/runtime/HostMemory.h"

#include <unistd.h>

namespace tidewell::HostMemory {

std::optional<std::int64_t> totalBytes(long physicalPages, long pageSize) {
    std::int64_t bytes = 0;
    if (physicalPages <= 0 || pageSize <= 0 ||
        __builtin_mul_overflow(static_cast<std::int64_t>(physicalPages),
                               static_cast<std::int64_t>(pageSize), &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::int64_t> totalBytes() {
    return totalBytes(::sysconf(_SC_PHYS_PAGES), ::sysconf(_SC_PAGESIZE));
}

} // namespace tidewell::HostMemory
