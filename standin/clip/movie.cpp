// The standard QuickTime part of a clip's movie box: movie header, video track and sound track.
#include "clip/movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace standin
{

namespace
{

// Movie time counts in milliseconds; each track has a finer timescale of its own.
constexpr uint32_t kMovieTimescale = 1000;
constexpr uint32_t kFrameDuration = 1000; // video ticks per frame; the timescale is the rate x 1000

// The identity transform. The ones in the first two columns are 16.16 fixed point, the last is
// 2.30, hence the different constants.
void matrix(BoxWriter& out)
{
    const uint32_t values[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : values)
        out.u32(v);
}

uint32_t videoTimescale(float frameRate)
{
    // Rounded to whole ticks per second, so 23.976 fps gives 23976 with frames of 1000 ticks. The
    // lower bound of 1 keeps toMovieTime() from dividing by zero.
    const double scaled = std::round(double(frameRate) * kFrameDuration);
    return uint32_t(std::clamp(scaled, 1.0, double(UINT32_MAX)));
}

uint64_t toMovieTime(uint64_t duration, uint32_t timescale)
{
    // 48 frames at 24 fps last 48000 ticks at 24000 per second, which gives 2000. The product is
    // formed in double because it could overflow 64 bits; a fraction is cut off.
    return uint64_t(double(duration) * kMovieTimescale / timescale);
}

// The duration is in movie time. nextTrack has to be above the ids in use: 3 with sound, 2
// without. Version 1 of the box is what makes the times and the duration 64 bits wide.
void movieHeader(BoxWriter& out, uint64_t duration, uint32_t nextTrack)
{
    out.beginFull("mvhd", 1, 0);
    out.u64(0);
    out.u64(0);
    out.u32(kMovieTimescale);
    out.u64(duration);
    out.u32(0x00010000); // preferred rate
    out.u16(0x0100);     // preferred volume
    out.zeros(10);
    matrix(out);
    out.zeros(24); // preview, poster, selection and current times
    out.u32(nextTrack);
    out.end();
}

// Takes its duration in movie time, unlike mediaHeader(), which wants the track's own ticks. Width
// and height stay 0 for sound.
void trackHeader(BoxWriter& out, uint32_t id, uint64_t duration, bool sound, uint32_t width, uint32_t height)
{
    out.beginFull("tkhd", 1, 0x7); // enabled, in movie, in preview
    out.u64(0);
    out.u64(0);
    out.u32(id);
    out.u32(0);
    out.u64(duration);
    out.zeros(8);
    out.u16(0);                  // layer
    out.u16(0);                  // alternate group
    out.u16(sound ? 0x0100 : 0); // volume
    out.u16(0);
    matrix(out);
    // 16.16 fixed point, so whole pixels go into the upper half.
    out.u32(width << 16);
    out.u32(height << 16);
    out.end();
}

void mediaHeader(BoxWriter& out, uint32_t timescale, uint64_t duration)
{
    out.beginFull("mdhd", 1, 0);
    out.u64(0);
    out.u64(0);
    out.u32(timescale);
    out.u64(duration);
    out.u16(0x55C4); // "und"
    out.u16(0);
    out.end();
}

void handler(BoxWriter& out, const char* subtype, const char* name)
{
    out.beginFull("hdlr", 0, 0);
    out.fourCC("mhlr");
    out.fourCC(subtype);
    out.zeros(12); // manufacturer, flags, flags mask
    // The length includes the closing zero of the name.
    out.raw(name, std::strlen(name) + 1);
    out.end();
}

void dataInformation(BoxWriter& out)
{
    out.begin("dinf");
    out.beginFull("dref", 0, 0);
    out.u32(1);
    out.beginFull("url ", 0, 1); // the data is in this file
    out.end();
    // The url box is closed already; these two close dref and then dinf.
    out.end();
    out.end();
}

void videoSampleEntry(BoxWriter& out, const MovieLayout& layout)
{
    out.begin(kVideoCodec);
    out.zeros(6);
    out.u16(1);    // data reference index
    out.zeros(16); // version, revision, vendor, temporal and spatial quality
    out.u16(uint16_t(layout.width));
    out.u16(uint16_t(layout.height));
    // Horizontal and vertical resolution in 16.16 fixed point: 0x48 is 72 pixels per inch.
    out.u32(0x00480000);
    out.u32(0x00480000);
    out.u32(0);
    out.u16(1); // frames per sample
    const char name[] = "Stand-in RAW mosaic";
    // The name sits in a fixed field of 32 bytes: a length byte, the text and zeros. Its 19
    // characters leave 31 - 19 = 12 zeros, and a name longer than 31 would break the layout.
    out.u8(uint8_t(sizeof(name) - 1));
    out.raw(name, sizeof(name) - 1);
    out.zeros(31 - (sizeof(name) - 1));
    out.u16(24);
    out.u16(0xFFFF); // no colour table
    out.end();
}

// 16-bit sound fits the classic little-endian entry; 24-bit (and rates above 65535) need the version 2
// linear PCM entry with its format flags.
void soundSampleEntry(BoxWriter& out, const MovieLayout& layout)
{
    // The classic entry keeps the rate in the upper 16 bits of a field, so 48000 Hz fits and 96000
    // Hz does not, even with 16-bit samples.
    const bool classic = layout.bitDepth == 16 && layout.sampleRate <= 0xFFFF;
    out.begin(classic ? "sowt" : "lpcm");
    out.zeros(6);
    out.u16(1);
    out.u16(classic ? 0 : 2);
    out.u16(0);
    out.u32(0);
    if (classic) {
        out.u16(uint16_t(layout.channels));
        out.u16(16);
        out.u16(0);
        out.u16(0);
        out.u32(layout.sampleRate << 16);
    } else {
        // In version 2 the old fields hold these fixed values, and the real channels, depth and
        // rate follow further down.
        out.u16(3);
        out.u16(16);
        out.u16(0xFFFE);
        out.u16(0);
        out.u32(0x00010000);
        // The size of this entry up to its last field, box header included: 36 bytes before this
        // field and 36 from here on.
        out.u32(72);
        double rate = layout.sampleRate;
        uint64_t bits = 0;
        // The rate is stored as a 64-bit float; copying its bits into an integer lets u64() write
        // them in the byte order of the other fields.
        std::memcpy(&bits, &rate, sizeof bits);
        out.u64(bits);
        out.u32(layout.channels);
        out.u32(0x7F000000);
        out.u32(layout.bitDepth);
        out.u32(0x4 | 0x8); // signed integer, packed, little-endian
        // Bytes per packet, a packet being one sample of all channels: 2 channels of 24 bits give
        // 6.
        out.u32(layout.channels * layout.bitDepth / 8);
        out.u32(1);
    }
    out.end();
}

// The two vectors are borrowed and must live until sampleTables() returns. sizes has to be set
// when constantSize is 0, and chunkOffsets when there are samples.
struct SampleTable {
    uint64_t sampleCount = 0;
    uint32_t sampleDelta = 1;
    uint32_t constantSize = 0; // 0: one size per sample in sizes
    const std::vector<uint32_t>* sizes = nullptr;
    uint32_t samplesPerChunk = 1;
    const std::vector<uint64_t>* chunkOffsets = nullptr;
};

void sampleTables(BoxWriter& out, const SampleTable& t)
{
    // A track without samples gets its tables all the same, with entry counts of 0.
    const bool any = t.sampleCount > 0;
    out.beginFull("stts", 0, 0);
    // One run covers the track, because all its samples last equally long.
    out.u32(any ? 1 : 0);
    if (any) {
        out.u32(uint32_t(t.sampleCount));
        out.u32(t.sampleDelta);
    }
    out.end();
    out.beginFull("stsc", 0, 0);
    out.u32(any ? 1 : 0);
    if (any) {
        // A single entry, starting at chunk 1 and using sample description 1, holds for all chunks
        // that follow, so the chunks must have equal numbers of samples.
        out.u32(1);
        out.u32(t.samplesPerChunk);
        out.u32(1);
    }
    out.end();
    out.beginFull("stsz", 0, 0);
    out.u32(t.constantSize);
    out.u32(uint32_t(t.sampleCount));
    // Sizes are listed one by one only when there is no common size. The list must be as long as
    // sampleCount, which is already written.
    if (t.constantSize == 0) {
        for (uint32_t size : *t.sizes)
            out.u32(size);
    }
    out.end();
    // 64-bit offsets, since the data of a clip can pass the 4 GiB that the 32-bit table reaches.
    out.beginFull("co64", 0, 0);
    out.u32(any ? uint32_t(t.chunkOffsets->size()) : 0);
    if (any) {
        for (uint64_t offset : *t.chunkOffsets)
            out.u64(offset);
    }
    out.end();
}

// What sets one track apart from the other; the nest of boxes around it is the same for both.
struct TrackShape {
    uint32_t id = 0;
    bool sound = false;
    uint32_t width = 0, height = 0;
    uint32_t timescale = 1;
    uint64_t duration = 0; // in the track's timescale
    const char* handlerType = nullptr;
    const char* handlerName = nullptr;
    // Writes the entry inside stsd. It must be set, as must the two handler strings, before the
    // shape goes to track().
    void (*sampleEntry)(BoxWriter&, const MovieLayout&) = nullptr;
    SampleTable table;
};

// The media header of the track's kind: video's graphics mode and colour, or sound's balance, all zero.
void mediaInformationHeader(BoxWriter& out, bool sound)
{
    out.beginFull(sound ? "smhd" : "vmhd", 0, sound ? 0 : 1);
    out.zeros(sound ? 4 : 8);
    out.end();
}

void track(BoxWriter& out, const MovieLayout& layout, const TrackShape& shape)
{
    out.begin("trak");
    // The shape's duration is in track ticks, and the track header wants movie time; the media
    // header below takes it as it is.
    trackHeader(out, shape.id, toMovieTime(shape.duration, shape.timescale), shape.sound, shape.width, shape.height);
    out.begin("mdia");
    mediaHeader(out, shape.timescale, shape.duration);
    handler(out, shape.handlerType, shape.handlerName);
    out.begin("minf");
    mediaInformationHeader(out, shape.sound);
    dataInformation(out);
    out.begin("stbl");
    out.beginFull("stsd", 0, 0);
    out.u32(1);
    shape.sampleEntry(out, layout);
    // Closes stsd; the sample tables beside it still belong to stbl. The four ends after them
    // close stbl, minf, mdia and trak.
    out.end();
    sampleTables(out, shape.table);
    out.end();
    out.end();
    out.end();
    out.end();
}

void videoTrack(BoxWriter& out, const MovieLayout& layout)
{
    TrackShape shape;
    shape.id = 1;
    shape.width = layout.width;
    shape.height = layout.height;
    shape.timescale = videoTimescale(layout.frameRate);
    // A frame lasts 1000 ticks whatever the rate, which sits in the timescale: 48 frames are 48000
    // ticks.
    shape.duration = uint64_t(layout.frameSizes.size()) * kFrameDuration;
    shape.handlerType = "vide";
    shape.handlerName = "VideoHandler";
    shape.sampleEntry = videoSampleEntry;
    shape.table.sampleCount = layout.frameSizes.size();
    shape.table.sampleDelta = kFrameDuration;
    shape.table.sizes = &layout.frameSizes;
    // Each frame is a chunk of its own, with the default of one sample per chunk. The block sums
    // between the frames are thus skipped.
    shape.table.chunkOffsets = &layout.frameOffsets;
    track(out, layout, shape);
}

void soundTrack(BoxWriter& out, const MovieLayout& layout)
{
    // The table points at this local vector, which works because track() has written everything
    // before the function returns.
    const std::vector<uint64_t> chunks{layout.audioOffset};
    TrackShape shape;
    shape.id = 2;
    shape.sound = true;
    shape.timescale = layout.sampleRate;
    shape.duration = layout.audioFrames;
    shape.handlerType = "soun";
    shape.handlerName = "SoundHandler";
    shape.sampleEntry = soundSampleEntry;
    shape.table.sampleCount = layout.audioFrames;
    // One sample of all channels is the unit here: 2 channels of 16 bits give 4 bytes, so no list
    // of sizes is needed.
    shape.table.constantSize = layout.channels * layout.bitDepth / 8;
    // The sound lies in one piece in the file, so it is a single chunk holding all samples.
    shape.table.samplesPerChunk = uint32_t(layout.audioFrames);
    shape.table.chunkOffsets = &chunks;
    track(out, layout, shape);
}

} // namespace

void writeMovieTracks(BoxWriter& out, const MovieLayout& layout)
{
    // Computed from the same ticks and timescale as in videoTrack(), so the movie header and the
    // track header agree.
    const uint64_t videoDuration =
        toMovieTime(uint64_t(layout.frameSizes.size()) * kFrameDuration, videoTimescale(layout.frameRate));
    const uint64_t soundDuration = layout.hasAudio ? toMovieTime(layout.audioFrames, layout.sampleRate) : 0;
    // The movie lasts as long as its longer track: 2000 for the picture and 2500 for the sound
    // give 2500.
    movieHeader(out, std::max(videoDuration, soundDuration), layout.hasAudio ? 3 : 2);
    videoTrack(out, layout);
    if (layout.hasAudio)
        soundTrack(out, layout);
}

} // namespace standin
