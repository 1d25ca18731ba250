// The front end's own failure messages, byte for byte as the editor matches them.
#pragma once

inline constexpr char kExpectedBrawPath[] = "Expected BRAW path";
inline constexpr char kExpectedTrimArguments[] = "Expected --trim source destination seconds";
inline constexpr char kCannotSaveFrame[] = "Cannot save frame";
