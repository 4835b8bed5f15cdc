#pragma once

#include <cstdint>
#include <optional>

namespace tidewell::HostMemory {

// The host's physical memory in bytes (physical pages times the page size), or nothing when
// the system does not tell or tells a size that is not positive.
std::optional<std::int64_t> totalBytes();

// The same rule on given counts, for hosts that report odd values.
std::optional<std::int64_t> totalBytes(long physicalPages, long pageSize);

} // namespace tidewell::HostMemory
