// The option words of an ffmpeg command line that carry filters: an output's video chain and the filter graphs.
#pragma once

#include <initializer_list>

namespace filteroptions
{

// An output's video filter chain.
inline const std::initializer_list<const char*> kVideoChain = {"-vf", "-filter:v", "-filter:v:0", "-filter"};
// Filter graphs, written out or read from a script.
inline const std::initializer_list<const char*> kGraphs = {"-filter_complex", "-lavfi"};
inline const std::initializer_list<const char*> kGraphScripts = {"-filter_complex_script", "-filter_script",
                                                                 "-filter_script:v"};

} // namespace filteroptions
