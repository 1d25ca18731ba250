// The clip writer's frame source: frames handed over already compressed, so a clip can be copied band for band.
#pragma once

#include "clip/bands.h"
#include "clip/clipfacts.h"
#include "clip/clipformat.h"
#include "clip/filesink.h"

#include <functional>

namespace standin
{

// Gives frame i of the clip being written (whose facts are given) as compressed bands; false with a message.
using FrameSource = std::function<bool(uint64_t i, const ClipFacts& facts, CompressedFrame* out, QString* error)>;

// writeClip() with frames from source instead of content.frame, replacing a file at path or (Refuse) only
// making a new one.
bool writeClipFrom(const QString& path, FileSink::Existing existing, const ClipContent& content,
                   const FrameSource& source, QString* error);

} // namespace standin
