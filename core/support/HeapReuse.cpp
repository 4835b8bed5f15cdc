#include "core/support/HeapReuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tidewell {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Blocks above this get a mapping of their own that is returned on free.
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    // Free memory at the top of the heap beyond this is returned.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

} // namespace tidewell
