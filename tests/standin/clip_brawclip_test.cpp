// brawclip as a process: what make writes for its options, what info prints, and how bad input is refused.
#include "clip/clipformat.h"
#include "clip/synthetic.h"
#include "tests/standin/support/brawclip_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace standin;
using namespace brawcliptest;

namespace
{

class Brawclip : public BrawclipTest
{
};

// One run with nearly every kind of option plus a description file. The camera is given in both
// places, so the run also shows which one wins, and info reads the result back.
TEST_F(Brawclip, OptionsAndDescriptionFileShapeTheClip)
{
    const QString over = file("over.json", R"({"camera": "From File", "iso": 1600, "kelvin": 3200,
        "toneCurve": {"contrast": 0.5}, "attributes": {"tint": {"readonly": true}}, "frameMetadata": null})");
    // Both spellings of an option are mixed here, "--gamut Rec.709" as two arguments elsewhere and
    // with an equals sign in this call. --metadata is repeated to add one entry each time.
    const Outcome made = brawclip({"make",
                                   path("a.braw"),
                                   "--size",
                                   "96x54",
                                   "--fps",
                                   "23.976",
                                   "--frames",
                                   "5",
                                   "--camera",
                                   "Flag Camera",
                                   "--gamma",
                                   "Blackmagic Design Video",
                                   "--gamut=Rec.709",
                                   "--lut-mode",
                                   "On",
                                   "--gammas",
                                   "Blackmagic Design Video,Stand-in Sensor Log",
                                   "--gamuts",
                                   "Rec.709",
                                   "--generation",
                                   "4",
                                   "--metadata",
                                   "reel=B002",
                                   "--metadata",
                                   "note=a=b",
                                   "--description",
                                   over});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QJsonObject d = info(path("a.braw"));
    EXPECT_EQ(d.value("width").toInt(), 96);
    EXPECT_EQ(d.value("height").toInt(), 54);
    EXPECT_EQ(d.value("frameCount").toInt(), 5);
    // The rate is kept as a float, so the expected value takes the same rounding: 23.976f widened
    // to double is about 23.9759998, which does not equal the double 23.976.
    EXPECT_EQ(d.value("frameRate").toDouble(), double(23.976f));
    EXPECT_EQ(d.value("camera").toString(), "From File"); // the file is merged last
    EXPECT_EQ(d.value("gamma").toString(), "Blackmagic Design Video");
    EXPECT_EQ(d.value("gamut").toString(), "Rec.709");
    EXPECT_EQ(d.value("lutMode").toString(), "On");
    EXPECT_EQ(d.value("gammas").toArray(), (QJsonArray{"Blackmagic Design Video", "Stand-in Sensor Log"}));
    EXPECT_EQ(d.value("gamuts").toArray(), QJsonArray{"Rec.709"});
    EXPECT_EQ(d.value("generation").toInt(), 4);
    const QJsonObject metadata = d.value("metadata").toObject();
    EXPECT_EQ(metadata.value("reel").toString(), "B002");
    // Only the first equals sign separates key from value, so "note=a=b" gives the key note and
    // the value "a=b".
    EXPECT_EQ(metadata.value("note").toString(), "a=b");
    // The entries given are merged into the default metadata by key; take was not named and keeps
    // its default.
    EXPECT_EQ(metadata.value("take"), defaultDescription().value("metadata").toObject().value("take"));
    EXPECT_EQ(d.value("iso").toInt(), 1600);
    EXPECT_EQ(d.value("kelvin").toInt(), 3200);
    // The tone curve comes back with the one member the file gave, with no others filled in beside
    // it.
    EXPECT_EQ(d.value("toneCurve").toObject(), (QJsonObject{{"contrast", 0.5}}));
    EXPECT_EQ(d.value("attributes").toObject().value("tint").toObject().value("readonly"), true);
    // A null member removes the key; the reader then fills in the default, with the recorded values it repeats.
    QJsonObject frameMetadata = defaultDescription().value("frameMetadata").toObject();
    // The two recorded values that the file changed are repeated in the frame metadata, so the
    // default object needs them replaced before the comparison.
    frameMetadata.insert("iso", 1600);
    frameMetadata.insert("white_balance_kelvin", 3200);
    EXPECT_EQ(d.value("frameMetadata").toObject(), frameMetadata);
    // Sound and motion are stored only on request, and this run asked for neither.
    EXPECT_FALSE(d.contains("audio"));
    EXPECT_FALSE(d.contains("gyro"));
}

