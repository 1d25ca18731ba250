// Writing a clip: the frames streamed one by one into mdat, then the motion data, the sound and the movie box.
#include "clip/clipwriter.h"
#include "clip/bands.h"
#include "clip/checksum.h"
#include "clip/clipfacts.h"
#include "clip/clipformat.h"
#include "clip/clipindex.h"
#include "clip/filesink.h"
#include "clip/movie.h"
#include "platform/usablecores.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstring>

namespace standin
{

namespace
{

constexpr char kMajorBrand[] = "qt  ";

// The brand, a version and two compatible brands. The result of the append is not looked at here:
// the sink remembers a failure and commit() reports it.
void fileType(FileSink& sink)
{
    BoxWriter out;
    out.begin("ftyp");
    out.fourCC(kMajorBrand);
    out.u32(0x00000200);
    out.fourCC(kMajorBrand);
    out.fourCC(kVideoCodec);
    out.end();
    sink.append(out.bytes().data(), out.bytes().size());
}

// At least 1 and at most 8 threads: 16 usable cores give 8, and a count of 0 gives 1.
int compressionThreads()
{
    return int(std::clamp(usableCores(), 1u, 8u));
}

// The description as stored: the frame rate as the single-precision value it is read back as, and the sound
// format and sample count as the track holds them.
bool normalise(const ClipContent& content, QJsonObject* description, QString* error)
{
    QJsonObject d = content.description;
    // Rounding through float makes 23.976 into about 23.97599983, so the facts used for writing
    // match those read later. A missing rate becomes -1.
    d.insert("frameRate", double(float(d.value("frameRate").toDouble(-1))));
    // A description copied from another clip may still carry its sound entry; it is dropped so
    // that the entry exists exactly when there is a track.
    d.remove("audio");
    if (const auto& audio = content.audio) {
        const uint64_t frameBytes = uint64_t(audio->channels) * (audio->bitDepth / 8);
        // The zero test comes first because the remainder would otherwise divide by zero. With 2
        // channels of 16 bits a sample frame is 4 bytes, so 10 bytes of sound are refused.
        if (frameBytes == 0 || audio->pcm.size() % frameBytes != 0) {
            *error = QStringLiteral("sound data is not a whole number of sample frames");
            return false;
        }
        d.insert("audio", QJsonObject{{"sampleRate", double(audio->sampleRate)},
                                      {"channels", double(audio->channels)},
                                      {"bitDepth", double(audio->bitDepth)},
                                      {"sampleCount", double(audio->pcm.size() / frameBytes)}});
    }
    if (d.value("gyro").isObject()) {
        QJsonObject gyro = d.value("gyro").toObject();
        const uint64_t size = uint64_t(gyro.value("size").toDouble());
        // 3000 values of size 3 give a count of 1000. When the values do not divide evenly the
        // described count is left as it is, for checkContent() to compare.
        if (size > 0 && content.gyroSamples.size() % size == 0)
            gyro.insert("count", double(content.gyroSamples.size() / size));
        d.insert("gyro", gyro);
    }
    *description = d;
    return true;
}

bool checkContent(const ClipContent& content, const ClipFacts& facts, QString* error)
{
    // Runs after normalise(), on the facts read from its result. Without motion facts the expected
    // number of values is 0, so stray samples are refused rather than dropped.
    const uint64_t floats = facts.gyroCount * facts.gyroSize;
    if (content.gyroSamples.size() != (facts.hasGyro ? floats : 0)) {
        *error = facts.hasGyro ? QStringLiteral("motion data does not hold count x size values")
                               : QStringLiteral("motion data needs \"gyro\" with its rate and size in the description");
        return false;
    }
    return true;
}

} // namespace

class ClipWriter
{
public:
    // Content and frame source are held by reference and must outlive the writer, which they do in
    // writeClipFrom(), where it lives for one expression.
    ClipWriter(const QString& path, FileSink::Existing existing, const ClipContent& content, const FrameSource& frames)
        : sink_(path, existing), content_(content), frames_(frames)
    {
    }

