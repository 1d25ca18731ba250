// Every mode of both programs under a table of limits (few descriptors, few threads, a small address space):
// each run ends with the mode's own answer (the result the unlimited run gives, or its failure: an error reply
// or a message, and status 1), never a signal, an abort or a hang, and leaves nothing behind in its folder.
#include "tests/support/dngwriter.h"
#include "tests/support/frames_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace
{

// Each run's own bound: a run that hangs fails the table within it, and no run is started after one did.
constexpr int kRunBoundMs = 30000;
constexpr int kSlots = 4;
// A race that ends one run in six shows in at least one of 12 runs of a row with 89% likelihood, and in one
// of the 60 runs of the five address-space rows with near certainty. (Unread under the sanitizers, which leave
// those rows out.)
[[maybe_unused]] constexpr int kAddressRepeats = 12;
constexpr unsigned kShuffleSeed = 23;
// From here on every mode succeeds, ffmpeg's too, whatever descriptors the test runner leaves open in its
// children; below, how many the runner leaves decides, and a failure must only be the mode's own.
constexpr int kRoomyDescriptors = 16;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' own checks open files as they go (the process's maps); below this they report faults of their
// own making and end the run.
constexpr int kFewestDescriptors = 12;
#else
constexpr int kFewestDescriptors = 0;
#endif

enum class Answer { Replies, Interactive, Export, Brawclip };

struct Mode {
    const char* name;
    bool helper; // brawhelper, else brawclip
    Answer answer;
    QStringList args; // "@IN" is the inputs' folder; relative names land in the run's own folder
    QByteArray input = {};
    QString output = {};      // the file a success writes, compared with the unlimited run's
    bool needsFfmpeg = false; // a process of its own, which loads its libraries under the same limits
};

struct Limit {
    QString option; // a prlimit option, empty for none
    int repeats = 1;
    // Room enough that every mode succeeds on the threads it gets; with ffmpeg too when it has a process and
    // its libraries room to load.
    bool roomForTheProgram = false;
    bool roomForFfmpeg = false;
    // Qt's own event dispatcher in place of GLib's: each thread's wake-up then costs a descriptor of Qt's.
    bool withoutGlib = false;
    QString name() const { return withoutGlib ? option + QStringLiteral(" QT_NO_GLIB=1") : option; }
};

struct TableRun {
    size_t mode;
    size_t limit;
    int repeat;
};

struct Outcome {
    RunResult result;
    QByteArray output;     // the bytes of the mode's output file, when there is one
    QStringList leftovers; // what the run left in its folder beside its output
    bool ran = false;
};

// The interactive run: a scaled frame (Qt's scale), a save of a full frame (Qt's writer), a full frame.
const QByteArray kInteractiveCommands =
    "{\"frame\":0,\"maxSide\":500}\n{\"frame\":1,\"save\":\"saved.png\"}\n{\"frame\":2}\n";

std::vector<Mode> modes()
{
    return {
        {"probe", true, Answer::Replies, {"--probe", "@IN/clip.braw"}},
        {"gyro", true, Answer::Replies, {"--gyro", "@IN/clip.braw"}},
        {"interactive", true, Answer::Interactive, {"@IN/clip.braw"}, kInteractiveCommands, "saved.png"},
        {"export",
         true,
         Answer::Export,
         {"--ffmpeg", "camera", "-hide_banner", "-loglevel", "error", "-y", "-i", "@IN/clip.braw", "-c:v", "ffv1",
          "film.mkv"},
         {},
         "film.mkv",
         true},
        {"trim", true, Answer::Replies, {"--trim", "@IN/clip.braw", "trimmed.braw", "0.05"}, {}, "trimmed.braw"},
        {"make",
         false,
         Answer::Brawclip,
         {"make", "made.braw", "--size", "960x540", "--frames", "3", "--audio"},
         {},
         "made.braw"},
        {"make from a still",
         false,
         Answer::Brawclip,
         {"make", "made.braw", "--from", "@IN/still.png", "--frames", "4"},
         {},
         "made.braw"},
        {"make from a video",
         false,
         Answer::Brawclip,
         {"make", "made.braw", "--from", "lavfi:testsrc2=size=640x360:rate=24:duration=0.25"},
         {},
         "made.braw",
         true},
        {"make from a raw file",
         false,
         Answer::Brawclip,
         {"make", "made.braw", "--from-raw", "@IN/raw.dng", "--static", "--frames", "2"},
         {},
         "made.braw"},
        {"info", false, Answer::Brawclip, {"info", "--verify", "@IN/clip.braw"}},
        {"sheet",
         false,
         Answer::Brawclip,
         {"sheet", "sheet.png", "A=@IN/still.png", "B=@IN/still.png"},
         {},
         "sheet.png"},
    };
}