// Checks the sound track twice: as info describes it, and as an independent reader finds it in the
// file.
TEST_F(Brawclip, SoundTrackIsListedAndDecodedByFfmpeg)
{
    const Outcome made = brawclip({"make", path("s.braw"), "--size", "64x36", "--frames", "12", "--audio"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QJsonObject audio = info(path("s.braw")).value("audio").toObject();
    // The sample count follows from the length of the clip: 12 frames at the default 24 a second
    // last half a second, and 48000 × 0.5 is 24000 samples for each channel.
    EXPECT_EQ(audio, (QJsonObject{{"sampleRate", 48000}, {"channels", 2}, {"bitDepth", 16}, {"sampleCount", 24000}}));

    const Outcome probe =
        run("/usr/bin/ffprobe", {"-v", "error", "-show_entries",
                                 "stream=codec_type,codec_name,codec_tag_string,sample_rate,channels,width,height",
                                 "-of", "json", path("s.braw")});
    ASSERT_EQ(probe.status, 0) << probe.err.toStdString();
    const QJsonArray streams = QJsonDocument::fromJson(probe.out.toUtf8()).object().value("streams").toArray();
    // Exactly two streams, picture first and sound second; the indexing below relies on this order
    // and would be out of range with fewer.
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject video = streams[0].toObject(), sound = streams[1].toObject();
    EXPECT_EQ(video.value("codec_type").toString(), "video");
    EXPECT_EQ(video.value("codec_tag_string").toString(), "sbrw");
    EXPECT_EQ(video.value("width").toInt(), 64);
    EXPECT_EQ(video.value("height").toInt(), 36);
    EXPECT_EQ(sound.value("codec_type").toString(), "audio");
    EXPECT_EQ(sound.value("codec_name").toString(), "pcm_s16le");
    EXPECT_EQ(sound.value("sample_rate").toString(), "48000");
    EXPECT_EQ(sound.value("channels").toInt(), 2);

    // ffmpeg reads the samples themselves: the wav it writes holds exactly the clip's tone.
    const Outcome decoded = run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-i", path("s.braw"), "-map", "0:a", "-c:a",
                                                    "pcm_s16le", "-f", "s16le", path("s.pcm")});
    ASSERT_EQ(decoded.status, 0) << decoded.err.toStdString();
    QFile pcm(path("s.pcm"));
    ASSERT_TRUE(pcm.open(QIODevice::ReadOnly));
    const QByteArray bytes = pcm.readAll();
    // The tone is generated again with the parameters info reported, instead of being kept as a
    // reference file. The decoded output is raw s16le without a header, so 24000 samples × 2
    // channels × 2 bytes, 96000 bytes in all, are compared from the first to the last.
    const auto tone = syntheticTone(48000, 2, 16, 24000);
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(tone->pcm.data()), qsizetype(tone->pcm.size())));
}