    bool write(QString* error)
    {
        QJsonObject description;
        // The order matters: the facts are read from the normalised description, the content is
        // checked against those facts, and the file is created last so that a refused clip leaves
        // nothing on disk.
        if (!normalise(content_, &description, error) || !readClipFacts(description, &facts_, error) ||
            !checkContent(content_, facts_, error) || !sink_.create(error))
            return false;
        index_.descriptionJson = QJsonDocument(description).toJson(QJsonDocument::Compact);
        fileType(sink_);
        const uint64_t mdatStart = sink_.offset();
        // A 32-bit size of 1 says that the real size follows the type as 64 bits. Those last eight
        // bytes stay zero until the patch below, as the size is known only once the data is out.
        const uint8_t mdatHeader[16] = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
        sink_.append(mdatHeader, sizeof mdatHeader);
        if (!writeFrames(error))
            return false;
        // Motion and sound belong inside mdat, so both go out before its size is taken.
        writeGyro();
        writeAudio();
        // A box's size counts its own header: 100 bytes of data make 116 here.
        const uint64_t mdatSize = sink_.offset() - mdatStart;
        uint8_t size[8];
        // Big-endian, as box fields are: the first byte is the value shifted by 56, the last by 0.
        for (int i = 0; i < 8; ++i)
            size[i] = uint8_t(mdatSize >> (56 - 8 * i));
        sink_.patch(mdatStart + 8, size, sizeof size);
        // The movie box follows the data because its tables need the offsets and sizes gathered
        // while writing.
        writeMovie();
        // Failures of the appends and the patch above whose results were ignored surface here,
        // since the sink refuses to commit after one.
        return sink_.commit(error);
    }

private:
    bool writeFrames(QString* error)
    {
        // One object serves all frames, so a frame source has to clear or overwrite what the last
        // call left in it.
        CompressedFrame compressed;
        for (uint64_t i = 0; i < facts_.frameCount; ++i) {
            if (!frames_(i, facts_, &compressed, error))
                return false;
            // Taken before the append, so it is where the frame begins; the sink's offset includes
            // bytes still in its buffer.
            layout_.frameOffsets.push_back(sink_.offset());
            layout_.frameSizes.push_back(uint32_t(compressed.payload.size()));
            index_.addFrame(sink_.offset(), compressed.bandSizes);
            if (!sink_.append(compressed.payload.data(), compressed.payload.size())) {
                *error = sink_.failure();
                return false;
            }
            // The sums lie straight behind the payload but are left out of frameSizes, so a
            // player's sample ends where the bands end. A frame without sums is still entered,
            // with size 0.
            index_.addBlockSums(sink_.offset(), uint32_t(compressed.blockSums.size()),
                                crc32(compressed.blockSums.data(), compressed.blockSums.size()));
            if (!sink_.append(compressed.blockSums.data(), compressed.blockSums.size())) {
                *error = sink_.failure();
                return false;
            }
        }
        return true;
    }

    void writeGyro()
    {
        index_.gyroOffset = sink_.offset();
        index_.gyroFloats = content_.gyroSamples.size();
        // The floats are stored as they lie in memory, without a change of byte order.
        sink_.append(content_.gyroSamples.data(), content_.gyroSamples.size() * sizeof(float));
    }

    void writeAudio()
    {
        // Recorded before the test for sound, so the index holds this position for a silent clip
        // too.
        index_.audioOffset = sink_.offset();
        if (!content_.audio)
            return;
        const AudioTrack& audio = *content_.audio;
        index_.audioBytes = audio.pcm.size();
        layout_.hasAudio = true;
        layout_.sampleRate = audio.sampleRate;
        layout_.channels = audio.channels;
        layout_.bitDepth = audio.bitDepth;
        layout_.audioOffset = sink_.offset();
        layout_.audioFrames = facts_.sampleCount;
        sink_.append(audio.pcm.data(), audio.pcm.size());
    }

    void writeMovie()
    {
        layout_.width = facts_.width;
        layout_.height = facts_.height;
        layout_.frameRate = facts_.frameRate;
        BoxWriter movie;
        movie.begin("moov");
        writeMovieTracks(movie, layout_);
        writeClipIndex(movie, index_);
        movie.end();
        sink_.append(movie.bytes().data(), movie.bytes().size());
    }

    FileSink sink_;
    const ClipContent& content_;
    const FrameSource& frames_;
    ClipFacts facts_;
    ClipIndex index_;
    MovieLayout layout_;
};

bool compressedFrame(const ClipContent& content, uint64_t i, const ClipFacts& facts, CompressedFrame* out,
                     QString* error)
{
    if (!content.frame) {
        *error = QStringLiteral("no frame source");
        return false;
    }
    const Mosaic mosaic = content.frame(i);
    // The number of values is checked besides the dimensions, so that the compressor gets a full
    // mosaic. The product is formed in size_t to keep it from overflowing a narrower type.
    if (mosaic.width != facts.width || mosaic.height != facts.height ||
        mosaic.values.size() != size_t(mosaic.width) * mosaic.height) {
        *error = QStringLiteral("frame %1 is not a %2x%3 mosaic").arg(i).arg(facts.width).arg(facts.height);
        return false;
    }
    if (!compressFrame(mosaic, compressionThreads(), out)) {
        *error = QStringLiteral("cannot compress frame %1").arg(i);
        return false;
    }
    return true;
}

bool writeClipFrom(const QString& path, FileSink::Existing existing, const ClipContent& content,
                   const FrameSource& frames, QString* error)
{
    QString message;
    bool done = false;
    // Exceptions, from the content's frame function for instance, become messages here. Out of
    // memory is caught first because bad_alloc is itself a std::exception.
    try {
        done = ClipWriter(path, existing, content, frames).write(&message);
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("out of memory");
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // The writer works on a local message, so callers may pass a null error. A failure without a
    // text still gets one naming the path.
    if (!done && error)
        *error = message.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : message;
    return done;
}

bool writeClip(const QString& path, const ClipContent& content, QString* error)
{
    // Frames are made and compressed one at a time as the writer asks for them, so the clip's
    // mosaics need not be in memory together.
    const FrameSource frames = [&content](uint64_t i, const ClipFacts& facts, CompressedFrame* out, QString* e) {
        return compressedFrame(content, i, facts, out, e);
    };
    return writeClipFrom(path, FileSink::Existing::Replace, content, frames, error);
}

} // namespace standin
