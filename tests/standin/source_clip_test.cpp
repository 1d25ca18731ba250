// brawclip make --from and --from-raw as processes: real pictures, videos and raw files in, clips out, and
// what a clip gives back of its picture.
#include "tests/standin/support/brawclip_run.h"
#include "tests/standin/support/mosaicread.h"
#include "tests/standin/support/roundtrip.h"
#include "tests/support/dngwriter.h"

#include "clip/clipformat.h"
#include "clip/sensor.h"
#include "develop/develop.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace standin;

namespace
{

// A CC0-1.0 photograph by Clemens Engelhardt that Debian's lomiri-wallpapers-16.04 ships.
const char kPhotograph[] = "/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg";
const char kVideoGamma[] = "Blackmagic Design Video";

using brawcliptest::brawclip;
using brawcliptest::Outcome;

Outcome ffmpeg(const QStringList& args)
{
    return brawcliptest::run(BRAW_BUILD_DIR "/bin/ffmpeg", QStringList{"-v", "error", "-y", "-nostdin"} + args);
}

class SourceClip : public brawcliptest::BrawclipTest
{
protected:
    std::unique_ptr<ClipFile> open(const QString& name) const
    {
        QString error;
        auto clip = ClipFile::open(path(name), &error);
        EXPECT_TRUE(clip) << error.toStdString();
        return clip;
    }

    Mosaic mosaic(const ClipFile& clip, uint64_t index) const
    {
        Mosaic m;
        EXPECT_TRUE(readMosaic(clip, index, &m));
        return m;
    }

    // The photograph scaled down to width x height and saved as an 8-bit PNG.
    QString smallPhotograph(int width, int height) const
    {
        QImage photo(kPhotograph);
        EXPECT_FALSE(photo.isNull()) << "scripts/install-deps.sh installs " << kPhotograph;
        const QString file = path("photo.png");
        photo.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888)
            .save(file);
        return file;
    }
};

TEST_F(SourceClip, APhotographComesBackInTheVideoLook)
{
    const QString photo = smallPhotograph(384, 216);
    const QImage picture(photo);
    for (const bool noise : {true, false}) {
        QStringList args{"make", path("p.braw"), "--from", photo, "--frames", "2"};
        if (!noise)
            args << "--no-noise";
        const Outcome made = brawclip(args);
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        const auto clip = open("p.braw");
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->width(), 384u); // the picture's own size and the default rate and length
        EXPECT_EQ(clip->height(), 216u);
        EXPECT_EQ(clip->frameCount(), 2u);
        // The first frame shows the picture pixel for pixel: measured 35.5/38.5/37.4 dB with noise and
        // 37.3/41.4/38.4 without, at full, half and quarter scale (half 33.7 and 35.6 while it took red and blue
        // from the cell's corners). Quarter decodes take a cell's red and blue from some of its sites only,
        // which a picture this detailed feels.
        const double floors[3] = {noise ? 33.5 : 35.5, noise ? 36.5 : 39.5, noise ? 35.5 : 36.5};
        const DecodeScale scales[3] = {DecodeScale::Full, DecodeScale::Half, DecodeScale::Quarter};
        for (int s = 0; s < 3; ++s) {
            const double db = roundTripPsnr(*clip, 0, scales[s], picture, kVideoGamma);
            EXPECT_GT(db, floors[s]) << "scale " << int(scales[s]) << (noise ? " with noise" : " without noise");
            std::printf("round trip %s noise, 1/%d scale: %.1f dB\n", noise ? "with" : "without", int(scales[s]), db);
        }
    }
}

TEST_F(SourceClip, AStillPansSoFramesDifferOrStaysWithStatic)
{
    const QString photo = smallPhotograph(96, 54);
    ASSERT_EQ(brawclip({"make", path("pan.braw"), "--from", photo, "--frames", "3", "--no-noise"}).status, 0);
    ASSERT_EQ(brawclip({"make", path("still.braw"), "--from", photo, "--frames", "3", "--no-noise", "--static"}).status,
              0);
    const auto pan = open("pan.braw"), still = open("still.braw");
    ASSERT_TRUE(pan && still);
    EXPECT_NE(mosaic(*pan, 0).values, mosaic(*pan, 1).values);
    EXPECT_NE(mosaic(*pan, 1).values, mosaic(*pan, 2).values);
    EXPECT_EQ(mosaic(*still, 0).values, mosaic(*still, 2).values);
    EXPECT_EQ(mosaic(*still, 0).values, mosaic(*pan, 0).values);
    // With noise every frame draws its own.
    ASSERT_EQ(brawclip({"make", path("noisy.braw"), "--from", photo, "--frames", "2", "--static"}).status, 0);
    const auto noisy = open("noisy.braw");
    EXPECT_NE(mosaic(*noisy, 0).values, mosaic(*noisy, 1).values);
}

