// Files that are not intact stand-in clips are refused with a message, never read out of bounds.
#include "clip/clipformat.h"
#include "clip/scene.h"
#include "clip/synthetic.h"
#include "tests/standin/support/mosaicread.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace standin;

namespace
{

// Builds one small intact clip and keeps its bytes in memory. The tests copy those bytes, damage
// the copy, write it out and expect opening or reading to fail. The kept bytes are never altered,
// so each case starts from a clip that differs from a good one by its own damage.
class ClipRefused : public ::testing::Test
{
protected:
    // The numbers chosen here are repeated further down: tests search the clip's JSON for width
    // 64, height 48, 3 frames, 600 sound samples and 10 motion samples, and size their buffers
    // from 64 by 48. Change them together.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QJsonObject d = defaultDescription();
        d.insert("width", 64);
        d.insert("height", 48);
        d.insert("frameCount", 3);
        d.insert("gyro", QJsonObject{{"rate", 100.0}, {"size", 3}});
        ClipContent content{d, [d](uint64_t i) { return renderScene(d, i); }, syntheticTone(48000, 2, 16, 600),
                            syntheticMotion(100, 10, 3)};
        QString error;
        ASSERT_TRUE(writeClip(path("good.braw"), content, &error)) << error.toStdString();
        QFile file(path("good.braw"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        good = file.readAll();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Cases that use the default name overwrite the same file, so a clip from an earlier write()
    // must not be expected to survive the next one.
    QString write(const QByteArray& bytes, const QString& name = "bad.braw") const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path(name);
    }

    // Opens the file; when it opens, reads every band, sound and motion data (which must not crash).
    bool opens(const QString& file, QString* error) const
    {
        const auto clip = ClipFile::open(file, error);
        if (!clip)
            return false;
        // The cast comes before the multiplication, so the product is computed in size_t. The
        // buffer holds a whole frame, and readBand() is given its start for each band.
        std::vector<uint16_t> mosaic(size_t(clip->width()) * clip->height());
        for (uint64_t f = 0; f < clip->frameCount(); ++f) {
            // The results of the reads are ignored: a true return means that ClipFile::open
            // accepted the file, not that its bands are sound.
            for (uint32_t b = 0; b < clip->bandCount(f); ++b)
                clip->readBand(f, b, mosaic.data());
        }
        clip->audio();
        return true;
    }

    // Reads from the intact clip, never from a damaged copy. The bytes 00 00 01 20 give 288.
    // Without the cast to uint8_t, a byte of 0x80 or more could be sign-extended where char is
    // signed and set all the higher bits.
    uint32_t bigEndian(qsizetype at) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | uint8_t(good[at + i]);
        return v;
    }

