// How well a clip made from a picture gives it back: the PSNR of a developed frame against the picture.
#pragma once

#include "develop/develop.h"

#include <QImage>
#include <QJsonObject>

#include <cstdint>
#include <string>

namespace standin
{

class ClipFile;

// The look a clip's frames develop in with its recorded white balance, exposure, ISO and gamut, and gamma.
Look recordedLook(const QJsonObject& description, const std::string& gamma);

// The picture at a decode scale: each output pixel the mean of its cell of picture pixels, averaged in the
// linear light of the gamma's curve and encoded again, as 16-bit RGBX.
QImage pictureAtScale(const QImage& picture, DecodeScale scale, const std::string& gamma);

// Peak signal-to-noise ratio in decibels of a developed frame (RGBA, 16 bits) against a picture of the same
// size, over the three colour channels with the peak at full scale; infinite when they are equal.
double psnr(const uint16_t* developed, const QImage& picture);

// Frame index of clip developed in gamma at scale (with the clip's recorded white balance and gamut) against
// picture (scaled as pictureAtScale does); the picture must be the clip's size.
double roundTripPsnr(const ClipFile& clip, uint64_t index, DecodeScale scale, const QImage& picture,
                     const std::string& gamma);

} // namespace standin