// A still of the clip's own size made into a clip keeps its geometry to the photosite: a dark picture with a
// white L (a corner, an arm to the right and one down, at odd and even offsets) and a lone white pixel by an
// edge; every site records its own picture pixel, so each bright site lies on the figure and each figure pixel
// gives a bright site. Statistics of the whole frame would not see the figure moved by one sample.
TEST_F(SourceClip, AStillKeepsItsGeometryToThePhotosite)
{
    const int w = 40, h = 24;
    auto onFigure = [](int x, int y) {
        const bool corner = x >= 7 && x < 10 && y >= 5 && y < 8;
        const bool across = x >= 10 && x < 29 && y == 6;
        const bool down = x == 8 && y >= 8 && y < 19;
        return corner || across || down || (x == w - 1 && y == 13);
    };
    QImage picture(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelColor(x, y, onFigure(x, y) ? QColor(250, 250, 250) : QColor(20, 20, 20));
    const QString file = path("figure.png");
    ASSERT_TRUE(picture.save(file));
    ASSERT_EQ(brawclip({"make", path("figure.braw"), "--from", file, "--frames", "2", "--static", "--no-noise"}).status,
              0);
    const auto clip = open("figure.braw");
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->width(), uint32_t(w));
    ASSERT_EQ(clip->height(), uint32_t(h));
    for (uint64_t index : {0, 1}) {
        const Mosaic m = mosaic(*clip, index);
        ASSERT_EQ(m.values.size(), size_t(w) * h);
        // Halfway between the two levels of each site's channel, so that no site is judged by its colour.
        uint16_t low[3] = {65535, 65535, 65535}, high[3] = {0, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = (x & 1) + (y & 1);
                low[c] = std::min(low[c], m.values[size_t(y) * w + x]);
                high[c] = std::max(high[c], m.values[size_t(y) * w + x]);
            }
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = (x & 1) + (y & 1);
                const bool bright = m.values[size_t(y) * w + x] > (low[c] + high[c]) / 2;
                if (bright != onFigure(x, y) && ++wrong <= 5)
                    ADD_FAILURE() << "frame " << index << ": the site at (" << x << ", " << y << ") is "
                                  << (bright ? "bright" : "dark") << " where the picture is not";
            }
        EXPECT_EQ(wrong, 0) << "frame " << index;
    }
}