    QTemporaryDir dir;
    QByteArray good;
};

TEST_F(ClipRefused, MissingEmptyDirectoryAndForeignFiles)
{
    QDir(dir.path()).mkdir("folder");
    const struct {
        QString file;
        const char* why;
    } cases[] = {
        {path("missing.braw"), "missing"},
        {write(QByteArray(), "empty.braw"), "empty"},
        {path("folder"), "directory"},
        {write("this is a text file, not a clip\n", "text.braw"), "text"},
        {write(QByteArray(4096, '\0'), "zeros.braw"), "zeros"},
    };
    // A refusal must also come with a message, since callers have nothing else to show the user.
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(opens(c.file, &error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
}

TEST_F(ClipRefused, TruncatedAtAnyPoint)
{
    // The last match is taken because the same four letters could turn up by chance in the frame
    // data ahead of the movie box. A box's type follows its four-byte size, so stepping back 4
    // gives the start of the box.
    const qsizetype moov = good.lastIndexOf("moov") - 4;
    // The cuts fall inside the first size field (3), after the first box header (8), just before
    // the movie box so that it is gone altogether, right after its header (moov + 8), and one byte
    // short of the full file.
    const qsizetype cuts[] = {
        3, 8, 23, 24, 30, 40, good.size() / 2, moov, moov + 8, moov + 100, good.size() - 30, good.size() - 1};
    for (qsizetype cut : cuts) {
        QString error;
        EXPECT_FALSE(opens(write(good.left(cut)), &error)) << "cut at " << cut;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(ClipRefused, QuickTimeFileWithoutThePrivateBox)
{
    QByteArray bytes = good;
    // Both names are four bytes long, so every size and offset in the file stays right and the
    // box's type is the one thing that changes.
    bytes.replace(bytes.lastIndexOf("sbrw"), 4, "free");
    QString error;
    EXPECT_FALSE(opens(write(bytes), &error));
    EXPECT_TRUE(error.contains("not a stand-in clip")) << error.toStdString();

    // A real QuickTime movie made by ffmpeg is refused the same way.
    const QString movie = path("tone.mov");
    QProcess ffmpeg;
    ffmpeg.start("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", movie});
    // The test needs ffmpeg at this path and fails, rather than being skipped, where it is not
    // installed.
    ASSERT_TRUE(ffmpeg.waitForFinished(20000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    EXPECT_FALSE(opens(movie, &error));
    EXPECT_TRUE(error.contains("not a stand-in clip")) << error.toStdString();
}

TEST_F(ClipRefused, IndexPointingOutsideTheFile)
{
    // fidx: size, type, frame count (8), then frame 0: offset (8), band count (4), band sizes (4 each).
    const qsizetype fidx = good.lastIndexOf("fidx");
    // Offsets count from the type field, so fidx + 4 and fidx + 12 are the upper halves of 8-byte
    // numbers. Writing 00 00 10 00 at fidx + 12 adds 0x1000 times 2^32, about 17.6 TB, to frame
    // 0's offset. At fidx + 24 the first band's size becomes 4294967040.
    const struct {
        qsizetype at;
        const char* value;
        const char* why;
    } cases[] = {
        {fidx + 4, "\x7f\xff\xff\xff", "frame count"},
        {fidx + 12, "\x00\x00\x10\x00", "frame offset"},
        {fidx + 20, "\x00\x00\x00\x00", "no bands"},
        {fidx + 20, "\xff\xff\xff\xff", "band count"},
        {fidx + 24, "\xff\xff\xff\x00", "band size"},
        {good.lastIndexOf("pcm ") + 12, "\x00\x00\xff\xff", "sound length"},
        {good.lastIndexOf("gyro") + 12, "\x00\x00\xff\xff", "motion length"},
        {good.lastIndexOf("sbhd") + 8, "\x00\x00\x00\x02", "format version"},
        {good.lastIndexOf("moov") - 4, "\x7f\xff\xff\xff", "movie box size"},
    };
    for (const auto& c : cases) {
        QByteArray bytes = good;
        // The length is given because several values contain NULs; taken as a plain C string,
        // "\x00\x00\x10\x00" would be empty and the replacement would shorten the file.
        bytes.replace(c.at, 4, QByteArray(c.value, 4));
        QString error;
        EXPECT_FALSE(opens(write(bytes), &error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
}

TEST_F(ClipRefused, DescriptionThatDoesNotMatchTheFile)
{
    // Points at the JSON, just past the box type. The box's size field lies 8 bytes before it and
    // counts its own 8-byte header, so a box of 500 bytes holds 492 bytes of JSON.
    const qsizetype desc = good.lastIndexOf("desc") + 4;
    const uint32_t size = bigEndian(desc - 8) - 8;
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"\"frameCount\":3", "\"frameCount\":4"},
        {"\"width\":64", "\"width\":-1"},
        {"\"sampleCount\":600", "\"sampleCount\":601"},
        {"\"count\":10", "\"count\":11"},
        {"{", "["},
    };
    for (const auto& c : cases) {
        QByteArray json = good.mid(desc, size);
        // If the writer ever spells a field differently, this stops the test; otherwise the
        // replacement would do nothing and an intact clip would be tested.
        ASSERT_TRUE(json.contains(c.from)) << c.from;
        json.replace(c.from, c.to);
        // Keeps the JSON at its old length so that the box size and everything after it still fit.
        // The replacements listed are as long as what they replace, so this matters once a case of
        // another length is added.
        json = json.leftJustified(size, ' ', true);
        QByteArray bytes = good;
        bytes.replace(desc, size, json);
        QString error;
        EXPECT_FALSE(opens(write(bytes), &error)) << c.to;
        EXPECT_FALSE(error.isEmpty()) << c.to;
    }
}

TEST_F(ClipRefused, RecordedValuesNoCameraHas)
{
    const qsizetype desc = good.lastIndexOf("desc") + 4;
    const uint32_t size = bigEndian(desc - 8) - 8;
    // A shorter list first leaves room for longer values.
    const QByteArray allChoices = "\"isoChoices\":[100,200,400,800,1600,3200,6400,12800,25600]";
    // The short list is 39 bytes shorter than the full one. The largest growth among the cases,
    // from [800] to [800,1e300], takes 6 of them.
    const QByteArray choices = "\"isoChoices\":[800]";
    // The last column is text the message must contain, so a clip refused for some other reason
    // fails the test. A white level of 200 is wrong because it lies below the black level of 256.
    const struct {
        QByteArray from, to;
        const char* why;
    } cases[] = {
        {"\"iso\":800", "\"iso\":1e9", "\"iso\" and \"isoChoices\""},
        {"\"iso\":800", "\"iso\":0.5", "\"iso\" and \"isoChoices\""},
        {choices, "\"isoChoices\":[-1]", "\"iso\" and \"isoChoices\""},
        {choices, "\"isoChoices\":[800,1e300]", "\"iso\" and \"isoChoices\""},
        {choices, "\"isoChoices\":800", "\"iso\" and \"isoChoices\""},
        {"\"whiteLevel\":4095", "\"whiteLevel\":200", "\"blackLevel\" and \"whiteLevel\""},
        {"\"blackLevel\":256", "\"blackLevel\":-1", "\"blackLevel\" and \"whiteLevel\""},
        {"\"kelvin\":5600", "\"kelvin\":1e300", "\"kelvin\""},
        {"\"exposure\":0", "\"exposure\":-1e300", "\"exposure\""},
        {"\"tint\":0", "\"tint\":-1e99", "\"tint\""},
    };
    for (const auto& c : cases) {
        QByteArray json = good.mid(desc, size);
        ASSERT_TRUE(json.contains(allChoices));
        // Has to come before the case's own replacement, since some cases search for the short
        // list.
        json.replace(allChoices, choices);
        ASSERT_TRUE(json.contains(c.from)) << c.from.constData();
        json.replace(c.from, c.to);
        // leftJustified() is called without truncation here, so longer JSON would come back uncut
        // and push the following boxes out of place.
        ASSERT_LE(json.size(), qsizetype(size));
        json = json.leftJustified(size, ' ');
        QByteArray bytes = good;
        bytes.replace(desc, size, json);
        QString error;
        EXPECT_FALSE(opens(write(bytes), &error)) << c.to.constData();
        EXPECT_TRUE(error.contains(c.why)) << error.toStdString();
    }
    // The writer refuses them too, so that brawclip never makes such a clip.
    QJsonObject d = defaultDescription();
    d.insert("iso", 1e30);
    ClipContent content{d, [d](uint64_t i) { return renderScene(d, i); }, nullptr, {}};
    QString error;
    EXPECT_FALSE(writeClip(path("iso.braw"), content, &error));
    EXPECT_TRUE(error.contains("\"iso\"")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path("iso.braw")));
}

TEST_F(ClipRefused, BandsOfTheWrongSizeFailToRead)
{
    // The rows a band holds follow from the description's height; a band holding fewer values is refused.
    QByteArray bytes = good;
    // The new text is also 11 bytes long, so only the described height changes while the bands
    // still hold data for 48 rows.
    bytes.replace(bytes.lastIndexOf("\"height\":48"), 11, "\"height\":99");
    QString error;
    const auto clip = ClipFile::open(write(bytes), &error);
    ASSERT_TRUE(clip) << error.toStdString();
    // Sized for the altered height, so that even a read that wrongly succeeded would have room for
    // all 99 rows.
    std::vector<uint16_t> mosaic(64 * 99);
    for (uint32_t b = 0; b < clip->bandCount(0); ++b)
        EXPECT_FALSE(clip->readBand(0, b, mosaic.data()));
}

TEST_F(ClipRefused, DamagedBandFailsAloneWhileTheRestReads)
{
    // The first box's size is also the offset of the next box, whose header takes 16 bytes: size,
    // type and a 64-bit length. A first box of 24 bytes would put the band at 40.
    const qsizetype firstBand = bigEndian(0) + 16; // after ftyp and the 64-bit mdat header
    QByteArray bytes = good;
    // XOR with a nonzero value changes the byte whatever it was; storing a fixed value might
    // happen to match it.
    bytes[firstBand + 20] = char(bytes[firstBand + 20] ^ 0x55);
    QString error;
    const auto clip = ClipFile::open(write(bytes), &error);
    ASSERT_TRUE(clip) << error.toStdString();
    std::vector<uint16_t> mosaic(64 * 48);
    EXPECT_FALSE(clip->readBand(0, 0, mosaic.data()));
    // Relies on a 48-row frame being split into at least two bands.
    EXPECT_TRUE(clip->readBand(0, 1, mosaic.data()));
    Mosaic frame;
    // One bad band makes the whole of frame 0 fail, while frame 1 is unaffected.
    EXPECT_FALSE(readMosaic(*clip, 0, &frame));
    EXPECT_TRUE(readMosaic(*clip, 1, &frame));
}

TEST_F(ClipRefused, DamageAnywhereInTheMovieBoxNeverCrashes)
{
    const qsizetype moov = good.lastIndexOf("moov") - 4;
    const char patterns[] = {'\x00', '\xff'};
    // A step of 5 moves one place on within a four-byte field each time: offsets 0, 5, 10 and 15
    // hit bytes 0, 1, 2 and 3. So high and low bytes of numbers both get damaged.
    for (qsizetype at = moov; at < good.size(); at += 5) {
        for (char pattern : patterns) {
            QByteArray bytes = good;
            bytes[at] = pattern;
            QString error;
            // The result is ignored because some changes may leave a clip that still opens; the
            // test passes if every open and read returns.
            opens(write(bytes), &error);
        }
    }
}

TEST(ClipWrite, FailureLeavesNothingBehind)
{
    QTemporaryDir dir;
    QJsonObject d = defaultDescription();
    d.insert("width", 32);
    d.insert("height", 32);
    d.insert("frameCount", 3);
    const auto frame = [d](uint64_t i) { return renderScene(d, i); };
    QJsonObject wrongRate = d;
    wrongRate.insert("frameRate", 0);
    QJsonObject badSound = d;
    // The cases fail for different reasons: a destination that cannot be made, frames that do not
    // suit the description, a description or sound that is not accepted, and an exception from the
    // frame source.
    const struct {
        QString path;
        ClipContent content;
        const char* why;
    } cases[] = {
        {dir.filePath("missing/dir/out.braw"), {d, frame, nullptr, {}}, "missing directory"},
        {dir.path(), {d, frame, nullptr, {}}, "a directory"},
        {dir.filePath("size.braw"),
         {d,
          [](uint64_t) {
              // The frame is consistent in itself, 16 by 16 with 256 values, but the description
              // says 32 by 32.
              return Mosaic{16, 16, std::vector<uint16_t>(256)};
          },
          nullptr,
          {}},
         "wrong frame size"},
        {dir.filePath("rate.braw"), {wrongRate, frame, nullptr, {}}, "rate 0"},
        {dir.filePath("gyro.braw"), {d, frame, nullptr, {1.0f, 2.0f, 3.0f}}, "motion without gyro"},
        {dir.filePath("sound.braw"), {d, frame, syntheticTone(48000, 2, 8, 10), {}}, "8-bit sound"},
        {dir.filePath("throw.braw"),
         {d, [](uint64_t) -> Mosaic { throw std::runtime_error("no frame"); }, nullptr, {}},
         "frame source throws"},
    };
    for (const auto& c : cases) {
        QString error;
        // For the throwing source, writeClip() has to catch the exception and report it through
        // its result and the message.
        EXPECT_FALSE(writeClip(c.path, c.content, &error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
        // The directory used as a destination exists beforehand and must remain, so it is left out
        // of this check.
        if (c.path != dir.path()) {
            EXPECT_FALSE(QFile::exists(c.path)) << c.why;
        }
    }
    // No temporary file is left beside the destinations either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

} // namespace
