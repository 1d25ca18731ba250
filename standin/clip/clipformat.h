// Stand-in clip files: reading and writing the boxes, the description, the mosaic payloads, sound and gyroscope.
#pragma once

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace standin
{

// The description is the JSON object stored in the clip's private box; `brawclip info` prints it.
// Keys (all written by `brawclip make`; a reader fills missing ones with the defaults of defaultDescription()):
//   "width", "height" (pixels), "frameRate" (stored and read back as a 32-bit float), "frameCount",
//   "camera" (camera type), "generation" (colour science generation, integer),
//   "gamma", "gamut", "lutMode" (recorded strings), "gammas", "gamuts" (arrays of allowed strings),
//   "highlightRecovery" (0 or 1), "toneCurve" (the clip's own custom curve: "contrast", "saturation",
//   "midpoint", "highlights", "shadows", "whiteLevel", "blackLevel", "videoBlackLevel"),
//   "toneCurveDefaults" (per gamma name, the same eight keys; gammas not listed use built-in defaults),
//   "kelvin", "tint", "exposure", "iso" (recorded frame values), "isoChoices" (array of numbers),
//   "metadata" (clip metadata object), "frameMetadata" (per-frame metadata object; its "timecode" is
//   advanced by the frame index from "startTimecode"), "startTimecode" ("HH:MM:SS:FF"),
//   "blackLevel", "whiteLevel" (sensor levels of the 12-bit mosaic),
//   "audio" (absent without sound; else "sampleRate", "channels", "bitDepth" 16 or 24, "sampleCount"),
//   "gyro" (absent without motion data; else "rate", "size", "count"),
//   "attributes" (optional overrides of the SDK attribute table, read by the stand-in library).
QJsonObject defaultDescription();

// The description with every key it lacks taken from defaultDescription() (what ClipFile::description() gives).
QJsonObject withDefaults(const QJsonObject& description);

// The per-frame metadata of frame index: "frameMetadata" with its "timecode" set to "startTimecode" advanced by
// index frames (at the frame rate rounded to whole frames, wrapping at 24 hours), and its "iso",
// "white_balance_kelvin" and "white_balance_tint" set to "iso", "kelvin" and "tint" as the frame's processing
// attributes report them. (ClipFile::description() holds frame 0's as "frameMetadata".)
QJsonObject frameMetadataFor(const QJsonObject& description, uint64_t index);

// start ("HH:MM:SS:FF", also with ';' before the frames) advanced by frames at frameRate rounded to whole
// frames, wrapping at 24 hours, as "HH:MM:SS:FF"; start itself when it is not a timecode.
QString advanceTimecode(const QString& start, double frameRate, uint64_t frames);

struct AudioTrack {
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
    uint32_t bitDepth = 16;
    std::vector<uint8_t> pcm; // interleaved little-endian samples
};

// One frame's sensor image: a 12-bit RGGB Bayer mosaic, row-major, width x height values.
struct Mosaic {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> values;
};

// What a writer stores; frames come from a callback so that a long clip never sits in memory at once.
struct ClipContent {
    QJsonObject description;
    std::function<Mosaic(uint64_t index)> frame; // called once per frame, in order
    std::shared_ptr<AudioTrack> audio;           // null: no sound track
    std::vector<float> gyroSamples;              // count x size floats; empty: no motion data
};

// Writes a complete clip; false with a message in error on failure (nothing is left at path then).
// The stored description is content.description with "frameRate" rounded to single precision, "audio" set
// from content.audio (removed without it) and "gyro.count" set to gyroSamples.size() / "gyro.size". Motion
// samples need a "gyro" object with "rate" and "size"; frames must be "width" x "height".
bool writeClip(const QString& path, const ClipContent& content, QString* error);

class ClipFile;

// Writes frames [firstFrame, firstFrame + frameCount) of source into a new clip at path, copying their stored
// bands as they are, with the sound and motion samples of the same span of time (to the end of both when the
// span reaches the clip's last frame). The description is the source's with "frameCount" and "startTimecode"
// moved to the span. progress, when set, is called after each frame with the share written so far (0..1].
// False with a message when the span lies outside the source, a band cannot be read, or the file cannot be
// written (nothing is left at path then).
bool writeClipSpan(const ClipFile& source, uint64_t firstFrame, uint64_t frameCount, const QString& path,
                   const std::function<void(float)>& progress, QString* error);

class ClipFile
{
public:
    // Null with a message in error when the file is missing, truncated or not a stand-in clip.
    static std::unique_ptr<ClipFile> open(const QString& path, QString* error);
    virtual ~ClipFile() = default;

    virtual const QJsonObject& description() const = 0;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual float frameRate() const = 0;
    virtual uint64_t frameCount() const = 0;

    // A frame payload is stored in independently compressed bands of whole mosaic rows, so that
    // several threads can decompress one frame. Both calls are thread-safe.
    virtual uint32_t bandCount(uint64_t frameIndex) const = 0;
    // First row and row count of one band.
    virtual void bandRows(uint64_t frameIndex, uint32_t band, uint32_t* firstRow, uint32_t* rowCount) const = 0;
    // Decompresses one band into rows [firstRow, firstRow + rowCount) of mosaic (width x height values).
    virtual bool readBand(uint64_t frameIndex, uint32_t band, uint16_t* mosaic) const = 0;
    // One band's stored bytes as they lie in the file (a zstd frame), for copying a clip without
    // recompressing it; false when the band does not exist or cannot be read.
    virtual bool readStoredBand(uint64_t frameIndex, uint32_t band, std::vector<uint8_t>* bytes) const
    {
        (void)frameIndex, (void)band, (void)bytes;
        return false;
    }

    // A frame may also store its mosaic summed over blocks of 8x8 photosites, so that an eighth-scale decode
    // reads a sixteenth of the data: per block four uint16 values, the sums of its 16 red photosites, its 16
    // greens on red rows, its 16 greens on blue rows and its 16 blue ones; (width / 8) x (height / 8) blocks,
    // row-major. False when the frame stores none, or none whose checksum holds (clips written before the
    // checksums existed); the development then bins the full mosaic. Thread-safe.
    virtual bool readBlockSums(uint64_t frameIndex, uint16_t* sums) const
    {
        (void)frameIndex;
        (void)sums;
        return false;
    }

    // Whether frame frameIndex stores block sums that a decode may use (with their checksum), so that
    // readBlockSums() must give them.
    virtual bool storesBlockSums(uint64_t frameIndex) const
    {
        (void)frameIndex;
        return false;
    }

    // Reads everything frame frameIndex stores through the checks a decode makes: every band must decompress
    // to exactly its rows and pass its checksum, stored block sums must read and pass theirs. Where the frame
    // stores block sums, the bands must also give those sums again, so that a whole band in another band's
    // place, or from another frame, fails too. False with what failed in problem. Thread-safe.
    bool verifyFrame(uint64_t frameIndex, QString* problem) const;

    // The description holds "audio" exactly when the clip has a sound track; the samples are read on the
    // first call.
    virtual std::shared_ptr<const AudioTrack> audio() const = 0; // null without sound
    virtual const std::vector<float>& gyroSamples() const = 0;   // count x size floats

    // The stored motion data piecewise, for readers that need a block at a time: a long clip's samples are
    // hundreds of MB. The floats [first, first + count) of gyroSamples(); false when they lie past the end
    // or cannot be read. Thread-safe.
    virtual uint64_t gyroFloatCount() const { return gyroSamples().size(); }
    virtual bool readGyroFloats(uint64_t first, uint64_t count, float* out) const
    {
        const std::vector<float>& all = gyroSamples();
        if (first > all.size() || count > all.size() - first)
            return false;
        std::copy(all.begin() + ptrdiff_t(first), all.begin() + ptrdiff_t(first + count), out);
        return true;
    }
};

} // namespace standin