// The sensor's noise of a frame: the noisy mosaic less the same frame made without noise.
std::vector<double> grainOf(const Mosaic& noisy, const Mosaic& clean)
{
    std::vector<double> grain(noisy.values.size());
    for (size_t i = 0; i < grain.size(); ++i)
        grain[i] = double(noisy.values[i]) - double(clean.values[i]);
    return grain;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Two clips of different pictures carry grain of their own in the same frame, as two takes would: measured
// correlations of 0.94 for these two stills and 0.61 for the two videos below when the grain depended on the frame
// and the position only, now about 0. The same picture and options make the same clip again.
TEST_F(SourceClip, EachClipCarriesGrainOfItsOwn)
{
    const QString first = smallPhotograph(128, 72), second = path("mirrored.png");
    QImage(first).mirrored(true, false).save(second);
    std::vector<double> grain[2];
    for (int i = 0; i < 2; ++i) {
        const QString picture = i == 0 ? first : second;
        ASSERT_EQ(brawclip({"make", path("noisy.braw"), "--from", picture, "--frames", "3"}).status, 0);
        ASSERT_EQ(brawclip({"make", path("clean.braw"), "--from", picture, "--frames", "3", "--no-noise"}).status, 0);
        const auto noisy = open("noisy.braw"), clean = open("clean.braw");
        ASSERT_TRUE(noisy && clean);
        grain[i] = grainOf(mosaic(*noisy, 1), mosaic(*clean, 1));
        if (i == 0) {
            ASSERT_EQ(brawclip({"make", path("again.braw"), "--from", picture, "--frames", "3"}).status, 0);
            EXPECT_EQ(mosaic(*open("again.braw"), 1).values, mosaic(*noisy, 1).values);
        }
    }
    const double r = correlation(grain[0], grain[1]);
    std::printf("grain of frame 1 of two clips: correlation %.3f\n", r);
    EXPECT_LT(std::abs(r), 0.1);

    // The same picture with other options draws other grain too.
    ASSERT_EQ(brawclip({"make", path("iso.braw"), "--from", first, "--frames", "3", "--iso", "1600"}).status, 0);
    ASSERT_EQ(brawclip({"make", path("isoclean.braw"), "--from", first, "--frames", "3", "--iso", "1600", "--no-noise"})
                  .status,
              0);
    const std::vector<double> other = grainOf(mosaic(*open("iso.braw"), 1), mosaic(*open("isoclean.braw"), 1));
    EXPECT_LT(std::abs(correlation(grain[0], other)), 0.1);

    // So do two videos, whose grain follows their frames.
    std::vector<double> videoGrain[2];
    for (int i = 0; i < 2; ++i) {
        const QString source = QStringLiteral("lavfi:%1=size=128x72:rate=10:duration=0.3")
                                   .arg(i == 0 ? QStringLiteral("testsrc2") : QStringLiteral("smptebars"));
        ASSERT_EQ(brawclip({"make", path("noisy.braw"), "--from", source}).status, 0);
        ASSERT_EQ(brawclip({"make", path("clean.braw"), "--from", source, "--no-noise"}).status, 0);
        videoGrain[i] = grainOf(mosaic(*open("noisy.braw"), 1), mosaic(*open("clean.braw"), 1));
    }
    const double videos = correlation(videoGrain[0], videoGrain[1]);
    std::printf("grain of frame 1 of two videos: correlation %.3f\n", videos);
    EXPECT_LT(std::abs(videos), 0.1);
}

// How sharp a frame looks: the variance of the Laplacian of its developed green, away from the edges.
double sharpness(const ClipFile& clip, uint64_t index)
{
    const uint32_t w = clip.width(), h = clip.height();
    std::vector<uint16_t> rgba(size_t(w) * h * 4);
    Look look;
    look.gamma = kVideoGamma;
    EXPECT_TRUE(developFrame(clip, index, DecodeScale::Full, look, {}, 2, rgba.data()));
    auto g = [&](uint32_t x, uint32_t y) { return double(rgba[(size_t(y) * w + x) * 4 + 1]); };
    double sum = 0, squares = 0, n = 0;
    for (uint32_t y = 8; y + 8 < h; ++y)
        for (uint32_t x = 8; x + 8 < w; ++x) {
            const double l = 4 * g(x, y) - g(x - 1, y) - g(x + 1, y) - g(x, y - 1) - g(x, y + 1);
            sum += l;
            squares += l * l;
            ++n;
        }
    return squares / n - (sum / n) * (sum / n);
}

// A push-in over a picture of the clip's own size magnifies it a little more each frame, up to 1.15 times; the
// resampling keeps the detail the picture has. Measured, as a share of frame 0's sharpness, for frames 1, 2, 4
// and 8 of 9: 0.69, 0.64, 0.60, 0.57 with bilinear sampling; 0.96, 0.95, 0.90, 0.88 now.
TEST_F(SourceClip, APushInKeepsTheFirstFramesSharpness)
{
    const QString photo = smallPhotograph(256, 144);
    ASSERT_EQ(brawclip({"make", path("push.braw"), "--from", photo, "--frames", "9", "--no-noise"}).status, 0);
    const auto clip = open("push.braw");
    ASSERT_TRUE(clip);
    const double first = sharpness(*clip, 0);
    for (const uint64_t index : {1u, 2u, 4u, 8u}) {
        const double ratio = sharpness(*clip, index) / first;
        std::printf("push-in frame %llu: sharpness %.3f of frame 0's\n", static_cast<unsigned long long>(index), ratio);
        EXPECT_GT(ratio, 0.85) << "frame " << index;
    }
}

TEST_F(SourceClip, StillsOfEightAndSixteenBitsInEachFormatGiveTheSameFrames)
{
    // The same picture as an 8-bit PNG and as 16-bit PNG and TIFF: the 16-bit
    // values are the 8-bit ones times 257, so every frame must be the same.
    const QString eight = smallPhotograph(64, 36);
    const QImage picture(eight);
    picture.convertToFormat(QImage::Format_RGBX64).save(path("sixteen.png"));
    picture.convertToFormat(QImage::Format_RGBX64).save(path("sixteen.tiff"));
    ASSERT_EQ(QImage(path("sixteen.tiff")).depth(), 64) << "TIFF needs qt6-image-formats-plugins";
    std::vector<uint16_t> first;
    for (const QString& source : {eight, path("sixteen.png"), path("sixteen.tiff")}) {
        const Outcome made = brawclip({"make", path("s.braw"), "--from", source, "--frames", "2"});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        const auto clip = open("s.braw");
        ASSERT_TRUE(clip);
        const Mosaic m = mosaic(*clip, 1);
        if (first.empty())
            first = m.values;
        EXPECT_EQ(m.values, first) << source.toStdString();
    }
}

TEST_F(SourceClip, ASheetLabelsEachPanel)
{
    QImage grey(200, 100, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    grey.save(path("a.png"));
    grey.save(path("b.png"));
    const Outcome made =
        brawclip({"sheet", path("sheet.png"), "--columns", "2", "first=" + path("a.png"), "second=" + path("b.png")});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QImage sheet(path("sheet.png"));
    ASSERT_EQ(sheet.size(), QSize(400, 100));
    // Each panel's top left corner holds its label, light text on a dark band; the rest is the picture.
    for (const int left : {0, 200}) {
        int light = 0, dark = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = left; x < left + 100; ++x) {
                const int v = qGray(sheet.pixel(x, y));
                light += v > 200;
                dark += v < 60;
            }
        EXPECT_GT(light, 20) << left;
        EXPECT_GT(dark, 100) << left;
        EXPECT_EQ(qGray(sheet.pixel(left + 150, 80)), 128) << left;
    }
    EXPECT_EQ(brawclip({"sheet", path("x.png"), "nolabel"}).status, 1);
    EXPECT_EQ(brawclip({"sheet", path("x.png"), "a=" + path("missing.png")}).status, 1);
}

// A session without a runtime folder (a build machine, a service) is where Qt would warn; sheet leaves
// standard error to its own errors.
TEST_F(SourceClip, ASheetLeavesStandardErrorEmpty)
{
    QImage grey(64, 32, QImage::Format_RGB32);
    grey.fill(QColor(90, 90, 90));
    grey.save(path("a.png"));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const Outcome made = brawclip({"sheet", path("sheet.png"), "a=" + path("a.png")});
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err, QString());
    EXPECT_EQ(QImage(path("sheet.png")).size(), QSize(64, 32));
}

