// The copy of a processed image's pixels out of the SDK's buffer into an image the program owns.
#pragma once

#include <QImage>

#include <cstdint>

// A Format_RGBA64 image of width x height holding a copy of the packed rows at pixels (width x 8 bytes each).
// It is written into spare's buffer when spare is its only holder and has that size and format: those pages
// are mapped already, where a fresh frame-sized buffer takes a page fault for every 4 KiB it is written.
// Otherwise spare is let go and a new buffer is taken. A null image when no buffer can be had.
// Large frames are copied in bands on helper threads (the calling thread does what they cannot). opaque, when
// given, is set in the same pass: true when every alpha of the copy is 65535.
QImage copyFramePixels(const void* pixels, uint32_t width, uint32_t height, QImage spare, bool* opaque = nullptr);

// Sets bytes [0, size) of buffer to zero, large buffers in bands on the same helper threads.
void clearFrameBuffer(void* buffer, size_t size);
