// How the encoder bridge reads and writes the numbers of an ffmpeg command line.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A decimal number in the C locale, surrounding blanks ignored ("2.5", ".5", "1e0", " 0.5 "); nothing for
// anything else, and for the infinite and not-a-number readings ("inf", "nan", "1e400"), which ffmpeg refuses
// as times as well.
std::optional<double> decimalNumber(const QString& text);

// The decimal number, or 0 for anything that does not read as one.
double plainNumber(const QString& text);

// A base-10 signed 64-bit integer, surrounding blanks ignored; anything else (fractions, overflow) counts as 0.
int64_t wholeNumber(const QString& text);

// A digit string as a signed 32-bit integer; digits beyond its range count as 0.
int32_t sideLength(const QString& digits);

// value as a whole number bounded to [low, high]; not a number gives low. The bound is applied before the
// conversion, so a product that overflows (a seek of 1e300 seconds) never reaches an undefined cast.
int64_t boundedWhole(double value, int64_t low, int64_t high);

// 16 significant digits, the shorter of fixed and exponent form, no trailing zeros ("%.16g").
QString rateText(double rate);

// Fixed notation with exactly 9 decimals (2.5 gives 2.500000000).
QString secondsText(double seconds);