// --gyro takes rate, count and size: 200:50:6 stands for 50 samples of 6 values each at a rate of
// 200. The clip is opened with ClipFile because the description holds only these three numbers,
// not the samples.
TEST_F(Brawclip, MotionSamplesAreStored)
{
    const Outcome made = brawclip({"make", path("g.braw"), "--size", "32x32", "--frames", "2", "--gyro", "200:50:6"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    QString error;
    const auto clip = ClipFile::open(path("g.braw"), &error);
    ASSERT_TRUE(clip) << error.toStdString();
    EXPECT_EQ(clip->description().value("gyro").toObject(), (QJsonObject{{"rate", 200}, {"count", 50}, {"size", 6}}));
    EXPECT_EQ(clip->gyroSamples(), syntheticMotion(200, 50, 6));
    // The samples lie one after another in a flat list, so with 6 values each, index 6 is the
    // first value of the second sample.
    EXPECT_NE(clip->gyroSamples()[0], clip->gyroSamples()[6]); // the camera moves
}

// Each of these command lines must end with status 1, a message on standard error, nothing on
// standard output and no output clip. They fail as commands; descriptions that are refused for
// what they say have the status 2 test below.
TEST_F(Brawclip, BadOptionsAndUnwritableOutputAreRefused)
{
    const QString notJson = file("bad.json", "{ not json");
    const QString array = file("array.json", "[1, 2]");
    const QString badWidth = file("width.json", R"({"width": "wide"})");
    const QString badAudio = file("audio.json", R"({"audio": {"bitDepth": 8}})");
    // The refused make commands share this one name, and it is checked after each run, so a file
    // left by one case is reported at that case.
    const QString out = path("out.braw");
    // Some rows differ from a valid option by little: "-size" has one dash, "--audio=1" gives a
    // value to a switch, and "1e40/1e-10" has two usable numbers whose ratio, 1e50, is beyond the
    // range of a float.
    const QStringList cases[] = {
        {"make"},
        {"make", out, "--bogus"},
        {"make", out, "--size"},
        {"make", out, "--size", "0x10"},
        {"make", out, "--size", "abc"},
        {"make", out, "--size", "40000x10"},
        {"make", out, "--fps", "0"},
        {"make", out, "--fps", "-24"},
        {"make", out, "--fps", "nan"},
        {"make", out, "--fps", "1e40"},
        {"make", out, "--frames", "-1"},
        {"make", out, "--frames", "1.5"},
        {"make", out, "--fps", "24000/0"},
        {"make", out, "--fps", "1/2/3"},
        {"make", out, "--fps", "/1001"},
        {"make", out, "--fps=1e40/1e-10"},
        {"make", out, "--audio=1"},
        {"make", out, "--help-all"},
        {"make", out, "-size", "64x32"},
        {"make", out, "--size="},
        {"make", out, "--kelvin", "warm"},
        {"make", out, "--exposure", "nan"},
        {"make", out, "--iso="},
        {"make", out, "--timecode", "1:00:00:00"},
        {"make", out, "--timecode", "01:00:00"},
        {"make", out, "--gyro", "200:10"},
        {"make", out, "--gyro", "x:10:3"},
        {"make", out, "--gyro", "200:-1:3"},
        {"make", out, "--generation", "five"},
        {"make", out, "--metadata", "novalue"},
        {"make", out, "--metadata", "=value"},
        {"make", out, "--description", path("missing.json")},
        {"make", out, "--description", notJson},
        {"make", out, "--description", array},
        {"make", out, "--description", badWidth},
        {"make", out, "--description", badAudio},
        {"make", out, path("second.braw")},
        {"make", path("no/such/dir/out.braw")},
        {"make", dir.path()},
        {"info"},
        {"info", path("missing.braw")},
        {"info", notJson},
        {"info", "--bogus", path("missing.braw")},
        {"unknown"},
        {"--bogus"},
        {"--version=1"},
        {},
    };
    for (const QStringList& args : cases) {
        const Outcome r = brawclip(args);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        // Two openings are accepted, because some refusals begin with the program's name and
        // others with the usage line.
        EXPECT_TRUE(r.err.startsWith("brawclip") || r.err.startsWith("usage")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(out)) << args.join(' ').toStdString();
    }
}

// The options parse, but the clip they describe would not read back as described. Such a run ends
// with status 2 instead of 1, names the member at fault and leaves the folder empty.
TEST_F(Brawclip, ClipsThatWouldNotReadAsDescribedAreRefusedWithStatusTwo)
{
    const struct {
        QStringList options;
        QByteArray file;   // a --description file when not empty
        // The member is named in quotes as it appears in the description, whether the value came
        // from an option or from the file: "--frames 0" is reported as "frameCount".
        const char* names; // what the message must name
    } cases[] = {
        {{"--frames", "0"}, {}, "\"frameCount\""},
        {{}, R"({"frameCount": 0})", "\"frameCount\""},
        {{"--gamma", "Blackmagic Design Nothing"}, {}, "\"gamma\""},
        {{"--gammas", "Blackmagic Design Video"}, {}, "\"gamma\" \"Blackmagic Design Film\""},
        {{}, R"({"gammas": []})", "\"gammas\""},
        {{}, R"({"gamma": 5})", "\"gamma\""},
        {{"--gamut", "Rec.601"}, {}, "\"gamut\""},
        {{"--generation", "0"}, {}, "\"generation\""},
        {{"--generation", "6"}, {}, "\"generation\""},
        {{"--generation", "70000"}, {}, "\"generation\""},
        {{}, R"({"generation": 4.5})", "\"generation\""},
        {{}, R"({"generation": "5"})", "\"generation\""},
        {{"--kelvin", "1999"}, {}, "\"kelvin\""},
        {{"--kelvin", "5600.5"}, {}, "\"kelvin\""},
        {{"--tint", "-51"}, {}, "\"tint\""},
        {{"--exposure", "5.01"}, {}, "\"exposure\""},
        {{"--iso", "0"}, {}, "\"iso\""},
        {{"--iso", "800.5"}, {}, "\"iso\""},
        {{}, R"({"isoChoices": [800, "high"]})", "\"isoChoices\""},
        {{"--timecode", "24:00:00:00"}, {}, "\"startTimecode\""},
        {{"--timecode", "00:00:00:24"}, {}, "\"startTimecode\""},
        {{"--fps", "25", "--timecode", "00:00:00:25"}, {}, "\"startTimecode\""},
        {{}, R"({"startTimecode": "01:00:00;00"})", "\"startTimecode\""},
        {{}, R"({"highlightRecovery": 2})", "\"highlightRecovery\""},
        {{}, R"({"toneCurve": {"midpoint": 1.5}})", "\"toneCurve.midpoint\""},
        {{}, R"({"toneCurve": {"videoBlackLevel": 0.5}})", "\"toneCurve.videoBlackLevel\""},
        {{}, R"({"toneCurve": [1]})", "\"toneCurve\""},
        {{}, R"({"whiteLevel": 5000})", "\"whiteLevel\""},
        {{}, R"({"blackLevel": 4095, "whiteLevel": 4095})", "\"blackLevel\""},
        {{}, R"({"camera": 5})", "\"camera\""},
        {{}, R"({"metadata": "none"})", "\"metadata\""},
    };
    for (const auto& c : cases) {
        const QString out = path("out.braw");
        // The case's options come after the common ones, and the last of a repeated option counts:
        // "--frames 2 ... --frames 0" asks for 0 frames. A case may so override the size or the
        // frame count.
        QStringList args = QStringList{"make", out, "--size", "32x16", "--frames", "2"} + c.options;
        if (!c.file.isEmpty())
            args << "--description" << file("d.json", c.file);
        // The label for failures drops "make" and the output path, which are the same in each
        // case.
        const QString what = args.mid(2).join(' ') + " " + c.file;
        const Outcome r = brawclip(args);
        EXPECT_EQ(r.status, 2) << what.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("brawclip: " + out + " not written: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.names)) << what.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // The test's own description file has to go first, so that whatever entries() still lists
        // was left by brawclip.
        QFile::remove(path("d.json"));
        EXPECT_TRUE(entries().isEmpty()) << what.toStdString() << ": " << entries().join(' ').toStdString();
    }

    // The limits are the attributes' own: their ends are accepted, and an attribute the description overrides
    // is the override's to define.
    const QString edges =
        file("edges.json", R"({"generation": 1, "kelvin": 50000, "tint": -50, "exposure": 5, "highlightRecovery": 1,
        "toneCurve": {"contrast": 2, "midpoint": 0}, "blackLevel": 0, "whiteLevel": 1, "startTimecode": "23:59:59:23",
        "attributes": {"wbkv": {"value": 100000}}})");
    // The file is merged after the options, so its kelvin of 50000, the top of the range, replaces
    // the 100000 given here before the check is made. The 100000 inside the wbkv attribute passes
    // because it belongs to the override. The timecode ends in frame 23, the last one at the
    // default 24 a second.
    const Outcome accepted = brawclip(
        {"make", path("edges.braw"), "--size", "32x16", "--frames", "1", "--description", edges, "--kelvin", "100000"});
    EXPECT_EQ(accepted.status, 0) << accepted.err.toStdString();
}

// Signals as the child starts with them, whatever the test runner does with its own.
void defaultSignals()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    // Ignored signals and the signal mask are both inherited through exec. A signal that the
    // runner had blocked would stay pending in brawclip, so restoring the default actions is not
    // enough and the mask is emptied too.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Whether process pid holds open a file without a name in folder with some data in it: a clip being written.
bool writesUnnamedFile(pid_t pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(pid);
    // The System filter is needed because these links name things that are not ordinary files in a
    // folder, and QDir would otherwise leave out links whose target does not exist.
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray path = QFile::encodeName(fds + fd);
        char link[4096];
        const ssize_t length = ::readlink(path.constData(), link, sizeof link);
        // readlink writes no closing zero and gives -1 on failure, for instance when the
        // descriptor was closed since the listing. That becomes an empty target, which matches
        // nothing.
        const QString target = QFile::decodeName(QByteArray(link, length > 0 ? int(length) : 0));
        struct stat file;
        // Linux shows an open file without a name as "folder/#number (deleted)". stat on the /proc
        // entry reaches the open file itself although no path leads to it, so its size tells
        // whether data has been written yet.
        if (target.startsWith(folder + "/#") && target.endsWith(" (deleted)") && ::stat(path.constData(), &file) == 0 &&
            file.st_size > 0)
            return true;
    }
    return false;
}

// While a clip is being written it has no name in the folder, so a process that ends takes the
// data with it. The test waits until such a file holds data, sends the signal and then expects an
// empty folder.
TEST_F(Brawclip, AMakeEndedBySigtermOrSigintLeavesNoFileBehind)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        QProcess make;
        make.setChildProcessModifier(defaultSignals);
        // Far more frames than the test waits for: the signal always comes in the middle.
        make.start(BRAW_BUILD_DIR "/bin/brawclip",
                   {"make", path("big.braw"), "--size", "1920x1080", "--frames", "100000"});
        ASSERT_TRUE(make.waitForStarted(10000));
        bool writing = false;
        // Looks every 20 ms for up to a minute. The pause stands in the loop's step, so it comes
        // after each look and before the condition is tested again.
        for (QDeadlineTimer deadline(60000); !writing && !deadline.hasExpired(); QThread::msleep(20))
            writing = writesUnnamedFile(pid_t(make.processId()), dir.path());
        // Without this check a signal sent before any data was written would let the test pass
        // without having tried anything.
        ASSERT_TRUE(writing) << entries().join(' ').toStdString();
        ::kill(pid_t(make.processId()), signal);
        ASSERT_TRUE(make.waitForFinished(60000));
        EXPECT_EQ(make.exitStatus(), QProcess::CrashExit); // ended by the signal itself, as without a handler
        EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    }
}

