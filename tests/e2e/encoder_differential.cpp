// ffmpeg commands through the bridge against the same commands run by ffmpeg on a lossless twin of the clip: the
// same frames, rate and sound in a file ffmpeg reads itself. Whatever the command, the film must be the one
// ffmpeg makes from the helper's own full-size frames.
#include "tests/support/encoder_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSize>

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr int kFrames = 48;
// Frames the bridge sends smaller than full size, scaled by ffmpeg to the film's size, against the twin's
// frames scaled to the same size: what a decode at a reduced scale may differ by.
constexpr double kScaledPsnr = 30.0;
// How far the sound's start against the picture's may lie from the twin's, on top of one sound packet (an inexact
// seek lands the sound on a packet, and the clip and its twin may cut the sound into packets at other places): far
// below the half second an offset that reaches only the picture would leave.
constexpr double kStepTolerance = 0.005;

struct ClipShape {
    const char* id;
    const char* size;
    const char* rate;
};

// Three shapes at three rates, every clip with sound.
const ClipShape kClips[] = {
    {"L24", "320x180", "24"}, {"L25", "320x180", "25"}, {"L23", "320x180", "24000/1001"},
    {"P24", "180x320", "24"}, {"P25", "180x320", "25"}, {"P23", "180x320", "24000/1001"},
    {"S24", "240x240", "24"}, {"S25", "240x240", "25"}, {"S23", "240x240", "24000/1001"},
};

RunResult runFfmpeg(const QStringList& arguments)
{
    RunOptions options;
    options.timeoutMs = 120000;
    return runProgram(buildDir() + "/bin/ffmpeg", arguments, options);
}

RunResult runBridge(const QStringList& arguments)
{
    RunOptions options;
    options.timeoutMs = 120000;
    return runHelper(QStringList{"--ffmpeg", "camera"} + arguments, options);
}

// The twin: the bridge's full-size rawvideo export of the clip, which other tests hold byte for byte to the
// interactive mode's frames, with the clip's own sound, as rawvideo of the same pixel format in NUT (which keeps
// the exact time base), so that every filter negotiates the formats it does on the pipe.
QString makeTwin(const QString& clip, const ClipShape& shape)
{
    const QString frames = clip + ".rgba";
    const RunResult raw =
        runBridge({"-v", "error", "-y", "-i", clip, "-f", "rawvideo", "-pix_fmt", "rgba64le", "-map", "0:v", frames});
    if (raw.exitCode() != 0)
        throw std::runtime_error("raw export failed: " + raw.err.toStdString());
    const QString twin = clip + ".twin.nut";
    const RunResult muxed = runFfmpeg({"-v",       "error",       "-y",       "-f",         "rawvideo", "-pixel_format",
                                       "rgba64le", "-video_size", shape.size, "-framerate", shape.rate, "-i",
                                       frames,     "-i",          clip,       "-map",       "0:v",      "-map",
                                       "1:a",      "-c:v",        "rawvideo", "-c:a",       "copy",     twin});
    if (muxed.exitCode() != 0)
        throw std::runtime_error("twin failed: " + muxed.err.toStdString());
    QFile::remove(frames);
    return twin;
}

// One clip and its twin, made the first time a case asks for them; cases that ask at the same time wait for the
// one that makes them, and cases of different clips make theirs side by side.
struct ClipPair {
    std::once_flag made;
    QString clip, twin;
};

// The clips, their twins and the further inputs, each made when a case first needs it, in the test's directory.
struct Material {
    TestDir dir;
    ClipPair pairs[std::size(kClips)];
    std::once_flag inputsMade;
    QString logo, music;
};

Material* material = nullptr;

