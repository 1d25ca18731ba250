// Paired, alternating runs of a measurement and its reference.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

// Seconds since start on the steady clock.
double secondsSince(std::chrono::steady_clock::time_point start);

struct PairedRuns {
    std::vector<double> subject;   // seconds, one per pair
    std::vector<double> reference; // seconds, one per pair
    std::vector<double> ratio;     // subject / reference, pair by pair
};

// Each function does one run and returns the seconds it measured. The two run in pairs, their order swapped
// from one pair to the next (subject first, then reference first, ...), after warmup pairs that are not
// counted: a machine whose speed drifts moves both halves of a pair alike, and neither side always goes first.
// The pair index is passed so that both halves of a pair can do the same work (the same frame, say).
PairedRuns pairedRuns(int pairs, int warmup, const std::function<double(int)>& subject,
                      const std::function<double(int)>& reference);

// The same for any number of sides, each run once a round: in round r the order starts at side r mod n and
// goes forward in even rounds, backward in odd ones. With two sides that is pairedRuns' order; with three,
// every order comes once in six rounds. Returns each side's figures, one per counted round.
std::vector<std::vector<double>> alternatingRuns(int rounds, int warmup,
                                                 const std::vector<std::function<double(int)>>& sides);

// a[i] / b[i], round by round (0 where b[i] is not above 0).
std::vector<double> ratiosOf(const std::vector<double>& a, const std::vector<double>& b);
