#pragma once

namespace tidewell {

// The application lists the engine's containers, images, volumes and networks every few
// seconds, and each listing allocates and frees again about what its answer and records take.
// With the C library's default bounds those blocks go back to the system on every free (their
// own mapping, or the trimmed top of the heap), so each listing faults the same memory in again,
// which costs more than reading the answer. This keeps freed memory up to a bound for reuse;
// larger blocks, such as a long log, still get mappings of their own and go back at once.
// The release programs allocate through mimalloc, which keeps freed memory for reuse by itself;
// this setting is for the builds on the C library's allocator (the sanitizer builds, a build
// without mimalloc) and does nothing under another allocator.
// Call once at start-up, before other threads run.
void keepFreedMemoryForReuse();

} // namespace tidewell