// As root, each run is another user, one of its own per slot, since a process limit does not bind root; the
// rows with more than one process left are then the same on every machine. As another user they count the
// user's other processes too, so only the row that allows none beside the run itself binds the same way.
std::vector<Limit> limits(bool root)
{
    std::vector<Limit> table{{QString()}};
    for (const int descriptors : {8, 10, 12, 14, 16, 18})
        if (descriptors >= kFewestDescriptors)
            for (const bool withoutGlib : {false, true})
                table.push_back({QStringLiteral("--nofile=%1").arg(descriptors), 1, descriptors >= kRoomyDescriptors,
                                 descriptors >= kRoomyDescriptors, withoutGlib});
    for (const int processes : {1, 2, 3})
        if (root || processes == 1)
            table.push_back({QStringLiteral("--nproc=%1").arg(processes), 1, processes > 1});
#if !defined(__SANITIZE_ADDRESS__) // the sanitizers reserve more address space than any of these rows allows
    for (const qint64 megabytes : {80, 120, 160, 200, 240})
        table.push_back({QStringLiteral("--as=%1").arg(megabytes << 20), kAddressRepeats, megabytes == 240});
#endif
    return table;
}

uid_t slotUser(int slot)
{
    return uid_t(62000 + (getpid() % 500) * kSlots + slot);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LimitsTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = geteuid() == 0;
        for (const char* tool : {"prlimit", "ffmpeg", root ? "setpriv" : "prlimit"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        inputs = dir.path("in");
        ASSERT_TRUE(QDir().mkpath(inputs));
        makeClip(dir, {"--size", "1280x720", "--frames", "3", "--audio"}, "in/clip.braw");
        const RunResult still = runProgram(QStandardPaths::findExecutable("ffmpeg"),
                                           {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720",
                                            "-frames:v", "1", inputs + "/still.png"});
        ASSERT_EQ(still.exitCode(), 0) << still.err.constData();
        testsupport::DngPicture raw;
        raw.width = 800;
        raw.height = 600;
        raw.blackLevel = 512;
        raw.whiteLevel = 16383;
        raw.make = "Testmaker";
        raw.model = "TM-1";
        raw.values.resize(size_t(raw.width) * raw.height);
        for (size_t i = 0; i < raw.values.size(); ++i)
            raw.values[i] = uint16_t(400 + (i * 211) % 16000);
        ASSERT_TRUE(testsupport::writeDng(inputs + "/raw.dng", raw));
        // Another user must read the inputs and write each run's folder.
        for (const QString& path : {dir.root(), inputs})
            QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
        for (const QString& name : entriesOf(inputs))
            QFile::setPermissions(inputs + "/" + name, QFileDevice::Permissions(0x6644));
    }

    // One run of mode under limit in a folder of its own, as the slot's user when the test is root.
    Outcome runOnce(const Mode& mode, const Limit& limit, int slot, const QString& folder)
    {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        QStringList command;
        if (root) {
            const QString user = QString::number(slotUser(slot));
            command << "setpriv"
                    << "--reuid=" + user << "--regid=" + user << "--clear-groups";
        }
        command << "prlimit";
        if (!limit.option.isEmpty())
            command << limit.option;
        command << (mode.helper ? brawhelperPath() : brawclipPath());
        for (QString arg : mode.args)
            command << arg.replace(QLatin1String("@IN"), inputs);
        RunOptions options;
        options.input = mode.input;
        options.timeoutMs = kRunBoundMs;
        options.workDir = folder;
        // The leak check stops the world with a thread of its own, which a limit may refuse; the sheet's
        // runtime folder is one of its own, as no other user's would be reachable.
        options.env.insert("ASAN_OPTIONS", "detect_leaks=0");
        options.env.insert("XDG_RUNTIME_DIR", QString());
        if (limit.withoutGlib)
            options.env.insert("QT_NO_GLIB", "1");
        Outcome outcome;
        const QString program = QStandardPaths::findExecutable(command.takeFirst());
        outcome.result = runProgram(program, command, options);
        outcome.ran = true;
        if (!mode.output.isEmpty())
            outcome.output = fileBytes(folder + "/" + mode.output);
        outcome.leftovers = entriesOf(folder);
        outcome.leftovers.removeAll(mode.output);
        return outcome;
    }

    bool root = false;
    TestDir dir;
    QString inputs;
};

// The reply lines and pixel blocks of an interactive run, each block kept with its reply.
QList<QByteArray> interactiveAnswers(const QByteArray& out, bool* whole)
{
    QList<QByteArray> answers;
    QByteArray rest = out;
    *whole = true;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        if (end < 0) {
            *whole = false;
            break;
        }
        const QJsonObject reply = parseReply(rest.left(end));
        const qsizetype bytes = reply.contains("bytes") ? qsizetype(reply.value("bytes").toDouble()) : 0;
        if (rest.size() < end + 1 + bytes) {
            *whole = false;
            break;
        }
        answers.append(rest.left(end + 1 + bytes));
        rest.remove(0, end + 1 + bytes);
    }
    return answers;
}

