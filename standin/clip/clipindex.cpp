// The clip's private box: its description and where each frame band, the sound and the motion data lie.
#include "clip/clipindex.h"

namespace standin
{

namespace
{

// A clip holds at most this many bands in all (a day of 4K at 60 frames a second is about 170 million).
constexpr uint64_t kMaxBandsInClip = uint64_t(1) << 28;

// True when the size bytes at offset lie wholly in [start, end). Comparing size with end - offset,
// rather than offset + size with end, keeps a huge stored value from wrapping past the check. With
// end 100, offset 90 passes with size 10 and fails with 11; an empty payload may sit at end
// itself.
bool inside(uint64_t offset, uint64_t size, uint64_t start, uint64_t end)
{
    return offset >= start && offset <= end && size <= end - offset;
}

// Appends to index, which must be fresh: firstBand starts as {0} and gains one closing entry per
// frame. On failure the entries read so far stay in it.
bool readFrameTable(ByteReader in, uint64_t start, uint64_t end, ClipIndex* index, QString* error)
{
    // An entry is an 8-byte offset, a 4-byte band count and a 4-byte size per band, so a frame
    // with one band takes the 16 bytes used below.
    const uint64_t frames = in.u64();
    // Each frame needs at least 16 bytes in the table, which bounds the count by the box size.
    if (!in.ok() || frames > in.remaining() / 16) {
        *error = QStringLiteral("frame table is truncated");
        return false;
    }
    index->firstBand.reserve(frames + 1);
    for (uint64_t f = 0; f < frames; ++f) {
        uint64_t offset = in.u64();
        const uint32_t bands = in.u32();
        // The cap on the running total also keeps it within the 32 bits that firstBand stores.
        if (!in.ok() || bands == 0 || bands > in.remaining() / 4 || index->bandSize.size() + bands > kMaxBandsInClip) {
            *error = QStringLiteral("frame table is corrupt at frame %1").arg(f);
            return false;
        }
        for (uint32_t b = 0; b < bands; ++b) {
            const uint32_t size = in.u32();
            if (!inside(offset, size, start, end)) {
                *error = QStringLiteral("frame %1 lies outside the file").arg(f);
                return false;
            }
            index->bandOffset.push_back(offset);
            index->bandSize.push_back(size);
            // Only the first band's offset is stored, as a frame's bands lie back to back: offset
            // 1000 with sizes 50 and 70 puts them at 1000 and 1050.
            offset += size;
        }
        // Two frames of 3 and 2 bands leave firstBand as 0, 3, 5.
        index->firstBand.push_back(uint32_t(index->bandSize.size()));
    }
    return true;
}

// The optional block sum table: one entry per frame.
bool readBlockSumTable(ByteReader in, uint64_t start, uint64_t end, ClipIndex* index)
{
    const uint64_t frames = in.u64();
    // The frame table must have been read before this, since its frame count is what the entries
    // are matched against.
    if (!in.ok() || frames != index->frameCount() || frames > in.remaining() / 12)
        return false;
    for (uint64_t f = 0; f < frames; ++f) {
        const uint64_t offset = in.u64();
        const uint32_t size = in.u32();
        // A frame without sums has size 0, yet its offset must still lie within the range.
        if (!in.ok() || !inside(offset, size, start, end))
            return false;
        index->sumOffset.push_back(offset);
        index->sumSize.push_back(size);
    }
    return true;
}

// The checksums of the block sums, one per frame of the block sum table.
bool readBlockSumChecksums(ByteReader in, ClipIndex* index)
{
    const uint64_t frames = in.u64();
    // Without a block sum table sumSize is empty, so a checksum box that lists any entries is
    // refused.
    if (!in.ok() || frames != index->sumSize.size() || frames > in.remaining() / 4)
        return false;
    for (uint64_t f = 0; f < frames; ++f)
        index->sumChecksum.push_back(in.u32());
    return in.ok();
}

// Reads an offset and a count of items of unit bytes. Dividing the space first keeps count * unit
// from overflowing: 100 bytes hold at most 25 floats. Even an empty range needs an offset inside
// [start, end].
bool readRange(ByteReader in, uint64_t unit, uint64_t start, uint64_t end, uint64_t* offset, uint64_t* count)
{
    *offset = in.u64();
    *count = in.u64();
    return in.ok() && *count <= (end - start) / unit && inside(*offset, *count * unit, start, end);
}

} // namespace

// Call once per frame, in frame order, with at least one size: writeClipIndex takes the frame's
// offset from its first band, and readFrameTable refuses a frame with no bands.
void ClipIndex::addFrame(uint64_t offset, const std::vector<uint32_t>& sizes)
{
    for (uint32_t size : sizes) {
        bandOffset.push_back(offset);
        bandSize.push_back(size);
        offset += size;
    }
    firstBand.push_back(uint32_t(bandSize.size()));
}

// Call for every frame or for none, with size 0 where a frame has no sums, because the reader
// wants as many entries as there are frames.
void ClipIndex::addBlockSums(uint64_t offset, uint32_t size, uint32_t checksum)
{
    sumOffset.push_back(offset);
    sumSize.push_back(size);
    sumChecksum.push_back(checksum);
}

void writeClipIndex(BoxWriter& out, const ClipIndex& index)
{
    out.begin(kPrivateBox);
    out.beginFull("sbhd", 0, 0);
    out.u32(kFormatVersion);
    out.end();
    out.begin("desc");
    out.raw(index.descriptionJson.constData(), size_t(index.descriptionJson.size()));
    out.end();
    out.begin("fidx");
    out.u64(index.frameCount());
    for (uint64_t f = 0; f < index.frameCount(); ++f) {
        const uint32_t first = index.firstBand[f], next = index.firstBand[f + 1];
        out.u64(index.bandOffset[first]);
        out.u32(next - first);
        for (uint32_t b = first; b < next; ++b)
            out.u32(index.bandSize[b]);
    }
    out.end();
    // Optional: readers of clips without it develop the eighth scale from the full mosaic.
    if (!index.sumSize.empty()) {
        out.begin("fsum");
        out.u64(index.sumSize.size());
        for (size_t f = 0; f < index.sumSize.size(); ++f) {
            out.u64(index.sumOffset[f]);
            out.u32(index.sumSize[f]);
        }
        out.end();
        // A box of its own, so that readers which predate it still read the clip as before.
        out.begin("scrc");
        out.u64(index.sumChecksum.size());
        for (uint32_t checksum : index.sumChecksum)
            out.u32(checksum);
        out.end();
    }
    // Written even when the clip has no motion data or sound, since readClipIndex fails if either
    // box is absent.
    out.begin("gyro");
    out.u64(index.gyroOffset);
    out.u64(index.gyroFloats);
    out.end();
    out.begin("pcm ");
    out.u64(index.audioOffset);
    out.u64(index.audioBytes);
    out.end();
    out.end();
}

// The frame table is read before the block sums, and those before their checksums, as each step
// checks its count against the one before.
bool readClipIndex(ByteReader body, uint64_t dataStart, uint64_t dataEnd, ClipIndex* index, QString* error)
{
    Box box;
    if (!findBox(body, "sbhd", &box)) {
        *error = QStringLiteral("the clip has no format header");
        return false;
    }
    box.body.u32(); // version and flags of the full box
    if (box.body.u32() != kFormatVersion || !box.body.ok()) {
        *error = QStringLiteral("unsupported clip format version");
        return false;
    }
    if (!findBox(body, "desc", &box)) {
        *error = QStringLiteral("the clip has no description");
        return false;
    }
    index->descriptionJson =
        QByteArray(reinterpret_cast<const char*>(box.body.current()), qsizetype(box.body.remaining()));
    if (!findBox(body, "fidx", &box) || !readFrameTable(box.body, dataStart, dataEnd, index, error)) {
        // readFrameTable leaves its own message, so an empty one means the box was not found;
        // error must therefore be empty on entry.
        if (error->isEmpty())
            *error = QStringLiteral("the clip has no frame table");
        return false;
    }
    if (findBox(body, "fsum", &box) && !readBlockSumTable(box.body, dataStart, dataEnd, index)) {
        *error = QStringLiteral("the block sum table is corrupt");
        return false;
    }
    if (findBox(body, "scrc", &box) && !readBlockSumChecksums(box.body, index)) {
        *error = QStringLiteral("the block sum checksums are corrupt");
        return false;
    }
    if (!findBox(body, "gyro", &box) ||
        !readRange(box.body, 4, dataStart, dataEnd, &index->gyroOffset, &index->gyroFloats)) {
        *error = QStringLiteral("motion data lies outside the file");
        return false;
    }
    if (!findBox(body, "pcm ", &box) ||
        !readRange(box.body, 1, dataStart, dataEnd, &index->audioOffset, &index->audioBytes)) {
        *error = QStringLiteral("sound lies outside the file");
        return false;
    }
    return true;
}

} // namespace standin
