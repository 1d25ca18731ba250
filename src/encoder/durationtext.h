// ffmpeg's duration syntax, read the way ffmpeg reads "-ss", "-t" and "-to".
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The duration in microseconds: [-][HH:]MM:SS[.m...] or [-]S+[.m...], then an optional "s", "ms" or "us".
// Digits after the sixth decimal are dropped, as ffmpeg drops them. Nothing when ffmpeg would refuse the text
// (".5", "1e3", "inf", a trailing blank, minutes or seconds above 59, an overflow).
std::optional<int64_t> durationMicroseconds(const QString& text);
