#pragma once
// What the process costs the machine: resident memory and the calling thread's CPU time.
#include <cstddef>

namespace pileup::ProcessStats {

// Resident set size in bytes (0 where the system does not say).
size_t ResidentBytes();
// Bytes the heap has handed out and not had back (0 where the allocator does not say).
size_t HeapInUseBytes();
// CPU time the calling thread has used, in seconds: unlike the wall clock, it does not count
// the time other programs on a busy machine had the core.
double ThreadCpuSeconds();
// Hands the heap's free pages back to the system (a scene's worth of objects freed at once
// leaves them scattered, and the resident size would keep them). Nothing where unsupported.
void ReturnFreeMemory();
// Wall seconds since this process started (to 1/100 s; negative where the system does not say).
double SecondsSinceStart();

}  // namespace pileup::ProcessStats