TEST_F(SourceClip, AVideoGivesItsFramesRateLengthAndSound)
{
    // The photograph as a short lossless RGB video with a tone, so its frames can come back as the still's do.
    const QString photo = smallPhotograph(192, 108), video = path("v.mkv");
    const Outcome made = ffmpeg({"-loop", "1", "-framerate", "25", "-i", photo, "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100:duration=0.8", "-t", "0.8", "-c:v", "ffv1",
                                 "-pix_fmt", "bgr0", "-c:a", "pcm_s16le", video});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const Outcome clip = brawclip({"make", path("v.braw"), "--from", video});
    ASSERT_EQ(clip.status, 0) << clip.err.toStdString();
    const auto file = open("v.braw");
    ASSERT_TRUE(file);
    const QJsonObject d = file->description();
    EXPECT_EQ(file->width(), 192u);
    EXPECT_EQ(file->height(), 108u);
    EXPECT_EQ(file->frameCount(), 20u);
    EXPECT_FLOAT_EQ(file->frameRate(), 25.0f);
    const QJsonObject audio = d.value("audio").toObject();
    EXPECT_EQ(audio.value("sampleRate").toInt(), 44100);
    EXPECT_EQ(audio.value("channels").toInt(), 1);
    EXPECT_EQ(audio.value("sampleCount").toInt(), 35280);
    const auto sound = file->audio();
    ASSERT_TRUE(sound);
    int loud = 0;
    for (size_t i = 0; i + 1 < sound->pcm.size(); i += 2)
        loud = std::max(loud, std::abs(int(int16_t(sound->pcm[i] | sound->pcm[i + 1] << 8))));
    EXPECT_GT(loud, 3000); // the tone, not silence
    // Every frame is the picture again (a video is not panned).
    const QImage picture(photo);
    EXPECT_GT(roundTripPsnr(*file, 0, DecodeScale::Full, picture, kVideoGamma), 32.0);
    EXPECT_GT(roundTripPsnr(*file, 19, DecodeScale::Full, picture, kVideoGamma), 32.0);

    const Outcome silent = brawclip({"make", path("s.braw"), "--from", video, "--no-audio", "--frames", "4"});
    ASSERT_EQ(silent.status, 0) << silent.err.toStdString();
    const auto quiet = open("s.braw");
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->description().contains("audio"));
    EXPECT_EQ(quiet->frameCount(), 4u);
}

