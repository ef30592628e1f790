// How the ThreadSanitizer tests end: a data race has already stopped the run
// (halt_on_error=1), so what is left to judge is what the threads saw.
#pragma once

#include <cstdio>

namespace cindervault::testsupport
{

// The exit status of a race run between `threads`: 1, with the reason, when
// a thread read a value outside 0..1 or processing failed or stopped giving
// finite samples; 0 otherwise.
inline int raceVerdict(const char* threads, int outOfRange, bool processedFinite)
{
    if (outOfRange != 0 || !processedFinite)
    {
        std::fprintf(stderr, "%d values read outside 0..1, processing ok and finite: %d\n", outOfRange,
                     processedFinite ? 1 : 0);
        return 1;
    }
    std::printf("no data race between %s\n", threads);
    return 0;
}

} // namespace cindervault::testsupport
