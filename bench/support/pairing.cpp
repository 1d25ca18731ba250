// Paired, alternating runs of a measurement and its reference.
#include "pairing.h"

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PairedRuns pairedRuns(int pairs, int warmup, const std::function<double(int)>& subject,
                      const std::function<double(int)>& reference)
{
    PairedRuns runs;
    for (int pair = -warmup; pair < pairs; ++pair) {
        double a = 0;
        double b = 0;
        if ((pair + warmup) % 2 == 0) {
            a = subject(pair + warmup);
            b = reference(pair + warmup);
        } else {
            b = reference(pair + warmup);
            a = subject(pair + warmup);
        }
        if (pair < 0)
            continue;
        runs.subject.push_back(a);
        runs.reference.push_back(b);
        runs.ratio.push_back(b > 0 ? a / b : 0);
    }
    return runs;
}