TEST_F(SourceClip, FilterGraphSourcesAndTheirLength)
{
    const Outcome endless = brawclip({"make", path("e.braw"), "--from", "lavfi:testsrc2=size=32x18:rate=10"});
    EXPECT_EQ(endless.status, 1);
    EXPECT_TRUE(endless.err.contains("give --frames")) << endless.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("e.braw")));

    const Outcome made =
        brawclip({"make", path("l.braw"), "--from", "lavfi:testsrc2=size=32x18:rate=10", "--frames", "3"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const auto clip = open("l.braw");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->width(), 32u);
    EXPECT_EQ(clip->frameCount(), 3u);
    EXPECT_FLOAT_EQ(clip->frameRate(), 10.0f);

    // A source shorter than asked repeats its last frame.
    const Outcome longer = brawclip({"make", path("r.braw"), "--from",
                                     "lavfi:testsrc2=size=128x72:rate=10:duration=0.2", "--frames", "4", "--no-noise"});
    ASSERT_EQ(longer.status, 0) << longer.err.toStdString();
    EXPECT_TRUE(longer.err.contains("ended after 2 frames")) << longer.err.toStdString();
    const auto repeated = open("r.braw");
    ASSERT_TRUE(repeated);
    EXPECT_EQ(mosaic(*repeated, 1).values, mosaic(*repeated, 3).values);
    EXPECT_NE(mosaic(*repeated, 0).values, mosaic(*repeated, 1).values);
}

TEST_F(SourceClip, FilterGraphsThatSayWhereTheyEndAreCounted)
{
    const struct {
        const char* graph;
        uint64_t frames;
    } cases[] = {
        {"testsrc2=size=32x18:rate=25:duration=0.4", 10},
        {"testsrc2=s=32x18:r=10:d=0.3", 3},
        {"testsrc2=size=32x18:rate=10,trim=end_frame=4", 4},
        {"testsrc2=size=32x18:rate=10,trim=duration=0.5", 5},
    };
    for (const auto& c : cases) {
        const Outcome made = brawclip({"make", path("g.braw"), "--from", QStringLiteral("lavfi:") + c.graph});
        ASSERT_EQ(made.status, 0) << c.graph << ": " << made.err.toStdString();
        const auto clip = open("g.braw");
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->frameCount(), c.frames) << c.graph;
        EXPECT_EQ(clip->width(), 32u) << c.graph;
    }
    // A length stated is still one the options may replace.
    const Outcome fewer =
        brawclip({"make", path("f.braw"), "--from", "lavfi:testsrc2=size=32x18:rate=25:duration=0.4", "--frames", "2"});
    ASSERT_EQ(fewer.status, 0) << fewer.err.toStdString();
    EXPECT_EQ(open("f.braw")->frameCount(), 2u);
}

