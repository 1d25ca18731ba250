// Stills as a clip's source: a picture Qt reads, made into the sensor signal of the look it is made for.
#pragma once

#include "source/inversedevelop.h"
#include "source/panzoom.h"

#include <QImage>
#include <QString>

namespace standin
{

// Reads a still with Qt (PNG, JPEG, TIFF, 8 or 16 bit; turned as its orientation tag says) as 16-bit RGB in
// sRGB. False with a message when Qt cannot read it.
bool readStill(const QString& path, QImage* image, QString* error);

// Whether Qt recognises path as a picture (otherwise it is taken for a video).
bool isStill(const QString& path);

// The signal planes of picture for a clip of clipWidth x clipHeight: the picture scaled down (smoothly)
// only as far as the pan's closest view still has a picture pixel per clip pixel, then developed backwards.
SignalPlanes stillPlanes(const QImage& picture, uint32_t clipWidth, uint32_t clipHeight,
                         const InverseDevelopment& inverse);

} // namespace standin
