// Writing a minimal DNG: the header, one IFD with its tags in ascending order, the values that do not fit
// in an entry, then the image strip.
#include "tests/support/dngwriter.h"

#include <QByteArray>
#include <QFile>

#include <cmath>
#include <map>

namespace testsupport
{

namespace
{

// Builds the complete file in memory and writes it in one go. Small helpers encode tag values as
// little-endian entries, and writeDng() gathers them in two maps, whose key order gives the
// ascending tags. ifdSize() predicts the length of each directory so that the offsets pointing
// forward can be filled in before appendIfd() emits anything. The two functions must therefore
// agree byte for byte on the layout.
enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSRational = 10 };

// The count is in values, not bytes: nine signed rationals have count 9 and 72 bytes of data.
struct Entry {
    Type type;
    uint32_t count;
    QByteArray data; // little-endian values
};

void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray& b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}

Entry shorts(std::initializer_list<uint16_t> values)
{
    Entry e{kShort, uint32_t(values.size()), {}};
    for (uint16_t v : values)
        put16(e.data, v);
    return e;
}

Entry longs(std::initializer_list<uint32_t> values)
{
    Entry e{kLong, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        put32(e.data, v);
    return e;
}

Entry bytes(std::initializer_list<uint8_t> values)
{
    Entry e{kByte, uint32_t(values.size()), {}};
    for (uint8_t v : values)
        e.data.append(char(v));
    return e;
}

Entry ascii(const QString& text)
{
    // The terminating NUL belongs to the count, so "AB" counts 3 and an empty text still counts 1.
    QByteArray data = text.toLatin1();
    data.append('\0');
    return {kAscii, uint32_t(data.size()), data};
}

Entry rationals(Type type, std::initializer_list<double> values)
{
    Entry e{type, uint32_t(values.size()), {}};
    for (double v : values) {
        const uint32_t denominator = 10000;
        // Values are rounded to steps of 1/10000: 0.02 becomes 200/10000. The cast through int32_t
        // keeps negative numbers in two's complement for the signed type, and limits the magnitude
        // to about 214748.
        put32(e.data, uint32_t(int32_t(std::lround(v * denominator))));
        put32(e.data, denominator);
    }
    return e;
}

// Appends an IFD at offset (its entries, then the values that do not fit in one) to file.
void appendIfd(QByteArray& file, const std::map<uint16_t, Entry>& tags)
{
    const auto offset = uint32_t(file.size());
    // Offsets are absolute in the file, so file has to hold everything that precedes this
    // directory. The overflow values start after the 2-byte entry count, 12 bytes per entry and
    // the 4-byte link: two tags at offset 8 give 8 + 2 + 24 + 4 = 38.
    uint32_t next = offset + 2 + 12 * uint32_t(tags.size()) + 4;
    QByteArray extra;
    put16(file, uint16_t(tags.size()));
    for (const auto& [tag, e] : tags) {
        put16(file, tag);
        put16(file, e.type);
        put32(file, e.count);
        // Up to four bytes sit in the entry itself, left-aligned and zero-filled: one short takes
        // two bytes plus two of padding.
        if (e.data.size() <= 4) {
            file.append(e.data);
            file.append(QByteArray(4 - e.data.size(), '\0'));
        } else {
            put32(file, next);
            extra.append(e.data);
            // Padding to an even length keeps the next value on an even offset; the entry's count
            // does not include it.
            if (e.data.size() & 1)
                extra.append('\0');
            next += uint32_t(e.data.size() + (e.data.size() & 1));
        }
    }
    put32(file, 0); // no further IFD
    file.append(extra);
}

// Mirrors the layout of appendIfd(), including the padding of odd values; a change to one needs
// the same change in the other.
uint32_t ifdSize(const std::map<uint16_t, Entry>& tags)
{
    uint32_t size = 2 + 12 * uint32_t(tags.size()) + 4;
    for (const auto& [tag, e] : tags)
        if (e.data.size() > 4)
            size += uint32_t(e.data.size() + (e.data.size() & 1));
    return size;
}

} // namespace

bool writeDng(const QString& path, const DngPicture& p)
{
    // Two bytes per photosite, so 640x360 gives 460800. The strip length comes from the dimensions
    // alone, so p.values must hold width * height samples to match it.
    const uint32_t imageBytes = p.width * p.height * 2;
    std::map<uint16_t, Entry> tags{
        {254, longs({0})},
        {256, longs({p.width})},
        {257, longs({p.height})},
        {258, shorts({16})},
        {259, shorts({1})},
        {262, shorts({32803})}, // colour filter array
        {271, ascii(p.make)},
        {272, ascii(p.model)},
        {273, longs({0})}, // the strip's offset, set below
        {277, shorts({1})},
        {278, longs({p.height})},
        {279, longs({imageBytes})},
        {284, shorts({1})},
        {33421, shorts({2, 2})},
        {33422, bytes({p.pattern[0], p.pattern[1], p.pattern[2], p.pattern[3]})},
        {34665, longs({0})}, // the EXIF IFD's offset, set below
        {50706, bytes({1, 4, 0, 0})},
        {50708, ascii(p.make + " " + p.model)},
        {50714, longs({p.blackLevel})},
        {50717, longs({p.whiteLevel})},
        {50721, rationals(kSRational, {1, 0, 0, 0, 1, 0, 0, 0, 1})},
        {50778, shorts({21})}, // D65
    };
    // The first component decides for all three.
    if (p.asShotNeutral[0] > 0)
        tags[50728] = rationals(kRational, {p.asShotNeutral[0], p.asShotNeutral[1], p.asShotNeutral[2]});
    // The exposure facts live in the EXIF IFD, as cameras write them.
    std::map<uint16_t, Entry> exif{{36864, {kUndefined, 4, QByteArray("0230")}}}; // ExifVersion
    if (p.exposureTime > 0)
        exif[33434] = rationals(kRational, {p.exposureTime});
    if (p.fNumber > 0)
        exif[33437] = rationals(kRational, {p.fNumber});
    if (p.iso > 0)
        exif[34855] = shorts({p.iso});
    if (p.focalLength > 0)
        exif[37386] = rationals(kRational, {p.focalLength});

    // Every optional tag must be in its map by now, since one added later would shift what
    // follows. An EXIF directory with just its version takes 2 + 12 + 4 = 18 bytes, which puts the
    // strip at exifOffset + 18.
    const uint32_t ifdOffset = 8, exifOffset = ifdOffset + ifdSize(tags);
    // Replacing the zero placeholders leaves the sizes as computed, because a single long fits in
    // its entry either way.
    tags[34665] = longs({exifOffset});
    tags[273] = longs({exifOffset + ifdSize(exif)});

    // Byte-order mark, magic number and directory offset make up the 8 bytes that ifdOffset counts
    // on.
    QByteArray file("II");
    put16(file, 42);
    put32(file, ifdOffset);
    appendIfd(file, tags);
    appendIfd(file, exif);
    for (uint16_t v : p.values)
        put16(file, v);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

} // namespace testsupport