testsupport::DngPicture testDng()
{
    testsupport::DngPicture p;
    p.width = 67;
    p.height = 51;
    p.pattern[0] = 1; // GRBG: the stand-in's red site is one column in
    p.pattern[1] = 0;
    p.pattern[2] = 2;
    p.pattern[3] = 1;
    p.blackLevel = 512;
    p.whiteLevel = 16383;
    p.make = "Testmaker";
    p.model = "TM-1";
    double response[3];
    sensorResponse(4000, 8, response); // a neutral surface records in these ratios
    p.asShotNeutral[0] = response[0] / response[1];
    p.asShotNeutral[1] = 1;
    p.asShotNeutral[2] = response[2] / response[1];
    p.exposureTime = 0.02;
    p.fNumber = 2.8;
    p.focalLength = 50;
    p.iso = 320; // not among the default choices
    p.values.resize(size_t(p.width) * p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.values[size_t(y) * p.width + x] = uint16_t(400 + (x * 211 + y * 97) % 16000);
    return p;
}

TEST_F(SourceClip, ARawFilesMosaicCameraAndExposureFacts)
{
    const testsupport::DngPicture dng = testDng();
    ASSERT_TRUE(testsupport::writeDng(path("t.dng"), dng));
    const Outcome made = brawclip({"make", path("raw.braw"), "--from-raw", path("t.dng"), "--static", "--frames", "2"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const auto clip = open("raw.braw");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->width(), 66u); // from the first red column, cut to an even size
    EXPECT_EQ(clip->height(), 50u);
    const Mosaic m = mosaic(*clip, 0);
    for (uint32_t y = 0; y < 50; y += 7)
        for (uint32_t x = 0; x < 66; x += 5) {
            const double v = dng.values[size_t(y) * dng.width + x + 1];
            const double want = std::clamp(std::round(256 + (v - 512) / (16383 - 512) * (4095 - 256)), 0.0, 4095.0);
            EXPECT_EQ(m.values[size_t(y) * 66 + x], want) << x << "," << y;
        }
    EXPECT_EQ(mosaic(*clip, 1).values, m.values);

    const QJsonObject d = clip->description();
    EXPECT_EQ(d.value("camera").toString(), "Testmaker TM-1");
    EXPECT_NEAR(d.value("kelvin").toDouble(), 4000, 15);
    EXPECT_NEAR(d.value("tint").toDouble(), 8, 1);
    const QJsonObject meta = d.value("frameMetadata").toObject();
    EXPECT_EQ(meta.value("iso").toInt(), 320);
    EXPECT_EQ(d.value("iso").toInt(), 320);
    EXPECT_EQ(d.value("isoChoices").toArray().at(2).toInt(), 320); // after 100 and 200
    EXPECT_EQ(meta.value("shutter_speed").toString(), "1/50");
    EXPECT_EQ(meta.value("aperture").toString(), "f/2.8");
    EXPECT_EQ(meta.value("focal_length").toString(), "50mm");
    EXPECT_FALSE(meta.contains("shutter_angle"));

    // Options win over the file's facts.
    ASSERT_EQ(brawclip({"make", path("own.braw"), "--from-raw", path("t.dng"), "--static", "--frames", "1", "--camera",
                        "Mine", "--kelvin", "6500", "--iso", "1600"})
                  .status,
              0);
    const QJsonObject own = open("own.braw")->description();
    EXPECT_EQ(own.value("camera").toString(), "Mine");
    EXPECT_EQ(own.value("kelvin").toInt(), 6500);
    EXPECT_EQ(own.value("iso").toInt(), 1600);
    EXPECT_EQ(own.value("frameMetadata").toObject().value("aperture").toString(), "f/2.8");

    // Without --static the mosaic is panned like a still.
    ASSERT_EQ(brawclip({"make", path("pan.braw"), "--from-raw", path("t.dng"), "--frames", "3"}).status, 0);
    const auto pan = open("pan.braw");
    ASSERT_TRUE(pan);
    EXPECT_EQ(pan->width(), 66u);
    EXPECT_NE(mosaic(*pan, 0).values, mosaic(*pan, 2).values);
}

TEST_F(SourceClip, BadSourcesAndOptionsAreRefused)
{
    ASSERT_TRUE(testsupport::writeDng(path("t.dng"), testDng()));
    QFile text(path("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture, a video or a raw file\n");
    text.close();
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--from", path("missing.png")}, "cannot read"},
        {{"--from", path("notes.txt")}, "neither a picture Qt reads nor a video ffmpeg reads"},
        {{"--from-raw", path("notes.txt")}, "camera raw"},
        {{"--from", path("t.dng"), "--from-raw", path("t.dng")}, "exclude each other"},
        {{"--no-noise"}, "--no-noise needs --from"},
        {{"--static"}, "--static needs --from"},
        {{"--from-raw", path("t.dng"), "--from-look", "sepia"}, "video, film, extended or camera"},
        {{"--from-raw", path("t.dng"), "--static", "--size", "32x32"}, "leave out --size"},
        {{"--from", "lavfi:nosuchsource", "--frames", "2"}, "ffprobe"},
    };
    for (const auto& c : cases) {
        const Outcome r = brawclip(QStringList{"make", path("bad.braw")} + c.args);
        EXPECT_EQ(r.status, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("bad.braw"))) << c.args.join(' ').toStdString();
    }
}

} // namespace
