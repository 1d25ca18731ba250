// The machine line, spreads and target verdicts of the benchmarks.
#include "bench/support/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <unistd.h>

// Turns lists of measurements into printed lines: spreadOf reduces a list to minimum, median and
// maximum, and the print functions format that with a factor, a verdict or a note. usableCores
// feeds the machine line, whose remarks depend on it. An empty list gives a spread of zeros.
Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    spread.min = values.front();
    spread.max = values.back();
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return spread;
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the affinity mask cannot be read, the online count stands in.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return int(sysconf(_SC_NPROCESSORS_ONLN));
    return CPU_COUNT(&set);
}

void printMachine(const char* benchmark)
{
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int usable = usableCores();
    // The busy remark appears once the one-minute load exceeds half the usable cores, so above 4
    // with 8 usable.
    std::printf("%s: %ld cores online, %d usable by this run%s; load average at start %.2f %.2f %.2f%s\n", benchmark,
                online, usable, usable < online ? " (narrowed by the caller)" : "", load[0], load[1], load[2],
                load[0] > 0.5 * double(usable) ? " (the machine is busy: ratios hold better than absolute times)" : "");
    std::fflush(stdout);
}

void printSpread(const std::string& name, const std::vector<double>& values, double factor, const char* unit)
{
    const Spread s = spreadOf(values);
    std::printf("  %-44s %9.2f / %9.2f / %9.2f %s\n", name.c_str(), s.min * factor, s.median * factor, s.max * factor,
                unit);
}

bool printRatio(const std::string& name, const std::vector<double>& ratios, double target, bool applies,
                const std::string& whyNot)
{
    const Spread s = spreadOf(ratios);
    // Judged and returned even when the target does not apply; applies changes only the printed
    // text.
    const bool met = s.median <= target;
    std::printf("  ratio %-38s %9.3f / %9.3f / %9.3f    target at most %.2f: %s\n", name.c_str(), s.min, s.median,
                s.max, target,
                !applies ? ("does not apply, " + whyNot + (met ? " (within it anyway)" : "")).c_str()
                : met    ? "met"
                         : "NOT met");
    std::fflush(stdout);
    return met;
}

void printRatioFigures(const std::string& name, const std::vector<double>& ratios, const std::string& note)
{
    const Spread s = spreadOf(ratios);
    std::printf("  ratio %-38s %9.3f / %9.3f / %9.3f    %s\n", name.c_str(), s.min, s.median, s.max, note.c_str());
    std::fflush(stdout);
}

int intOption(int argc, char** argv, const char* name, int fallback)
{
    // Stops one short of the end so that a value follows the name; the first match wins, and atoi
    // gives 0 for text that is no number.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}
