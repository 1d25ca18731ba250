// The times of an ffmpeg command line: ffmpeg's duration syntax, read the way ffmpeg reads "-ss", "-t" and "-to",
// and the editor's plain numbers beside it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The duration in microseconds: [-][HH:]MM:SS[.m...] or [-]S+[.m...], then an optional "s", "ms" or "us".
// Digits after the sixth decimal are dropped, as ffmpeg drops them. Nothing when ffmpeg would refuse the text
// (".5", "1e3", "inf", a trailing blank, minutes or seconds above 59, an overflow).
std::optional<int64_t> durationMicroseconds(const QString& text);

// A time of the command line in seconds. A plain decimal number ("2.5", ".5", "1e0", "4e-05", " 0.5 ") keeps
// its exact value, whether or not ffmpeg would read it; any other text is read in ffmpeg's syntax ("00:00:05",
// "1500ms"), to the microsecond. Nothing when the text is neither.
std::optional<double> timeSeconds(const QString& text);

// The first of the clip's input seeks (the options before its "-i" at inputIndex) that is no time at all, in the
// order ffmpeg reads them; nothing when there is none. ffmpeg stops at the first time it cannot read, so a time
// before that seek which ffmpeg receives and cannot read ("-t .5") is the one refused, by ffmpeg: nothing then too.
const QString* unreadableInputSeek(const QStringList& args, qsizetype inputIndex);
