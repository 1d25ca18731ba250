// Paired, alternating runs of a measurement and its reference.
#include "bench/support/pairing.h"

#include <algorithm>

// The steady clock never steps back, so a change of the system time cannot distort a figure.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::vector<double>> alternatingRuns(int rounds, int warmup,
                                                 const std::vector<std::function<double(int)>>& sides)
{
    const int n = int(sides.size());
    std::vector<std::vector<double>> figures(sides.size());
    std::vector<double> round(sides.size());
    for (int r = 0; r < warmup + rounds; ++r) {
        // Even rounds go forwards and odd ones backwards, as adding n - 1 modulo n is one step
        // back. Two sides run 0 1, then 1 0; three run 0 1 2, then 1 0 2, then 2 0 1.
        const int step = r % 2 == 0 ? 1 : n - 1;
        for (int k = 0, side = r % n; k < n; ++k, side = (side + step) % n)
            round[size_t(side)] = sides[size_t(side)](r);
        // Warm-up rounds run every side in full and only their figures are dropped.
        if (r < warmup)
            continue;
        for (size_t side = 0; side < sides.size(); ++side)
            figures[side].push_back(round[side]);
    }
    return figures;
}

// Stops at the shorter list, and gives 0 where the divisor is not positive.
std::vector<double> ratiosOf(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return ratios;
}

PairedRuns pairedRuns(int pairs, int warmup, const std::function<double(int)>& subject,
                      const std::function<double(int)>& reference)
{
    std::vector<std::vector<double>> figures = alternatingRuns(pairs, warmup, {subject, reference});
    PairedRuns runs;
    runs.subject = std::move(figures[0]);
    runs.reference = std::move(figures[1]);
    // Must read from runs, since the moves above have taken the vectors out of figures.
    runs.ratio = ratiosOf(runs.subject, runs.reference);
    return runs;
}
