// The two answers to a frame command: the pixels streamed behind a reply line, or an image file.
#pragma once

#include <QImage>
#include <QString>

// Replies "bytes", "height" and "width", then writes the image's own buffer in one piece and flushes.
void streamFrame(const QImage& image);
// Writes the image to path in the format its suffix names, by replaceFile()'s rules, and replies "saved" once the
// whole file is in place; otherwise throws "Cannot save frame" and leaves nothing new behind.
void saveFrame(const QImage& image, const QString& path);