// Covers the short moment in which the finished clip does have a hidden name, between the writing
// and the rename over the old file. The preloaded library raises the chosen signal there, so the
// test does not depend on timing.
TEST_F(Brawclip, ASignalWhileAClipIsRenamedOverAnOldOneLeavesNoHiddenFile)
{
    file("c.braw", "the old file");
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        QProcess make;
        make.setChildProcessModifier(defaultSignals);
        // The signal comes from brawclip's own thread as it renames the complete clip over the old file; loaded
        // before the sanitizers' run time in a sanitized build, which would otherwise refuse to start.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", BRAW_BUILD_DIR "/tests/libraise_at_rename.so");
        env.insert("BRAW_TEST_RAISE_AT_RENAME", QString::number(signal));
        // Added to the end of the current value, so that options the test run already carries stay
        // in force.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        make.setProcessEnvironment(env);
        make.start(BRAW_BUILD_DIR "/bin/brawclip", {"make", path("c.braw"), "--size", "64x36", "--frames", "2"});
        ASSERT_TRUE(make.waitForFinished(60000));
        // The process must die of the signal even where it removes the hidden file first, so that
        // a caller sees how it ended.
        EXPECT_EQ(make.exitStatus(), QProcess::CrashExit);
        QFile old(path("c.braw"));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The signal comes before the rename takes effect, so the old content must still be there
        // in full for all four signals.
        EXPECT_EQ(old.readAll(), "the old file");
        QStringList left = entries();
        // The old file belongs in the folder; what remains in the list is what brawclip left
        // behind.
        left.removeOne("c.braw");
        if (signal != SIGKILL) {
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            continue;
        }
        // Nothing catches SIGKILL: the complete clip stays under its hidden name, which shows that the signals
        // above came at that very moment.
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        EXPECT_TRUE(left[0].startsWith(".c.braw.")) << left[0].toStdString();
        // The hidden file opens as a clip with both of its frames, which shows that it was
        // complete before the rename began.
        EXPECT_EQ(info(path(left[0])).value("frameCount").toInteger(), 2);
        QFile::remove(path(left[0]));
    }
}

