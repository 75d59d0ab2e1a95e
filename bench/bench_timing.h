#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

namespace bench
{

// The peak resident memory of this process so far, in kB.
inline long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Profiles only the measured part: with REZ_PERF_CTL naming the control fifo of
// `perf record --control fifo:<ctl> -D -1`, the profile is switched on and off around it.
inline void perfControl(bool on)
{
    const char* fifo = std::getenv("REZ_PERF_CTL");
    if (!fifo || !*fifo) return;
    if (FILE* f = std::fopen(fifo, "w")) {
        std::fputs(on ? "enable\n" : "disable\n", f);
        std::fclose(f);
    }
}

// The best of `runs` timings of `body`, in seconds.
inline double seconds(const std::function<void()>& body, int runs = 3)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace bench