bool isErrorLine(const QByteArray& answer)
{
    const QJsonObject reply = parseReply(answer.trimmed());
    return reply.size() == 1 && !reply.value("error").toString().isEmpty();
}

// The run's answer against the unlimited run's: the same result, or the mode's own failure.
void expectTheModesAnswer(const Mode& mode, const Limit& limit, const Outcome& run, const Outcome& unlimited)
{
    const RunResult& r = run.result;
    ASSERT_FALSE(r.exit.timedOut) << "hung";
    ASSERT_TRUE(r.exit.exited()) << "ended by signal " << r.exit.signal << ": " << r.err.left(300).constData();
    const bool succeeded = r.exitCode() == 0;
    if (limit.roomForTheProgram && (limit.roomForFfmpeg || !mode.needsFfmpeg)) {
        EXPECT_TRUE(succeeded) << "failed on the threads it had: " << r.out.left(200).constData()
                               << r.err.left(200).constData();
    }
    if (!succeeded && mode.answer != Answer::Export) {
        EXPECT_EQ(r.exitCode(), 1) << r.err.left(300).constData();
        EXPECT_TRUE(run.output.isEmpty()) << "a failed run left its output";
    } else if (!mode.output.isEmpty() && mode.answer != Answer::Interactive && mode.answer != Answer::Export) {
        EXPECT_TRUE(run.output == unlimited.output) << "the output differs from the unlimited run's";
    }
    EXPECT_TRUE(run.leftovers.isEmpty()) << qPrintable(run.leftovers.join(' '));
    switch (mode.answer) {
    case Answer::Replies:
        if (succeeded)
            EXPECT_TRUE(r.out == unlimited.result.out) << r.out.left(200).constData();
        else
            EXPECT_TRUE(r.lines().size() == 1 && isErrorLine(r.lines().first())) << r.out.left(200).constData();
        break;
    case Answer::Interactive: {
        bool whole = false;
        const QList<QByteArray> answers = interactiveAnswers(r.out, &whole);
        const QList<QByteArray> expected = interactiveAnswers(unlimited.result.out, &whole);
        EXPECT_TRUE(whole) << "a reply or a block cut short";
        if (!succeeded) {
            EXPECT_TRUE(answers.size() == 1 && isErrorLine(answers.first())) << r.out.left(200).constData();
            break;
        }
        ASSERT_EQ(answers.size(), expected.size()) << r.out.left(300).constData();
        for (qsizetype i = 0; i < answers.size(); ++i)
            EXPECT_TRUE(answers[i] == expected[i] || (i > 0 && isErrorLine(answers[i])))
                << "answer " << i << ": " << answers[i].left(120).constData();
        const bool saved = answers.size() > 2 && answers[2] == expected[2];
        EXPECT_TRUE(saved ? run.output == unlimited.output : run.output.isEmpty()) << "the saved picture";
        break;
    }
    case Answer::Export:
        // ffmpeg lives under the same limits: a failure is its status (127 when it could not even be loaded) or
        // the helper's 1, with ffmpeg's message or the helper's own.
        if (succeeded)
            EXPECT_FALSE(run.output.isEmpty()) << "no film";
        else
            EXPECT_FALSE(r.err.isEmpty()) << "a failure without a message";
        break;
    case Answer::Brawclip:
        if (succeeded)
            EXPECT_TRUE(r.out == unlimited.result.out) << r.out.left(200).constData();
        else // after whatever Qt said about the resource it could not have
            EXPECT_TRUE(r.err.startsWith("brawclip: ") || r.err.contains("\nbrawclip: "))
                << r.err.left(200).constData();
        break;
    }
}

