// Reading a clip: the movie box and private index checked at open, frame bands read with pread on demand.
#include "clip/bands.h"
#include "clip/checksum.h"
#include "clip/clipfacts.h"
#include "clip/clipformat.h"
#include "clip/clipindex.h"

#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace standin
{

namespace
{

// The movie box holds only tables and the description; anything larger is not one of our clips.
constexpr uint64_t kMaxMovieBox = uint64_t(256) << 20;
// Our clips have three top-level boxes; tools may add a few (free, wide, udta). A file of thousands of tiny
// boxes is not a clip, and walking it would cost a read each.
constexpr int kMaxTopBoxes = 64;

bool readAt(int fd, void* data, size_t size, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

struct TopBox {
    uint64_t offset = 0;     // of the header
    uint64_t bodyOffset = 0; // of the contents
    uint64_t bodySize = 0;
};

// Reads the header of the top-level box at offset; false when it does not fit in the file.
bool topBox(int fd, uint64_t offset, uint64_t fileSize, std::string* type, TopBox* box)
{
    uint8_t header[16];
    if (fileSize - offset < 8 || !readAt(fd, header, 8, offset))
        return false;
    ByteReader in(header, 8);
    uint64_t size = in.u32();
    *type = in.fourCC();
    uint64_t headerSize = 8;
    if (size == 1) {
        if (fileSize - offset < 16 || !readAt(fd, header + 8, 8, offset + 8))
            return false;
        ByteReader large(header + 8, 8);
        size = large.u64();
        headerSize = 16;
    } else if (size == 0) {
        size = fileSize - offset;
    }
    if (size < headerSize || size > fileSize - offset)
        return false;
    *box = TopBox{offset, offset + headerSize, size - headerSize};
    return true;
}

class ClipFileImpl : public ClipFile
{
public:
    ~ClipFileImpl() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool open(const QString& path, QString* error);

    const QJsonObject& description() const override { return description_; }
    uint32_t width() const override { return facts_.width; }
    uint32_t height() const override { return facts_.height; }
    float frameRate() const override { return facts_.frameRate; }
    uint64_t frameCount() const override { return facts_.frameCount; }

    uint32_t bandCount(uint64_t frameIndex) const override
    {
        if (frameIndex >= facts_.frameCount)
            return 0;
        return index_.firstBand[frameIndex + 1] - index_.firstBand[frameIndex];
    }

    void bandRows(uint64_t frameIndex, uint32_t band, uint32_t* firstRow, uint32_t* rowCount) const override
    {
        const uint32_t count = bandCount(frameIndex);
        if (band >= count) {
            *firstRow = *rowCount = 0;
            return;
        }
        splitRows(facts_.height, count, band, firstRow, rowCount);
    }

    bool readBand(uint64_t frameIndex, uint32_t band, uint16_t* mosaic) const override;
    bool readStoredBand(uint64_t frameIndex, uint32_t band, std::vector<uint8_t>* bytes) const override;
    bool readBlockSums(uint64_t frameIndex, uint16_t* sums) const override;
    // Sums without a checksum (clips written before there was one) are never used, so there is nothing of
    // them to verify.
    bool storesBlockSums(uint64_t frameIndex) const override
    {
        return frameIndex < index_.sumSize.size() && index_.sumSize[frameIndex] != 0 &&
               frameIndex < index_.sumChecksum.size();
    }

    std::shared_ptr<const AudioTrack> audio() const override;
    const std::vector<float>& gyroSamples() const override;
    uint64_t gyroFloatCount() const override { return index_.gyroFloats; }
    bool readGyroFloats(uint64_t first, uint64_t count, float* out) const override;

private:
    enum class StoredSums { None, Unchecked, Intact, Damaged };
    StoredSums readStoredSums(uint64_t frameIndex, uint16_t* sums) const;
    bool readMovie(uint64_t fileSize, QString* error);
    bool checkPayloads(QString* error);

    int fd_ = -1;
    QJsonObject description_;
    ClipFacts facts_;
    ClipIndex index_;
    mutable std::once_flag gyroOnce_;
    mutable std::vector<float> gyro_;
    mutable std::once_flag audioOnce_;
    mutable std::shared_ptr<const AudioTrack> audio_;
};

bool ClipFileImpl::open(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {
    };
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    if (!readMovie(uint64_t(info.st_size), error) || !checkPayloads(error)) {
        *error = QStringLiteral("%1 is not a readable clip: %2").arg(path, *error);
        return false;
    }
    return true;
}

// Walks the top-level boxes: ftyp first, then mdat and moov in either order; the index inside moov must
// point into mdat.
bool ClipFileImpl::readMovie(uint64_t fileSize, QString* error)
{
    std::string type;
    TopBox box, mdat, moov;
    bool haveData = false, haveMovie = false;
    if (!topBox(fd_, 0, fileSize, &type, &box) || type != "ftyp") {
        *error = QStringLiteral("no file type box");
        return false;
    }
    int boxes = 0;
    for (uint64_t offset = box.bodyOffset + box.bodySize; offset < fileSize; offset = box.bodyOffset + box.bodySize) {
        if (++boxes > kMaxTopBoxes) {
            *error = QStringLiteral("too many top-level boxes");
            return false;
        }
        if (!topBox(fd_, offset, fileSize, &type, &box)) {
            *error = QStringLiteral("truncated box at offset %1").arg(offset);
            return false;
        }
        if (type == "mdat" && !haveData)
            mdat = box, haveData = true;
        else if (type == "moov" && !haveMovie)
            moov = box, haveMovie = true;
    }
    if (!haveData || !haveMovie || moov.bodySize > kMaxMovieBox) {
        *error =
            haveData && haveMovie ? QStringLiteral("movie box too large") : QStringLiteral("no movie or media data");
        return false;
    }
    std::vector<uint8_t> bytes(moov.bodySize);
    Box priv;
    if (!readAt(fd_, bytes.data(), bytes.size(), moov.bodyOffset) ||
        !findBox(ByteReader(bytes.data(), bytes.size()), kPrivateBox, &priv)) {
        *error = QStringLiteral("not a stand-in clip");
        return false;
    }
    return readClipIndex(priv.body, mdat.bodyOffset, mdat.bodyOffset + mdat.bodySize, &index_, error);
}

bool ClipFileImpl::checkPayloads(QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(index_.descriptionJson, &parse);
    if (!doc.isObject()) {
        *error = QStringLiteral("the description is not a JSON object");
        return false;
    }
    description_ = withDefaults(doc.object());
    if (!readClipFacts(doc.object(), &facts_, error))
        return false;
    if (index_.frameCount() != facts_.frameCount) {
        *error = QStringLiteral("the frame table does not hold %1 frames").arg(facts_.frameCount);
        return false;
    }
    for (uint64_t f = 0; f < facts_.frameCount; ++f) {
        if (bandCount(f) > facts_.height) {
            *error = QStringLiteral("frame %1 has more bands than rows").arg(f);
            return false;
        }
    }
    if (index_.audioBytes != (facts_.hasAudio ? facts_.audioBytes() : 0) ||
        index_.gyroFloats != (facts_.hasGyro ? facts_.gyroCount * facts_.gyroSize : 0)) {
        *error = QStringLiteral("sound or motion data does not match the description");
        return false;
    }
    return true;
}

// Motion data is read only when asked for, like sound: the SDK's sample reads take it a block at a time.
const std::vector<float>& ClipFileImpl::gyroSamples() const
{
    std::call_once(gyroOnce_, [this] {
        std::vector<float> all(index_.gyroFloats);
        if (readGyroFloats(0, all.size(), all.data()))
            gyro_ = std::move(all);
    });
    return gyro_;
}

bool ClipFileImpl::readGyroFloats(uint64_t first, uint64_t count, float* out) const
{
    if (first > index_.gyroFloats || count > index_.gyroFloats - first)
        return false;
    return readAt(fd_, out, size_t(count) * sizeof(float), index_.gyroOffset + first * sizeof(float));
}

bool ClipFileImpl::readBand(uint64_t frameIndex, uint32_t band, uint16_t* mosaic) const
{
    if (band >= bandCount(frameIndex) || !mosaic)
        return false;
    uint32_t first = 0, rows = 0;
    splitRows(facts_.height, bandCount(frameIndex), band, &first, &rows);
    const size_t b = index_.firstBand[frameIndex] + band;
    thread_local std::vector<uint8_t> buffer;
    buffer.resize(index_.bandSize[b]);
    if (!readAt(fd_, buffer.data(), buffer.size(), index_.bandOffset[b]))
        return false;
    return decompressBand(buffer.data(), buffer.size(), mosaic + size_t(first) * facts_.width,
                          size_t(rows) * facts_.width);
}

bool ClipFileImpl::readStoredBand(uint64_t frameIndex, uint32_t band, std::vector<uint8_t>* bytes) const
{
    if (band >= bandCount(frameIndex) || !bytes)
        return false;
    const size_t b = index_.firstBand[frameIndex] + band;
    bytes->resize(index_.bandSize[b]);
    return readAt(fd_, bytes->data(), bytes->size(), index_.bandOffset[b]);
}

ClipFileImpl::StoredSums ClipFileImpl::readStoredSums(uint64_t frameIndex, uint16_t* sums) const
{
    const uint64_t expected = uint64_t(facts_.width / 8) * (facts_.height / 8) * 8;
    if (frameIndex >= index_.sumSize.size() || index_.sumSize[frameIndex] != expected || expected == 0 || !sums)
        return StoredSums::None;
    if (frameIndex >= index_.sumChecksum.size())
        return StoredSums::Unchecked;
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "block sums are stored little-endian");
    if (!readAt(fd_, sums, size_t(expected), index_.sumOffset[frameIndex]))
        return StoredSums::Damaged;
    const bool intact =
        crc32(reinterpret_cast<const uint8_t*>(sums), size_t(expected)) == index_.sumChecksum[frameIndex];
    return intact ? StoredSums::Intact : StoredSums::Damaged;
}

// Only sums whose checksum holds are used: without one (older clips) a damaged byte would change the
// picture unnoticed, while binning the mosaic, whose bands zstd checks, gives the same bytes.
bool ClipFileImpl::readBlockSums(uint64_t frameIndex, uint16_t* sums) const
{
    return readStoredSums(frameIndex, sums) == StoredSums::Intact;
}

std::shared_ptr<const AudioTrack> ClipFileImpl::audio() const
{
    // Sound is read only when asked for: a long clip's track is large and most users never touch it.
    std::call_once(audioOnce_, [this] {
        if (!facts_.hasAudio)
            return;
        auto track = std::make_shared<AudioTrack>();
        track->sampleRate = facts_.sampleRate;
        track->channels = facts_.channels;
        track->bitDepth = facts_.bitDepth;
        track->pcm.resize(index_.audioBytes);
        if (readAt(fd_, track->pcm.data(), track->pcm.size(), index_.audioOffset))
            audio_ = std::move(track);
    });
    return audio_;
}

} // namespace

std::unique_ptr<ClipFile> ClipFile::open(const QString& path, QString* error)
{
    auto clip = std::make_unique<ClipFileImpl>();
    QString message;
    if (!clip->open(path, &message)) {
        if (error)
            *error = message;
        return nullptr;
    }
    return clip;
}

namespace
{

// The first mosaic row of a block row whose sums, made again from the frame's decompressed bands, differ
// from the sums the frame stores, or -1 when all agree. Each band passes its own checksum even when it lies
// in another band's place or belongs to another frame; the stored sums, made from the mosaic as it was
// recorded, are what tells. Only the whole 8x8 blocks are summed, which every band of 16 rows or more reaches.
int64_t firstRowUnlikeItsSums(const Mosaic& mosaic, const std::vector<uint16_t>& stored)
{
    const std::vector<uint8_t> made = blockSums(mosaic);
    const size_t perBlockRow = size_t(mosaic.width / 8) * 4;
    for (size_t i = 0; i < stored.size() && 2 * i + 1 < made.size(); ++i)
        if (stored[i] != uint16_t(made[2 * i] | made[2 * i + 1] << 8))
            return int64_t(i / perBlockRow) * 8;
    return -1;
}

} // namespace

bool ClipFile::verifyFrame(uint64_t frameIndex, QString* problem) const
{
    const uint32_t bands = bandCount(frameIndex);
    if (bands == 0) {
        *problem = QStringLiteral("there is no frame %1").arg(frameIndex);
        return false;
    }
    Mosaic mosaic;
    mosaic.width = width();
    mosaic.height = height();
    mosaic.values.resize(size_t(width()) * height());
    for (uint32_t b = 0; b < bands; ++b) {
        if (!readBand(frameIndex, b, mosaic.values.data())) {
            *problem = QStringLiteral("band %1 of frame %2 is damaged").arg(b).arg(frameIndex);
            return false;
        }
    }
    // Clips whose frames store no sums (older ones, or frames smaller than one block) have nothing to place
    // their bands by: each band is checked on its own.
    if (!storesBlockSums(frameIndex))
        return true;
    std::vector<uint16_t> sums(size_t(width() / 8) * (height() / 8) * 4);
    if (sums.empty() || !readBlockSums(frameIndex, sums.data())) {
        *problem = QStringLiteral("the block sums of frame %1 are damaged").arg(frameIndex);
        return false;
    }
    const int64_t row = firstRowUnlikeItsSums(mosaic, sums);
    if (row >= 0) {
        *problem = QStringLiteral("frame %1 differs from its block sums from row %2 on: a band is in the wrong "
                                  "place or from another frame")
                       .arg(frameIndex)
                       .arg(row);
        return false;
    }
    return true;
}

} // namespace standin
