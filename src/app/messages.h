// The front end's own failure messages, byte for byte as the editor matches them.
#pragma once

inline constexpr char kExpectedBrawPath[] = "Expected BRAW path";
inline constexpr char kExpectedTrimArguments[] = "Expected --trim source destination seconds";
inline constexpr char kCannotSaveFrame[] = "Cannot save frame";
// An argument whose bytes are not UTF-8 would reach files and ffmpeg under another name; %1 is its position
// after the program's path.
inline constexpr char kArgumentNotUtf8[] = "Argument %1 is not valid UTF-8";