TEST_F(LimitsTable, EveryModeAnswersUnderEveryLimit)
{
    if (!root)
        std::cout << "Not root: the runs are this user's, and only the process limit that allows no thread binds "
                     "the same way on every machine.\n";
#if defined(__SANITIZE_ADDRESS__)
    std::cout << "Under the sanitizers: no address-space rows, since the sanitizers reserve more than they allow, "
                 "and no rows below "
              << kFewestDescriptors << " descriptors, which the sanitizers' own checks need.\n";
#endif
    const std::vector<Mode> table = modes();
    const std::vector<Limit> rows = limits(root);
    // The unlimited run of each mode first: it must succeed, and it is what every other run is held against.
    std::vector<Outcome> unlimited;
    for (size_t m = 0; m < table.size(); ++m) {
        unlimited.push_back(runOnce(table[m], rows[0], 0, dir.path(QStringLiteral("unlimited-%1").arg(m))));
        ASSERT_EQ(unlimited.back().result.exitCode(), 0)
            << table[m].name << ": " << unlimited.back().result.err.left(300).constData();
        ASSERT_TRUE(unlimited.back().leftovers.isEmpty()) << table[m].name;
    }
    std::vector<TableRun> runs;
    for (size_t m = 0; m < table.size(); ++m)
        for (size_t l = 1; l < rows.size(); ++l)
            for (int repeat = 0; repeat < rows[l].repeats; ++repeat)
                runs.push_back({m, l, repeat});
    // Mixed, so that the slots load the machine with different modes at once; seeded, so that an order that
    // fails can be run again.
    std::shuffle(runs.begin(), runs.end(), std::mt19937(kShuffleSeed));
    std::vector<Outcome> outcomes(runs.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> hung{false};
    std::vector<std::thread> runners;
    for (int slot = 0; slot < kSlots; ++slot)
        runners.emplace_back([&, slot] {
            for (size_t i; !hung && (i = next++) < runs.size();) {
                const TableRun& run = runs[i];
                outcomes[i] =
                    runOnce(table[run.mode], rows[run.limit], slot, dir.path(QStringLiteral("run-%1").arg(i)));
                if (outcomes[i].result.exit.timedOut)
                    hung = true;
            }
        });
    for (std::thread& runner : runners)
        runner.join();
    std::map<std::pair<size_t, size_t>, std::pair<int, int>> tally; // (mode, limit): successes, failures
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!outcomes[i].ran)
            continue;
        const Mode& mode = table[runs[i].mode];
        SCOPED_TRACE(QStringLiteral("%1 under %2, run %3 of the shuffle")
                         .arg(QLatin1String(mode.name), rows[runs[i].limit].name())
                         .arg(i)
                         .toStdString());
        expectTheModesAnswer(mode, rows[runs[i].limit], outcomes[i], unlimited[runs[i].mode]);
        auto& counts = tally[{runs[i].mode, runs[i].limit}];
        (outcomes[i].result.exitCode() == 0 ? counts.first : counts.second)++;
    }
    EXPECT_FALSE(hung) << "a run hung; the runs after it were not started";
    for (const auto& [row, counts] : tally)
        std::cout << table[row.first].name << " under " << qPrintable(rows[row.second].name()) << ": " << counts.first
                  << " answered, " << counts.second << " failed as the mode fails\n";
}

} // namespace
