#pragma once

#include <QElapsedTimer>
#include <algorithm>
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
