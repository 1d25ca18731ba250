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