const ClipPair& pairFor(const QString& id)
{
    for (size_t i = 0; i < std::size(kClips); ++i) {
        if (id != QLatin1String(kClips[i].id))
            continue;
        ClipPair& pair = material->pairs[i];
        std::call_once(pair.made, [&] {
            const ClipShape& shape = kClips[i];
            const QString clip =
                makeClip(material->dir,
                         {"--size", shape.size, "--fps", shape.rate, "--frames", QString::number(kFrames), "--audio"},
                         id + ".braw");
            pair.twin = makeTwin(clip, shape);
            pair.clip = clip;
        });
        return pair;
    }
    throw std::runtime_error("no clip " + id.toStdString());
}

// The logo and the music that some rows take as further inputs.
const Material& inputs()
{
    std::call_once(material->inputsMade, [] {
        material->logo = material->dir.path("logo.png");
        material->music = material->dir.path("music.wav");
        runFfmpeg({"-v", "error", "-f", "lavfi", "-i", "color=red:s=32x24", "-frames:v", "1", material->logo});
        runFfmpeg(
            {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", material->music});
    });
    return *material;
}

// How a row's film is held to the twin's: frame for frame; or, where the command scales, within kScaledPsnr and
// with frames piped no smaller than the film (or, where filters after the scale change the size, only the first).
// A side of -2 that ffmpeg rounds up (67.5 to 68) may stand one line above the frames the bridge sends at the
// long side asked, which keeps the editor's W:-2 exports as they are: ffmpeg makes the same size either way.
enum class Check { Frames, Scaled, ScaledToEven, ScaledThenResized };

// A row of the table: one command, the clips it runs on (none: one clip, taken in turn).
struct Row {
    const char* name;
    QStringList args; // "{clip}", "{logo}", "{music}" stand for the inputs; the last element is the film's name
    Check check = Check::Frames;
    QStringList clips = {};
    // Under "-frames:v", ffmpeg ends the film when the video's count is reached, with whatever sound it has muxed
    // by then; with the sound in an input of its own, that follows the order in which ffmpeg's input threads
    // deliver packets, which varies from run to run. The sound is then only required to be there.
    bool soundCutByFrameCount = false;
    // The sound must start where it starts in the twin's film, against the picture's start: for commands that move
    // the clip's times, whose picture and sound must stay in step.
    bool inStep = false;
};

const QStringList kAll = {"L24", "L25", "L23", "P24", "P25", "P23", "S24", "S25", "S23"};
const QStringList kShapes = {"L24", "P25", "S23"};

// The clip's picture and sound into a film ffmpeg writes fast and reads back exactly.
QStringList av(const QStringList& before, const QStringList& after)
{
    return before + QStringList{"-i", "{clip}"} + after +
           QStringList{"-map", "0:v", "-map", "0:a", "-c:v", "rawvideo", "-c:a", "pcm_s16le", "film.nut"};
}

Row scaling(const char* name, const char* chain, Check check = Check::Scaled)
{
    return {name, av({}, {"-vf", chain}), check, kShapes};
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> kRows = {
        {"whole clip, FFV1",
         {"-i", "{clip}", "-map", "0:v", "-map", "0:a", "-c:v", "ffv1", "-c:a", "pcm_s16le", "film.mkv"},
         Check::Frames,
         kAll},
        {"ss seconds", av({"-ss", "1"}, {})},
        {"ss fraction", av({"-ss", "0.5"}, {})},
        {"ss HH:MM:SS", av({"-ss", "00:00:01"}, {})},
        {"ss MM:SS.ms", av({"-ss", "00:01.25"}, {})},
        {"ss s suffix", av({"-ss", "1s"}, {})},
        {"ss ms suffix", av({"-ss", "750ms"}, {})},
        {"ss us suffix", av({"-ss", "500000us"}, {})},
        {"ss negative", av({"-ss", "-1"}, {})},
        {"output ss", av({}, {"-ss", "0.5"})},
        {"output ss and t", av({}, {"-ss", "0.5", "-t", "00:00:01"})},
        {"t seconds", av({}, {"-t", "1"})},
        {"t HH:MM:SS.ms", av({}, {"-t", "00:00:01.5"})},
        {"t s suffix", av({}, {"-t", "1s"})},
        {"t ms suffix", av({}, {"-t", "1500ms"})},
        {"t us suffix", av({}, {"-t", "1000000us"})},
        {"input t", av({"-t", "1"}, {})},
        {"input ss and t", av({"-ss", "0.5", "-t", "00:01"}, {})},
        {"to seconds", av({}, {"-to", "1.5"})},
        {"to MM:SS", av({}, {"-to", "00:01"})},
        {"output ss and to", av({}, {"-ss", "0.5", "-to", "1500ms"})},
        {"input ss and to", av({"-ss", "0.5", "-to", "1.5"}, {})},
        {"frames:v", av({}, {"-frames:v", "10"}), Check::Frames, {}, true},
        {"vframes and ss", av({"-ss", "0.5"}, {"-vframes", "7"}), Check::Frames, {}, true},
        scaling("scale W:H", "scale=160:90"),
        scaling("scale W:-1", "scale=160:-1"),
        {"scale W:-2", av({}, {"-vf", "scale=160:-2"}), Check::Scaled, kAll},
        scaling("scale -2:H", "scale=-2:90"),
        scaling("scale WxH", "scale=90x160"),
        scaling("scale w= h=", "scale=w=120:h=-2", Check::ScaledToEven),
        scaling("scale iw/2", "scale=iw/2:ih/2"),
        scaling("scale force_original_aspect_ratio", "scale=160:160:force_original_aspect_ratio=decrease"),
        scaling("crop before scale", "crop=100:80,scale=100:80"),
        scaling("pad before scale", "pad=iw+20:ih+20:10:10,scale=160:-2"),
        scaling("transpose before scale", "transpose=1,scale=90:-2"),
        scaling("fps before scale", "fps=12,scale=160:-2"),
        scaling("setsar before scale", "setsar=1,scale=160:-2"),
        scaling("crop after scale", "scale=160:-2,crop=100:60"),
        scaling("pad after scale", "scale=120:-2,pad=240:300:10:10", Check::ScaledThenResized),
        scaling("transpose after scale", "scale=160:-2,transpose=1", Check::ScaledThenResized),
        scaling("fps and setsar after scale", "scale=160:-2,fps=12,setsar=1"),
        {"crop without scale", av({}, {"-vf", "crop=100:80:10:10"})},
        {"overlay of a second input with the clip's sound",
         {"-i", "{clip}", "-i", "{logo}", "-filter_complex", "[0:v][1:v]overlay=10:10", "-map", "0:a", "-c:v",
          "rawvideo", "-c:a", "pcm_s16le", "film.nut"},
         Check::Frames,
         {"L24", "P23"}},
        {"filter_complex labels and -map",
         {"-i", "{clip}", "-i", "{logo}", "-filter_complex", "[0:v][1:v]overlay[v]", "-map", "[v]", "-map", "0:a:0",
          "-c:v", "rawvideo", "-c:a", "pcm_s16le", "film.nut"}},
        {"filter_complex of the clip's sound",
         {"-i", "{clip}", "-i", "{logo}", "-filter_complex", "[0:a]volume=0.5[a];[0:v][1:v]overlay[v]", "-map", "[v]",
          "-map", "[a]", "-c:v", "rawvideo", "-c:a", "pcm_s16le", "film.nut"}},
        {"a second input's seek",
         {"-i", "{clip}", "-ss", "1", "-i", "{music}", "-map", "0:v", "-map", "1:a", "-map", "0:a", "-c:v", "rawvideo",
          "-c:a", "pcm_s16le", "film.nut"}},
        {"music and -shortest",
         {"-i", "{clip}", "-i", "{music}", "-map", "0:v", "-map", "1:a", "-shortest", "-c:v", "rawvideo", "-c:a",
          "pcm_s16le", "film.nut"}},
        {"0:a?", {"-i", "{clip}", "-map", "0:v", "-map", "0:a?", "-c:v", "rawvideo", "-c:a", "pcm_s16le", "film.nut"}},
        {"0:a:0 and a seek",
         {"-ss", "0.5", "-i", "{clip}", "-map", "0:v", "-map", "0:a:0", "-c:v", "rawvideo", "-c:a", "pcm_s16le",
          "film.nut"}},
        {"ProRes",
         {"-i", "{clip}", "-map", "0:v", "-map", "0:a", "-c:v", "prores_ks", "-c:a", "pcm_s16le", "film.mov"}},
        // x264's choices follow the frames' times: a seek on a frame boundary (6 frames at 24), see videoFrames.
        {"x264",
         {"-ss", "0.25", "-i", "{clip}", "-t", "1", "-map", "0:v", "-map", "0:a", "-c:v", "libx264", "-preset",
          "ultrafast", "-threads", "1", "-c:a", "aac", "film.mp4"},
         Check::Frames,
         {"P24"}},
        {"x264 scaled",
         {"-i", "{clip}", "-map", "0:v", "-vf", "scale=-2:90", "-c:v", "libx264", "-preset", "ultrafast", "-threads",
          "1", "film.mp4"},
         Check::Scaled},
        // Commands that change the rate or the times of the clip's frames: ffmpeg reads other frames than one for
        // each frame of the film.
        {"input r and t", av({"-r", "30"}, {"-t", "1"}), Check::Frames, kShapes},
        {"output r and frames:v", av({}, {"-r", "12", "-frames:v", "10"}), Check::Frames, kShapes, true},
        // ffmpeg reads the pipe in a time base of one frame, where half a frame would round to whole ones (the
        // clip's file has a finer one), so that its rate conversion would keep other frames than from the file.
        {"setpts and t", av({}, {"-vf", "setpts=0.5*PTS", "-t", "1"}), Check::Frames, kShapes},
        {"setpts after a scale", av({}, {"-vf", "scale=160:-2,setpts=0.5*PTS", "-t", "1"}), Check::Scaled, {"L23"}},
        {"reverse and t", av({}, {"-vf", "reverse", "-t", "0.5"}), Check::Frames, kShapes},
        {"fps and frames:v", av({}, {"-vf", "fps=12", "-frames:v", "10"}), Check::Frames, kShapes, true},
        {"select, setpts and t", av({}, {"-vf", "select='not(mod(n,2))',setpts=N/FRAME_RATE/TB", "-t", "1"}),
         Check::Frames, kShapes},
        {"filter_complex fps and t",
         {"-i", "{clip}", "-filter_complex", "[0:v]fps=12[v]", "-map", "[v]", "-map", "0:a", "-t", "1", "-c:v",
          "rawvideo", "-c:a", "pcm_s16le", "film.nut"},
         Check::Frames,
         {"L25"}},
        // Options of the clip's input that a pipe cannot act on, or that its sound input must take as well.
        // NUT keeps no length, and ffmpeg's guess of it matches the clip's own length on L24 only (P25: 1.984 s for
        // 1.92 s), so that a seek from the end of the other twins starts elsewhere than in the clip's file.
        {"sseof", av({"-sseof", "-0.5"}, {}), Check::Frames, {"L24"}, false, true},
        {"sseof and t", av({"-sseof", "-1"}, {"-t", "0.5"}), Check::Frames, {"L24"}, false, true},
        {"itsoffset", av({"-itsoffset", "0.5"}, {}), Check::Frames, {"L24", "S23"}, false, true},
        {"itsoffset and ss",
         av({"-ss", "0.5", "-itsoffset", "0.25"}, {"-t", "1"}),
         Check::Frames,
         {"P25"},
         false,
         true},
        {"stream_loop", av({"-stream_loop", "1"}, {}), Check::Frames, {"L24", "S23"}, false, true},
        {"stream_loop and t", av({"-stream_loop", "-1"}, {"-t", "3"}), Check::Frames, {"P25"}, false, true},
        {"noaccurate_seek", av({"-noaccurate_seek", "-ss", "0.51"}, {}), Check::Frames, {"L24", "S23"}, false, true},
    };
    return kRows;
}

QStringList commandFor(const Row& row, const QString& input, const QString& film)
{
    QStringList args{"-hide_banner", "-nostdin", "-y"};
    for (const QString& arg : row.args.mid(0, row.args.size() - 1))
        args << (arg == "{clip}" ? input : arg == "{logo}" ? inputs().logo : arg == "{music}" ? inputs().music : arg);
    return args << film;
}

struct Streams {
    QStringList layout;             // per stream: type, codec and size
    std::vector<double> starts;     // per stream: its start time
    std::vector<qint64> samples;    // per audio stream: its samples
    std::vector<qint64> frameSizes; // per audio stream: the largest audio frame, the tolerance
    std::vector<int> sampleRates;   // per audio stream
};

Streams streamsOf(const QString& film)
{
    Streams streams;
    const QByteArray json = runTool(
        "ffprobe", {"-v", "error", "-show_entries",
                    "stream=index,codec_type,codec_name,width,height,start_time,sample_rate", "-of", "json", film});
    for (const QJsonValue& value : QJsonDocument::fromJson(json).object().value("streams").toArray()) {
        const QJsonObject s = value.toObject();
        const QString type = s.value("codec_type").toString();
        streams.starts.push_back(s.value("start_time").toString().toDouble());
        if (type == "video") {
            streams.layout << QString("video %1 %2x%3")
                                  .arg(s.value("codec_name").toString())
                                  .arg(s.value("width").toInt())
                                  .arg(s.value("height").toInt());
            continue;
        }
        streams.layout << type + " " + s.value("codec_name").toString();
        const QByteArray sizes =
            runTool("ffprobe", {"-v", "error", "-select_streams", QString::number(s.value("index").toInt()),
                                "-show_entries", "frame=nb_samples", "-of", "csv=p=0", film});
        qint64 total = 0, largest = 0;
        for (const QByteArray& line : sizes.split('\n'))
            total += line.trimmed().toLongLong(), largest = std::max(largest, line.trimmed().toLongLong());
        streams.samples.push_back(total);
        streams.frameSizes.push_back(largest);
        streams.sampleRates.push_back(s.value("sample_rate").toString().toInt());
    }
    return streams;
}

// Every video frame's size and checksum, as rgba64le, in order. The times are left out: a seek between two
// frames puts the twin's first frame the rest of a frame after the film's start, the pipe's at the start.
QByteArray videoFrames(const QString& film)
{
    const RunResult r =
        runFfmpeg({"-v", "error", "-i", film, "-map", "0:v", "-pix_fmt", "rgba64le", "-f", "framemd5", "-"});
    QByteArray frames;
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (!line.startsWith('#') && fields.size() == 6)
            frames += fields[4].trimmed() + ' ' + fields[5].trimmed() + '\n';
    }
    return frames;
}

// The index of the first line in which two lists of frames differ.
qsizetype firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> linesA = a.split('\n'), linesB = b.split('\n');
    qsizetype i = 0;
    while (i < linesA.size() && i < linesB.size() && linesA[i] == linesB[i])
        ++i;
    return i;
}

