// Camera raw files as a clip's source: the real Bayer mosaic read through LibRaw.
#pragma once

#include "source/panzoom.h"

#include "clip/clipformat.h"
#include "clip/recordedvalues.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace standin
{

// What a raw file gives the clip: its mosaic in the stand-in's RGGB order and 12-bit levels, and the facts
// the camera recorded.
struct RawPicture {
    Mosaic mosaic;  // cropped from the visible area to start on a red site, even width and height
    QString camera; // make and model
    bool hasWhiteBalance = false;
    double kelvin = kKelvin.fallback, tint = 0; // the as-shot white balance in the stand-in sensor's terms
    double iso = 0, shutter = 0, aperture = 0, focalLength = 0; // 0: not in the file
};

// Reads path through LibRaw; black and white levels (per site, with the file's black pattern) are mapped
// to black and white. False with a message for a file LibRaw cannot read or that is no RGB Bayer mosaic.
bool readRawPicture(const QString& path, uint32_t black, uint32_t white, RawPicture* out, QString* error);

// The kelvin and tint at which the stand-in sensor's response is in the ratios of a neutral surface under
// the camera's as-shot multipliers (red, green, blue), within the frame attributes' ranges.
void whiteBalanceOf(const double multipliers[3], double* kelvin, double* tint);

// The description's camera, white balance, ISO (added to "isoChoices" when missing) and frame metadata
// ("iso", "shutter_speed", "aperture", "focal_length", "white_balance_kelvin", "white_balance_tint") from what
// the file holds.
void describeRawPicture(const RawPicture& raw, QJsonObject& description);

// The mosaic demosaiced (each missing colour the mean of its nearest sites) into signal planes above black,
// for a pan over it.
SignalPlanes rawPlanes(const Mosaic& mosaic, double black);

} // namespace standin
