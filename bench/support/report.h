// What every benchmark prints: the machine it ran on, the spread of a figure and a ratio against its target.
#pragma once

#include <string>
#include <vector>

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values);

// The cores online, the cores this process may run on (a taskset narrows them), the load average at start and
// the build type: the machine is shared, so no figure means anything without them.
void printMachine(const char* benchmark);

// The number of cores this process may run on.
int usableCores();

// "  name: min / median / max unit", values scaled by factor.
void printSpread(const std::string& name, const std::vector<double>& values, double factor, const char* unit);

// "  ratio name: min / median / max, target at most T: met" (judged on the median); returns whether it is met.
// When applies is false the target is printed as not applying here, with the reason.
bool printRatio(const std::string& name, const std::vector<double>& ratios, double target, bool applies = true,
                const std::string& whyNot = std::string());

// "  ratio name: min / median / max    note", for a ratio that is a figure with no target of its own.
void printRatioFigures(const std::string& name, const std::vector<double>& ratios, const std::string& note);

// The value of "--name N" on the command line, or fallback.
int intOption(int argc, char** argv, const char* name, int fallback);