double psnrBetween(const QString& a, const QString& b)
{
    const RunResult r = runFfmpeg({"-hide_banner", "-i", a, "-i", b, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"});
    const QRegularExpressionMatch m = QRegularExpression("average:([0-9.]+|inf)").match(QString::fromUtf8(r.err));
    if (!m.hasMatch())
        return 0;
    return m.captured(1) == "inf" ? 1000 : m.captured(1).toDouble();
}

// The size ffmpeg reports for the frame pipe in the bridge's run.
QSize pipedSize(const QByteArray& err)
{
    static const QRegularExpression kPipe("from 'pipe:0':.*?rgba64le, ([0-9]+)x([0-9]+)",
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = kPipe.match(QString::fromUtf8(err));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// One row on one clip: the differences found, empty when there are none.
QStringList compare(const Row& row, const QString& clipId, int serial)
{
    QStringList found;
    const QString ext = row.args.last().section('.', -1);
    const QString bridgeFilm = material->dir.path(QString("bridge%1.%2").arg(serial).arg(ext));
    const QString twinFilm = material->dir.path(QString("twin%1.%2").arg(serial).arg(ext));
    const ClipPair& pair = pairFor(clipId);
    const RunResult bridge = runBridge(commandFor(row, pair.clip, bridgeFilm));
    const RunResult twin = runFfmpeg(commandFor(row, pair.twin, twinFilm));
    if (bridge.exitCode() != 0 || twin.exitCode() != 0) {
        found << QString("status %1 through the bridge, %2 on the twin: %3")
                     .arg(bridge.exitCode())
                     .arg(twin.exitCode())
                     .arg(QString::fromUtf8(bridge.exitCode() ? bridge.err.right(300) : twin.err.right(300)));
        return found;
    }
    const Streams a = streamsOf(bridgeFilm), b = streamsOf(twinFilm);
    if (a.layout != b.layout)
        found << "streams " + a.layout.join(", ") + " against " + b.layout.join(", ");
    for (size_t i = 0; i < std::min(a.samples.size(), b.samples.size()) && !row.soundCutByFrameCount; ++i)
        if (std::abs(a.samples[i] - b.samples[i]) > std::max(a.frameSizes[i], b.frameSizes[i]))
            found << QString("sound %1 samples against %2").arg(a.samples[i]).arg(b.samples[i]);
    if (row.inStep && a.starts.size() == 2 && b.starts.size() == 2 && a.sampleRates.size() == 1 &&
        std::abs((a.starts[1] - a.starts[0]) - (b.starts[1] - b.starts[0])) >
            double(std::max(a.frameSizes[0], b.frameSizes[0])) / std::max(1, a.sampleRates[0]) + kStepTolerance)
        found << QString("sound starts %1 s after the picture against %2 s")
                     .arg(a.starts[1] - a.starts[0])
                     .arg(b.starts[1] - b.starts[0]);
    const QByteArray framesA = videoFrames(bridgeFilm), framesB = videoFrames(twinFilm);
    if (framesA.count('\n') != framesB.count('\n'))
        found << QString("%1 video frames against %2").arg(framesA.count('\n')).arg(framesB.count('\n'));
    if (row.check == Check::Frames) {
        if (framesA != framesB)
            found << "video frames differ from frame " + QString::number(firstDifference(framesA, framesB));
        return found;
    }
    const QSize piped = pipedSize(bridge.err);
    const QRegularExpressionMatch out = QRegularExpression("video \\S+ ([0-9]+)x([0-9]+)").match(a.layout.join(' '));
    const bool filmIsTheScale = row.check != Check::ScaledThenResized;
    const int slack = row.check == Check::ScaledToEven ? 1 : 0;
    if (!piped.isValid() || !out.hasMatch() ||
        (filmIsTheScale &&
         (piped.width() + slack < out.captured(1).toInt() || piped.height() + slack < out.captured(2).toInt())))
        found << QString("piped %1x%2 for a film of %3x%4")
                     .arg(piped.width())
                     .arg(piped.height())
                     .arg(out.captured(1))
                     .arg(out.captured(2));
    const double psnr = psnrBetween(bridgeFilm, twinFilm);
    if (psnr < kScaledPsnr)
        found << QString("PSNR %1 dB").arg(psnr);
    return found;
}

// Runs work(i) for every i below count on a few threads (each process it starts has its own bound), and hands
// each result to keep on the calling thread. A failure in one piece of work fails the test with its message.
template <typename Work, typename Keep> void runInTurns(size_t count, Work work, Keep keep)
{
    using Result = decltype(work(size_t(0)));
    std::vector<Result> results(count);
    std::vector<std::string> failures(count);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) {
                try {
                    results[i] = work(i);
                } catch (const std::exception& error) {
                    failures[i] = error.what();
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    for (size_t i = 0; i < count; ++i) {
        if (!failures[i].empty())
            throw std::runtime_error(failures[i]);
        keep(i, results[i]);
    }
}

class EncoderDifferential : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { material = new Material; }
    static void TearDownTestSuite()
    {
        delete material;
        material = nullptr;
    }
};

TEST_F(EncoderDifferential, EveryCommandGivesTheFilmFfmpegMakesFromTheFullSizeFrames)
{
    struct Case {
        const Row* row;
        QString clip;
        QStringList found;
    };
    // BRAW_DIFFERENTIAL_ROWS, when set, keeps the rows whose name holds it (each row keeps its clips), so that a
    // run of a few rows makes only their clips.
    const QString only = qEnvironmentVariable("BRAW_DIFFERENTIAL_ROWS");
    std::vector<Case> cases;
    size_t turn = 0;
    for (const Row& row : rows())
        for (const QString& clip : row.clips.isEmpty() ? QStringList{kAll[turn++ % kAll.size()]} : row.clips)
            if (only.isEmpty() || QString(row.name).contains(only))
                cases.push_back({&row, clip, {}});
    runInTurns(
        cases.size(), [&](size_t i) { return compare(*cases[i].row, cases[i].clip, int(i)); },
        [&](size_t i, const QStringList& found) { cases[i].found = found; });
    for (const Case& c : cases)
        EXPECT_TRUE(c.found.isEmpty()) << c.row->name << " on " << c.clip.toStdString() << ": "
                                       << c.found.join("; ").toStdString();
}

// A time ffmpeg refuses: ffmpeg refuses it through the bridge as on the twin, in the same last words (before
// them each run describes its own input) and with the same status, and writes no film.
TEST_F(EncoderDifferential, TimesFfmpegRefusesAreRefusedAlike)
{
    for (const QStringList& times : {QStringList{"-t", "2S"}, QStringList{"-to", ".5"}, QStringList{"-t", "1e3"}}) {
        const QString film = material->dir.path("refused.mkv");
        const ClipPair& pair = pairFor("L24");
        const RunResult bridge = runBridge(QStringList{"-y", "-i", pair.clip} + times + QStringList{film});
        const RunResult twin = runFfmpeg(QStringList{"-y", "-i", pair.twin} + times + QStringList{film});
        EXPECT_EQ(bridge.exitCode(), 1);
        EXPECT_EQ(twin.exitCode(), 1);
        const QByteArray refusal =
            "\nInvalid duration specification for " + times[0].mid(1).toUtf8() + ": " + times[1].toUtf8() + "\n";
        EXPECT_TRUE(bridge.err.endsWith(refusal)) << bridge.err.constData();
        EXPECT_TRUE(twin.err.endsWith(refusal)) << twin.err.constData();
        EXPECT_FALSE(QFile::exists(film));
    }
}

// A value of the clip's input options that ffmpeg refuses reaches ffmpeg, which refuses it with the same words and
// status as on the clip's file.
TEST_F(EncoderDifferential, InputOptionsFfmpegRefusesAreRefusedByFfmpeg)
{
    const struct {
        QStringList options;
        const char* words; // in ffmpeg's refusal
    } cases[] = {
        {{"-sseof", "0"}, "-sseof value must be negative; aborting"},
        {{"-stream_loop", "x"}, "Expected number for stream_loop but found: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const QString film = material->dir.path("refused.nut");
        const ClipPair& pair = pairFor("L24");
        const RunResult bridge = runBridge(c.options + QStringList{"-y", "-i", pair.clip, film});
        const RunResult twin = runFfmpeg(c.options + QStringList{"-y", "-i", pair.twin, film});
        EXPECT_EQ(bridge.exitCode(), twin.exitCode());
        EXPECT_NE(bridge.exitCode(), 0);
        EXPECT_TRUE(twin.err.contains(c.words)) << twin.err.constData();
        EXPECT_TRUE(bridge.err.contains(c.words)) << bridge.err.constData();
    }
}

} // namespace