// Here the write itself fails and the process lives on, so brawclip has to report the error and
// leave the folder empty by itself, with an ordinary exit and status 1.
TEST_F(Brawclip, AMakeThatFailsMidWayLeavesNoFileBehind)
{
    QProcess make;
    // Going past the file size limit raises SIGXFSZ, which ends a process by default. An ignored
    // signal stays ignored through exec, so brawclip gets an error from its write instead and can
    // report it.
    make.setChildProcessModifier([] {
        const rlimit small{4 << 20, 4 << 20}; // writes past 4 MiB fail with EFBIG
        setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    make.start(BRAW_BUILD_DIR "/bin/brawclip", {"make", path("big.braw"), "--size", "1920x1080", "--frames", "40"});
    ASSERT_TRUE(make.waitForFinished(120000));
    EXPECT_EQ(make.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(make.exitCode(), 1);
    // A run slowed past its first second by a busy machine says how far it got before it fails.
    const QStringList err = QString::fromUtf8(make.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    // Stops the test here when there is no output, since last() may not be called on an empty
    // list.
    ASSERT_FALSE(err.isEmpty());
    EXPECT_TRUE(err.last().startsWith("brawclip: cannot write")) << err.join('\n').toStdString();
    // All lines before the last must be progress lines; the error itself is the last line and was
    // checked above.
    for (const QString& line : err.mid(0, err.size() - 1))
        EXPECT_TRUE(line.contains(" of 40 frames, ")) << line.toStdString();
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
}

// The kind of entry a path names without following a link: 'l' link, 'p' pipe, 'c' device, 'd' folder, 'f' file,
// '-' nothing.
char kindOf(const QString& path)
{
    struct stat st;
    // lstat describes the link itself, where stat would follow it and report the target. A failure
    // of any kind counts as nothing being there.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    // Tested in turn, with 'f' as the remainder: a kind not listed, such as a socket or a block
    // device, would also come out as 'f'.
    return S_ISLNK(st.st_mode)    ? 'l'
           : S_ISFIFO(st.st_mode) ? 'p'
           : S_ISCHR(st.st_mode)  ? 'c'
           : S_ISDIR(st.st_mode)  ? 'd'
                                  : 'f';
}

// Puts something other than a plain file at the output path and runs make and sheet on it. Pipes,
// devices, folders and endless links must be refused and left in place; a link to a regular or
// absent file must be written through and stay a link.
TEST_F(Brawclip, MakeAndSheetWriteThroughLinksAndReplaceNothingButARegularFile)
{
    QImage picture(32, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(path("in.jpg")));
    const struct {
        const char* name;
        const char* message; // what standard error says after "brawclip: <path>"; nullptr: written
        // For the links this is 'l' in success and in failure alike: a run that replaced the link
        // with its output would leave 'f' here.
        char kind;           // what the name is afterwards
    } cases[] = {
        {"fifo", " is not a regular file", 'p'},
        {"full", " is not a regular file", 'l'},
        {"device", " is not a regular file", 'c'},
        {"folder", " is a directory", 'd'},
        {"loop", ": Too many levels of symbolic links", 'l'},
        {"dangling", nullptr, 'l'},
        {"linked", nullptr, 'l'},
    };
    // The suffix chooses the command: .braw names are written by make and .png names by sheet. It
    // also keeps the two sets of entries apart in one folder.
    for (const char* suffix : {".braw", ".png"}) {
        const auto at = [&](const char* name) { return path(QLatin1String(name) + suffix); };
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
        ASSERT_TRUE(QDir(dir.path()).mkdir(at("folder")));
        ASSERT_TRUE(QFile::link("/dev/full", at("full")));
        // A link that names itself cannot be resolved, so opening it fails with the system's
        // message about too many levels of links.
        ASSERT_TRUE(QFile::link(at("loop"), at("loop")));
        // The target does not exist yet; writing through the link has to create it, which is
        // checked after the loop.
        ASSERT_TRUE(QFile::link(at("made"), at("dangling")));
        file(QLatin1String("old") + suffix, "the file as it was");
        ASSERT_TRUE(QFile::link(at("old"), at("linked")));
        // A device node of our own where root may make one, so that a fault replaces no device of the system's.
        ::mknod(QFile::encodeName(at("device")).constData(), S_IFCHR | 0666, makedev(1, 7));
        for (const auto& c : cases) {
            const QString out = at(c.name);
            // The result of mknod is not checked, as making a device node needs privileges. Where
            // it failed, nothing stands at that name and the case is left out.
            if (kindOf(out) == '-')
                continue; // no device node here
            SCOPED_TRACE(out.toStdString());
            const bool make = QByteArray(suffix) == ".braw";
            const Outcome r = brawclip(make ? QStringList{"make", out, "--size", "32x16", "--frames", "2"}
                                            : QStringList{"sheet", out, "a=" + path("in.jpg")});
            EXPECT_EQ(kindOf(out), c.kind);
            // Two wordings are accepted: the path directly after the program's name, or after
            // "cannot write".
            if (c.message) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(r.err.contains("brawclip: " + out + c.message) ||
                            r.err.contains("brawclip: cannot write " + out + c.message))
                    << r.err.toStdString();
            } else if (make) {
                EXPECT_EQ(r.status, 0) << r.err.toStdString();
                EXPECT_EQ(info(out).value("frameCount").toInt(), 2);
            } else {
                EXPECT_EQ(r.status, 0) << r.err.toStdString();
                EXPECT_EQ(QImage(out).size(), QSize(32, 16));
            }
        }
        EXPECT_EQ(kindOf(at("made")), 'f'); // what the dangling link named
        // The old text is 18 bytes long, so a different size shows that the output went through
        // the link into the file it names.
        EXPECT_NE(QFile(at("old")).size(), qint64(QByteArray("the file as it was").size()));
    }
    // Nothing hidden or temporary stays behind.
    for (const QString& entry : entries())
        EXPECT_FALSE(entry.startsWith('.')) << entry.toStdString();
}

// The counterpart for sheet of the failed make: a write cut short must give status 1 and a
// message, and must not leave part of a picture.
TEST_F(Brawclip, SheetReportsAWriteThatFails)
{
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(path("in.png")));
    QProcess sheet;
    sheet.setChildProcessModifier([] {
        const rlimit small{4096, 4096}; // a full disk, as far as this process can tell: EFBIG past 4 KiB
        setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    // A BMP holds its pixels uncompressed: at three bytes each, 640 × 360 pixels take 691200
    // bytes, so the limit of 4096 is passed early. A compressed picture of one plain colour might
    // have fitted.
    sheet.start(BRAW_BUILD_DIR "/bin/brawclip", {"sheet", path("out.bmp"), "a=" + path("in.png")});
    ASSERT_TRUE(sheet.waitForFinished(60000));
    EXPECT_EQ(sheet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sheet.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(sheet.readAllStandardError()).contains("brawclip: cannot write " + path("out.bmp")));
    // Only the input picture remains; the exact comparison would also show a temporary file under
    // any name.
    EXPECT_EQ(entries(), QStringList{"in.png"});
}

// Ends make at scattered moments of its run, from before its first write to about its end.
// Whatever the moment, the folder holds either nothing or the complete clip under its final name.
TEST_F(Brawclip, AMakeKilledAtAnyMomentLeavesNoTemporaryFile)
{
    const QStringList args{"make", path("k.braw"), "--size", "1920x1080", "--frames", "16"};
    QElapsedTimer whole;
    whole.start();
    ASSERT_EQ(brawclip(args).status, 0);
    // One undisturbed run gives the time span for the delays, so they cover a whole run on a fast
    // machine as well as on a slow one.
    const qint64 span = whole.elapsed();
    // The fixed seed gives the same series of random numbers in each run of the test; the delays
    // still scale with the measured span.
    std::mt19937 random(5);
    const int kills[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
    // Sixteen rounds take the four signals in turn, so each is sent four times, at a different
    // random delay.
    for (int round = 0; round < 16; ++round) {
        // Removes the clip of the timed run or of the round before. A clip found later was
        // therefore written in this round.
        for (const QString& entry : entries())
            QFile::remove(path(entry));
        const int delay = std::uniform_int_distribution<int>(0, int(span))(random);
        QProcess make;
        make.setChildProcessModifier(defaultSignals);
        make.start(BRAW_BUILD_DIR "/bin/brawclip", args);
        ASSERT_TRUE(make.waitForStarted(10000));
        QThread::usleep(ulong(delay) * 1000);
        ::kill(pid_t(make.processId()), kills[round % 4]);
        // How the process ended is not checked, because with a delay near the full span it may
        // finish by itself before the signal.
        ASSERT_TRUE(make.waitForFinished(60000));
        // The clip is there whole, or nothing is.
        const QString what =
            QStringLiteral("signal %1 at %2 ms: %3").arg(kills[round % 4]).arg(delay).arg(entries().join(' '));
        EXPECT_TRUE(entries().isEmpty() || entries() == QStringList{"k.braw"}) << what.toStdString();
        // The final name may appear only on a complete clip, so all 16 frames must be there.
        if (entries() == QStringList{"k.braw"}) {
            EXPECT_EQ(info(path("k.braw")).value("frameCount").toInt(), 16) << what.toStdString();
        }
    }
}

// The figures under "file" are worked out from the clip: its size on disk, frames divided by rate,
// and size divided by duration.
TEST_F(Brawclip, InfoGivesSizeDurationAndDataRate)
{
    const struct {
        const char* fps;
        int frames;
        // Frames over rate: 48 / 24 is 2 and 10 / 25 is 0.4. For 24000/1001 the divisor is first
        // rounded to a float, as the clip keeps its rate, and 24 frames then last about 1.001
        // seconds.
        double seconds;
    } cases[] = {{"24", 48, 2}, {"25", 10, 0.4}, {"24000/1001", 24, 24 / double(float(24000.0 / 1001))}};
    for (const auto& c : cases) {
        const QString clip = path(QStringLiteral("%1.braw").arg(&c - cases));
        const Outcome made =
            brawclip({"make", clip, "--size", "32x32", "--frames", QString::number(c.frames), "--fps", c.fps});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        const QJsonObject file = info(clip).value("file").toObject();
        const double bytes = double(QFileInfo(clip).size());
        EXPECT_EQ(file.value("bytes").toDouble(), bytes) << c.fps;
        EXPECT_DOUBLE_EQ(file.value("durationSeconds").toDouble(), c.seconds) << c.fps;
        // The data rate is a whole number, rounded to the nearest byte.
        EXPECT_EQ(file.value("bytesPerSecond").toDouble(), std::round(bytes / c.seconds)) << c.fps;
        EXPECT_FALSE(file.contains("verifiedFrames")) << c.fps; // only --verify reads the frames
    }
}

// Changes one byte of picture data in an intact clip. The clip must still open, and only the
// reading of the frames may find the damage and say where it is.
TEST_F(Brawclip, InfoVerifyReadsEveryFrameAndReportsTheFirstDamagedOne)
{
    const QString clip = path("v.braw");
    ASSERT_EQ(brawclip({"make", clip, "--size", "64x64", "--frames", "6", "--audio"}).status, 0);
    const Outcome intact = brawclip({"info", "--verify", clip});
    ASSERT_EQ(intact.status, 0) << intact.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(intact.out.toUtf8()).object().value("file").toObject().value("verifiedFrames"),
              6);

    // One byte in the middle of frame 3's second band, found by its stored bytes.
    std::vector<uint8_t> stored;
    {
        // The reader lives in a block of its own, so that it is gone before the file is opened for
        // writing; only the copied band is needed after it.
        QString error;
        const auto reader = ClipFile::open(clip, &error);
        ASSERT_TRUE(reader) << error.toStdString();
        ASSERT_GE(reader->bandCount(3), 2u);
        ASSERT_TRUE(reader->readStoredBand(3, 1, &stored));
    }
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The band is found by searching the file for its bytes, so the test needs no knowledge of
    // where the format puts a band.
    const qsizetype at =
        bytes.indexOf(QByteArray(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size())));
    ASSERT_GT(at, 0);
    // An exclusive or with a value other than zero changes the byte whatever it was. The length
    // stays the same, so the offsets stored in the file still hold.
    bytes[at + qsizetype(stored.size()) / 2] = char(bytes[at + qsizetype(stored.size()) / 2] ^ 0x5a);
    f.seek(0);
    f.write(bytes);
    f.close();

    // The structure is intact, so plain info still reads it; --verify finds the damage.
    EXPECT_EQ(brawclip({"info", clip}).status, 0);
    const Outcome damaged = brawclip({"info", "--verify", clip});
    EXPECT_EQ(damaged.status, 1);
    // A clip that fails the check prints no description at all, so a script cannot take half an
    // answer for a good one.
    EXPECT_TRUE(damaged.out.isEmpty());
    // Frames and bands are counted from 0 in the message, as in readStoredBand(3, 1): "frame 3 of
    // 6" is the fourth frame.
    EXPECT_TRUE(damaged.err.startsWith("brawclip: " + clip + ": frame 3 of 6 is damaged: band 1 of"))
        << damaged.err.toStdString();
}

// Help and version are answers, not errors: status 0, text on standard output and nothing on
// standard error.
TEST_F(Brawclip, HelpAndVersionAreAnsweredOnStandardOutput)
{
    // The fourth row has a complete make command with -h at its end: the help is printed and the
    // command is not carried out.
    const struct {
        QStringList args;
        QStringList shows;
    } cases[] = {
        {{"--help"}, {"Usage: brawclip", "make OUT.braw", "info [--verify] CLIP", "--version"}},
        {{"-h"}, {"Usage: brawclip", "Commands:"}},
        {{"make", "--help"},
         {"Usage: brawclip make [options] OUT.braw", "--size <WxH>", "(default 1920x1080)", "(default 24)",
          "24000/1001", "(default 48)", "--description <FILE.json>"}},
        {{"make", path("a.braw"), "--frames", "2", "-h"}, {"Usage: brawclip make"}},
        {{"info", "--help"}, {"Usage: brawclip info [options] CLIP"}},
    };
    for (const auto& c : cases) {
        const Outcome r = brawclip(c.args);
        EXPECT_EQ(r.status, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        for (const QString& text : c.shows)
            EXPECT_TRUE(r.out.contains(text)) << c.args.join(' ').toStdString() << " lacks " << text.toStdString();
    }
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString(); // help never makes a clip

    const Outcome version = brawclip({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("brawclip ")) << version.out.toStdString();
    // qVersion gives the version of the Qt library this test runs with, so brawclip must be
    // running with the same one.
    EXPECT_TRUE(version.out.contains(QStringLiteral("Qt ") + qVersion())) << version.out.toStdString();
    EXPECT_EQ(version.out.count('\n'), 1);
    EXPECT_EQ(brawclip({"-v"}).out, version.out);
}

// Passes values as "--name=value", among them values with spaces, commas and a leading minus sign,
// and compares what info shows. The second half turns to "--", after which arguments are no longer
// read as options.
TEST_F(Brawclip, EveryValueOptionTakesTheEqualsFormAndDoubleDashEndsOptions)
{
    const QString over = file("over.json", R"({"camera": "From File"})");
    const QString clip = path("--odd.braw");
    const Outcome made = brawclip({"make",
                                   "--size=40x24",
                                   "--fps=50",
                                   "--frames=3",
                                   "--camera=Eq Camera",
                                   "--gamma=Blackmagic Design Video",
                                   "--gamut=Rec.709",
                                   "--lut-mode=Embedded",
                                   "--gammas=Blackmagic Design Video,Blackmagic Design Film",
                                   "--gamuts=Rec.709",
                                   "--generation=4",
                                   "--kelvin=4500",
                                   "--tint=-3",
                                   "--iso=1600",
                                   "--exposure=-1.5",
                                   "--timecode=09:59:59:00",
                                   "--metadata=reel=C003",
                                   "--gyro=100:7:3",
                                   "--description=" + over,
                                   "--",
                                   clip});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    ASSERT_TRUE(QFile::exists(clip));
    const Outcome shown = brawclip({"info", "--", clip});
    ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
    // The output is parsed here because the command line carries a "--" of its own in front of the
    // clip.
    const QJsonObject d = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    // The camera is the one row that differs from its option: "--camera=Eq Camera" gives way to
    // the description file, in this form as in the other.
    const struct {
        const char* key;
        QJsonValue expected;
    } expected[] = {
        {"width", 40},
        {"height", 24},
        {"frameRate", 50},
        {"frameCount", 3},
        {"camera", "From File"},
        {"gamma", "Blackmagic Design Video"},
        {"gamut", "Rec.709"},
        {"lutMode", "Embedded"},
        {"gammas", QJsonArray{"Blackmagic Design Video", "Blackmagic Design Film"}},
        {"gamuts", QJsonArray{"Rec.709"}},
        {"generation", 4},
        {"kelvin", 4500},
        {"tint", -3},
        {"iso", 1600},
        {"exposure", -1.5},
        {"startTimecode", "09:59:59:00"},
        {"gyro", QJsonObject{{"rate", 100}, {"count", 7}, {"size", 3}}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(d.value(e.key), e.expected) << e.key;
    EXPECT_EQ(d.value("metadata").toObject().value("reel"), "C003");

    // After "--" an option's name is a path like any other.
    const Outcome second = brawclip({"make", path("b.braw"), "--", "--frames"});
    // "--frames" stands after the "--" here, so it is taken as a second output path, and make
    // accepts only one.
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains("more than one output clip")) << second.err.toStdString();
}

// --fps and the rate in --gyro accept the same notations: a decimal, an exponent or a ratio of two
// numbers, which may themselves be decimals.
TEST_F(Brawclip, RatesAreDecimalsOrRatios)
{
    const struct {
        const char* fps;
        const char* gyroRate;
        // The frame rate expected in double precision; it is rounded to a float only where it is
        // compared.
        double rate;
    } cases[] = {
        {"24000/1001", "24000/1001", 24000.0 / 1001},
        {"30000/1001", "2000/2", 30000.0 / 1001},
        {"23.976", "0.5", 23.976},
        {"25", "200", 25},
        {"48/2", "1e3", 24},
        {"59.94/1", "7.5/3", 59.94},
    };
    for (const auto& c : cases) {
        // Named by the row's index, r0 to r5, so that single rows can be looked up again after the
        // loop.
        const QString clip = path(QStringLiteral("r%1.braw").arg(&c - cases));
        const Outcome made = brawclip({"make", clip, "--size", "16x16", "--frames", "1", "--fps", c.fps, "--gyro",
                                       QStringLiteral("%1:2:1").arg(c.gyroRate)});
        ASSERT_EQ(made.status, 0) << c.fps << ": " << made.err.toStdString();
        const QJsonObject d = info(clip);
        EXPECT_EQ(d.value("frameRate").toDouble(), double(float(c.rate))) << c.fps;
        QString error;
        const auto opened = ClipFile::open(clip, &error);
        ASSERT_TRUE(opened) << error.toStdString();
        // Compared exactly: dividing in double and then rounding once to a float must give the
        // same bits on both sides, and the stored rate must come back unchanged.
        EXPECT_EQ(opened->frameRate(), float(c.rate)) << c.fps;
    }
    // The gyroscope rate takes the same forms.
    EXPECT_EQ(info(path("r0.braw")).value("gyro").toObject().value("rate").toDouble(), double(float(24000.0 / 1001)));
    // Clip r4 is the fifth row, whose gyroscope rate was written as "1e3".
    EXPECT_EQ(info(path("r4.braw")).value("gyro").toObject().value("rate").toDouble(), 1000);
}

// Each range is one rule: both of its ends are refused with the same message and status, whether the value is
// just outside or far outside. A recorded number outside its range is a clip that would not read as described
// (status 2); the size is the layout's and is a bad option (status 1).
TEST_F(Brawclip, EachRangeIsOneRuleWithOneMessageAndOneStatus)
{
    const struct {
        const char* option;
        const char* below;
        const char* above;
        int status;
        // The text stops just before the value, so one string serves for both ends: "--iso 0" and
        // "--iso 2000000" must give the same sentence, each followed by its own number.
        const char* message; // what the message says, before the value refused
    } cases[] = {
        {"--iso", "0", "2000000", 2, "\"iso\" must be a whole number from 1 to 1000000, not "},
        {"--kelvin", "1999", "50001", 2, "\"kelvin\" must be a whole number from 2000 to 50000, not "},
        {"--tint", "-51", "51", 2, "\"tint\" must be a whole number from -50 to 50, not "},
        {"--exposure", "-5.5", "5.5", 2, "\"exposure\" must be a number from -5 to 5, not "},
        {"--generation", "0", "70000", 2, "\"generation\" must be a whole number from 1 to 5, not "},
        {"--frames", "0", "2147483649", 2, "\"frameCount\" must be a whole number from 1 to 2147483648, not "},
        {"--size", "0x16", "40000x16", 1,
         "--size needs WIDTHxHEIGHT, each from 1 to 32768 and at most 268435456 pixels, not "},
    };
    for (const auto& c : cases) {
        for (const char* value : {c.below, c.above}) {
            const QString out = path("out.braw");
            // The tested option follows the common ones, so in the --size and --frames rows it
            // replaces the value given before it.
            QStringList args{"make", out, "--size", "32x16", "--frames", "1", c.option, value};
            const Outcome r = brawclip(args);
            const std::string what = args.mid(2).join(' ').toStdString();
            EXPECT_EQ(r.status, c.status) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << what << ": " << r.err.toStdString();
            // One line break means one line: the refusal is a single message, without usage text
            // or a second error after it.
            EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(entries().isEmpty()) << what;
        }
    }
    // The same rule holds for the same member in a description file.
    const Outcome file = brawclip({"make", path("out.braw"), "--size", "32x16", "--frames", "1", "--description",
                                   this->file("d.json", R"({"iso": 2000000})")});
    EXPECT_EQ(file.status, 2);
    // The ISO row's message is used again: 2000000 from a file has to be refused in the same words
    // and with the same status as from the option.
    EXPECT_TRUE(file.err.contains(QLatin1String(cases[0].message))) << file.err.toStdString();
}

// The command names appear in three places, the table in the help, the sentence in the help and
// the errors, and all must list the same commands. A new command needs a row here and a change to
// the expected sentence.
TEST_F(Brawclip, EveryCommandIsNamedInTheHelpAndInTheErrors)
{
    const Outcome help = brawclip({"--help"});
    ASSERT_EQ(help.status, 0);
    // The command table: each line names its command and synopsis, the summaries start in one column.
    const QStringList lines = help.out.split('\n');
    // Below zero until the first command's line sets it; the lines after it must match that
    // column.
    qsizetype column = -1;
    for (const char* command : {"make OUT.braw", "info [--verify] CLIP", "sheet OUT.png LABEL=PICTURE..."}) {
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const QString& l) { return l.startsWith(QStringLiteral("  ") + command); });
        ASSERT_NE(line, lines.end()) << command << " in\n" << help.out.toStdString();
        // The search begins behind the two leading spaces and the synopsis, and finds the two
        // spaces in front of the summary's first small letter. That is two columns before the text
        // itself, which does no harm as the positions are only compared with each other.
        const qsizetype summary = line->indexOf(QRegularExpression("  [a-z]"), 2 + qsizetype(strlen(command)));
        if (column < 0)
            column = summary;
        EXPECT_EQ(summary, column) << line->toStdString();
    }
    EXPECT_TRUE(help.out.contains("make, info or sheet")) << help.out.toStdString();
    // No command at all and an unknown one are both answered with the list of commands and status
    // 1.
    for (const QStringList& args : {QStringList{}, QStringList{"draw"}}) {
        const Outcome r = brawclip(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("make, info or sheet")) << r.err.toStdString();
    }
    const Outcome sheet = brawclip({"sheet", "--help"});
    EXPECT_EQ(sheet.status, 0);
    EXPECT_TRUE(sheet.out.startsWith("Usage: brawclip sheet")) << sheet.out.toStdString();
}

} // namespace
