// The encoder bridge's own failure messages, as the editor matches on them.
#pragma once

namespace encodermessages
{

// Command analysis.
inline constexpr char kMissingInput[] = "Missing BRAW input";
inline constexpr char kEmptyInput[] = "BRAW input has no frames";
// Followed by the option word: "-t", "-frames:v" or "-vf" as the last element, with no value to read.
inline constexpr char kMissingValue[] = "Missing value after ";
// ffmpeg's own words for a time it cannot read, followed by the option name without its dash, ": " and the text:
// an input seek that is no time at all, which the bridge takes out of ffmpeg's list and so refuses for it.
inline constexpr char kInvalidDuration[] = "Invalid duration specification for ";
// ffmpeg's own words for an input's stop time that lies at or before its seek.
inline constexpr char kStopBeforeSeek[] = "-to value smaller than -ss; aborting.";

// Encoder process and frame streaming.
inline constexpr char kCannotStart[] = "Cannot start BRAW encoder";
inline constexpr char kCannotAttach[] = "Cannot attach encoder lifetime";
inline constexpr char kPipeFailed[] = "BRAW encoder pipe failed";
inline constexpr char kStalled[] = "BRAW encoder stalled";
inline constexpr char kTimeout[] = "BRAW encoder timeout";

} // namespace encodermessages
