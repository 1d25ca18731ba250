// Scaling a decoded frame down to a long-side limit with the bytes of QImage's smooth scale, at less cost.
#pragma once

#include <QImage>

#include <optional>

// The image itself when maxSide < 1 or its longer side is at most maxSide; otherwise
// image.scaled(maxSide, maxSide, KeepAspectRatio, SmoothTransformation), byte for byte, except that the scale of
// an opaque image is opaque: alpha 65535 in every pixel, where Qt's filter can leave less. opaque, when the caller
// knows it, is isOpaqueRgba64(image), so that the frame is not read a second time for it. Throws a system error
// (EAGAIN) when Qt's thread pool, which its scale waits on, could start no thread at all.
QImage fitToMaxSide(const QImage& image, int maxSide, std::optional<bool> opaque = std::nullopt);

// True when image is Format_RGBA64 and every alpha in it is 65535.
bool isOpaqueRgba64(const QImage& image);
