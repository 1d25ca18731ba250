// Scaling a decoded frame down to a long-side limit with the bytes of QImage's smooth scale, at less cost.
#pragma once

#include <QImage>

// The image itself when maxSide < 1 or its longer side is at most maxSide; otherwise
// image.scaled(maxSide, maxSide, KeepAspectRatio, SmoothTransformation), byte for byte.
QImage fitToMaxSide(const QImage& image, int maxSide);

// True when image is Format_RGBA64 and every alpha in it is 65535.
bool isOpaqueRgba64(const QImage& image);
