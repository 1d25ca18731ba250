// Every SDK call the stand-in can fail, made to fail in every run mode on the CPU and the CUDA back end: with a
// failure code, and, for a call that hands out an object, with a success that hands out none. Whatever the
// program makes of it, it answers in its mode's form (a tolerated failure in the success form, any other in the
// failure form with status 1), never crashes, writes nothing to standard error outside encoder mode, and
// releases every object it got. The calls come from the stand-in's own list (StandinFaultableCalls), narrowed
// to those a normal run of the mode makes, so a call added to the stand-in is covered here without a change.
#include "tests/support/clips.h"
#include "tests/support/encoder_support.h"
#include "tests/support/programs.h"
#include "tests/support/replies.h"
#include "tests/support/trace.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace
{

enum class Mode { Probe, Interactive, Trim, Encoder };

const char* modeName(Mode mode)
{
    switch (mode) {
    case Mode::Probe:
        return "probe";
    case Mode::Interactive:
        return "interactive";
    case Mode::Trim:
        return "trim";
    case Mode::Encoder:
        return "encoder";
    }
    return "?";
}

struct ListedCall {
    QString call;
    bool handsOutObject = false;
    QString reportedBy; // a job's result: the traced call that makes the job
};

// The stand-in's list, read from the library the program loads.
QList<ListedCall> faultableCalls()
{
    void* library = dlopen(sdkLibraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(std::string("cannot load the stand-in: ") + dlerror());
    using ListFunction = const char* (*)();
    const auto list = reinterpret_cast<ListFunction>(dlsym(library, "StandinFaultableCalls"));
    if (!list)
        throw std::runtime_error("the stand-in exports no StandinFaultableCalls");
    QList<ListedCall> calls;
    for (const QJsonValue& entry : QJsonDocument::fromJson(list()).array()) {
        const QJsonObject object = entry.toObject();
        calls.append(
            {object.value("call").toString(), object.value("object").toBool(), object.value("reportedBy").toString()});
    }
    // The library stays loaded: its static objects may not be unloaded under the test's feet.
    return calls;
}

// One clip for every run: tiny, with sound and motion data so that their calls are made too.
struct SweepClip {
    TestDir dir;
    QString path;
    SweepClip() : path(makeClip(dir, {"--size", "64x36", "--frames", "3", "--audio", "--gyro", "100:10:3"})) {}
};

struct Outcome {
    QStringList problems; // empty: the run answered in a proper form
    bool failed = false;  // it answered in the failure form
};

class SweepRun
{
public:
    SweepRun(Mode mode, bool cuda, const QString& settings, const QString& clip, ScriptedEncoder* encoder)
        : mode(mode), cuda(cuda), settings(settings), clip(clip), encoder(encoder)
    {
    }

    // Runs the mode once under faults (a JSON object; empty for none) and checks what it answered. The trace is
    // handed back for the normal run, which the cases come from.
    Outcome run(const QByteArray& faults, QList<QJsonObject>* traceOut = nullptr) const
    {
        TestDir dir;
        ChildEnv env{{"BRAW_STANDIN_TRACE", dir.path("trace.jsonl")}};
        if (!faults.isEmpty())
            env.insert("BRAW_STANDIN_FAULTS", QString::fromUtf8(faults));
        if (cuda) {
            env.insert("TALVERO_BRAW_BACKEND", "cuda");
            env.insert("BRAW_STANDIN_CUDA", "Sweep GPU");
        }
        Outcome outcome;
        const RunResult r = start(dir, env);
        if (!r.exit.exited())
            outcome.problems << QStringLiteral("ended by signal %1%2")
                                    .arg(r.exit.signal)
                                    .arg(r.exit.timedOut ? " (bound passed)" : "");
        if (mode != Mode::Encoder && !r.err.isEmpty())
            outcome.problems << "standard error: " + QString::fromUtf8(r.err.left(300));
        checkForm(r, dir, &outcome);
        const QList<QJsonObject> trace = readTrace(dir.path("trace.jsonl"));
        const QStringList unreleased = unreleasedObjects(trace);
        if (!unreleased.isEmpty())
            outcome.problems << "unreleased: " + unreleased.join(' ');
        if (traceOut)
            *traceOut = trace;
        return outcome;
    }

private:
    RunResult start(const TestDir& dir, const ChildEnv& env) const
    {
        RunOptions options;
        options.env = env;
        options.timeoutMs = 60000;
        switch (mode) {
        case Mode::Probe:
            return runHelper(QStringList{"--probe", clip} + lookArgument(), options);
        case Mode::Interactive:
            // A scaled frame, a full one, and a save: each through its own path, the save to a file.
            options.input = "{\"frame\":0,\"maxSide\":32}\n{\"frame\":2}\n" +
                            QJsonDocument(QJsonObject{{"frame", 1}, {"save", dir.path("frame.png")}})
                                .toJson(QJsonDocument::Compact) +
                            "\n";
            return runHelper(QStringList{clip} + lookArgument(), options);
        case Mode::Trim:
            return runHelper({"--trim", clip, dir.path("trimmed.braw"), "0.1"}, options);
        case Mode::Encoder:
            return encoder->run({"-i", clip, "-f", "null", "-"}, env, options.timeoutMs,
                                settings.isEmpty() ? QStringLiteral("camera") : settings);
        }
        return {};
    }

    // A failure: one error line and status 1 (encoder mode: one line on standard error, nothing on standard
    // output). A success: the mode's answer and status 0.
    void checkForm(const RunResult& r, const TestDir& dir, Outcome* outcome) const
    {
        if (mode == Mode::Encoder) {
            if (!r.out.isEmpty())
                outcome->problems << "standard output in encoder mode: " + QString::fromUtf8(r.out.left(300));
            outcome->failed = r.exitCode() != 0;
            if (outcome->failed && (r.exitCode() != 1 || !r.err.endsWith('\n') || r.err.count('\n') != 1))
                outcome->problems << QStringLiteral("status %1 with standard error \"%2\"")
                                         .arg(r.exitCode())
                                         .arg(QString::fromUtf8(r.err.left(300)));
            if (!outcome->failed && !r.err.isEmpty())
                outcome->problems << "a success with standard error: " + QString::fromUtf8(r.err.left(300));
            return;
        }
        const QList<QJsonObject> replies = readReplies(r.out, outcome);
        const bool startFailed = !replies.isEmpty() && replies.first().contains("error");
        if (startFailed) {
            outcome->failed = true;
            if (replies.size() != 1 || r.exitCode() != 1)
                outcome->problems << QStringLiteral("an error reply with status %1 and %2 lines")
                                         .arg(r.exitCode())
                                         .arg(replies.size());
            return;
        }
        if (r.exitCode() != 0)
            outcome->problems << QStringLiteral("status %1 after the first reply").arg(r.exitCode());
        const qsizetype wanted = mode == Mode::Interactive ? 4 : 1;
        if (replies.size() != wanted)
            outcome->problems << QStringLiteral("%1 reply lines, not %2").arg(replies.size()).arg(wanted);
        if (mode == Mode::Interactive) {
            for (const QJsonObject& reply : replies.mid(1))
                outcome->failed = outcome->failed || reply.contains("error");
            if (replies.size() == wanted && !replies[3].contains("error") && !QFile::exists(dir.path("frame.png")))
                outcome->problems << "a save answered without a file";
        }
        if (mode == Mode::Trim && !QFile::exists(dir.path("trimmed.braw")))
            outcome->problems << "a trim answered without a clip";
    }

    // The reply lines of standard output, each checked for its form; a frame's pixel block is stepped over
    // once its size is checked against the frame's.
    static QList<QJsonObject> readReplies(const QByteArray& out, Outcome* outcome)
    {
        QList<QJsonObject> replies;
        qsizetype at = 0;
        while (at < out.size()) {
            const qsizetype end = out.indexOf('\n', at);
            if (end < 0) {
                outcome->problems << "a reply without its line end";
                break;
            }
            const QByteArray line = out.mid(at, end - at);
            at = end + 1;
            const QString problem = replyLineProblem(line);
            if (!problem.isEmpty()) {
                outcome->problems << "reply line " + QString::fromUtf8(line.left(200)) + ": " + problem;
                break;
            }
            const QJsonObject reply = parseReply(line);
            replies.append(reply);
            if (!reply.contains("bytes"))
                continue;
            const qint64 bytes = reply.value("bytes").toInteger();
            if (bytes != rawFrameBytes(reply.value("width").toInt(), reply.value("height").toInt()) ||
                bytes > out.size() - at) {
                outcome->problems << "a pixel block that does not match its reply " + QString::fromUtf8(line);
                break;
            }
            at += bytes;
        }
        return replies;
    }

    QStringList lookArgument() const { return settings.isEmpty() ? QStringList() : QStringList{settings}; }

    Mode mode;
    bool cuda;
    QString settings; // empty: the camera's own look
    QString clip;
    ScriptedEncoder* encoder;
};

struct SweepCase {
    QString label;
    QByteArray faults;
};

// The calls of a trace: how often each was made, and for QueryInterface with which interfaces.
struct TracedCalls {
    QMap<QString, int> count;
    QMap<QString, QSet<QString>> iids;
};

TracedCalls tracedCalls(const QList<QJsonObject>& trace)
{
    TracedCalls calls;
    for (const QJsonObject& line : trace) {
        const QString call = line.value("call").toString();
        if (call.endsWith(".created") || call.endsWith(".destroyed"))
            continue;
        const QString iid = line.value("args").toObject().value("iid").toString();
        ++calls.count[call];
        ++calls.count[call + "/" + iid];
        calls.iids[call].insert(iid);
    }
    return calls;
}

QByteArray faultJson(const QString& call, const QString& code, const QString& iid, int after)
{
    QJsonObject rule{{"result", code}};
    if (!iid.isEmpty())
        rule.insert("iid", iid);
    if (after > 0)
        rule.insert("after", after);
    return QJsonDocument(QJsonObject{{call, rule}}).toJson(QJsonDocument::Compact);
}

// Each listed call the normal run made (a job's result when the run made its job): failing at the first call,
// and at the last one when there are several (in the interactive loop, that is the last command's), with
// E_FAIL, and with S_OK for a call that hands out an object.
QList<SweepCase> casesFor(const QList<ListedCall>& listed, const TracedCalls& traced)
{
    QList<SweepCase> cases;
    for (const ListedCall& entry : listed) {
        const QString madeBy = entry.reportedBy.isEmpty() ? entry.call : entry.reportedBy;
        if (!traced.count.contains(madeBy))
            continue;
        QStringList codes{"0x80004005"};
        if (entry.handsOutObject)
            codes << "0";
        const QSet<QString> iids = entry.reportedBy.isEmpty() ? traced.iids.value(entry.call) : QSet<QString>{""};
        for (const QString& iid : iids) {
            const int made = traced.count.value(madeBy + (entry.reportedBy.isEmpty() ? "/" + iid : QString()));
            for (const QString& code : codes) {
                for (int after : QSet<int>{0, made - 1}) {
                    const QString label = QStringLiteral("%1%2 = %3%4")
                                              .arg(entry.call, iid.isEmpty() ? QString() : "(" + iid + ")", code,
                                                   after ? QStringLiteral(" after %1").arg(after) : QString());
                    cases.append({label, faultJson(entry.call, code, iid, after)});
                }
            }
        }
    }
    return cases;
}

// work(i), with whatever it throws (its program could not be started, say) as the reason it did not run.
std::string failureOf(const std::function<void(int)>& work, int i)
{
    try {
        work(i);
        return {};
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// Runs work(i) for i in [0, count) on a few threads: each case is its own process, so they run side by side.
// Hands back, for each case, why it could not run (empty when it ran): nothing may leave a worker thread, where
// it would end the whole test program. The threads that cannot be had are done without.
std::vector<std::string> inParallel(int count, const std::function<void(int)>& work)
{
    std::vector<std::string> failures(static_cast<size_t>(count));
    std::atomic<int> next{0};
    const auto worker = [&] {
        for (int i = next++; i < count; i = next++)
            failures[size_t(i)] = failureOf(work, i);
    };
    std::vector<std::thread> threads;
    threads.reserve(8);
    try {
        for (int t = 0; t < 8; ++t)
            threads.emplace_back(worker);
    } catch (const std::exception&) { // no thread to be had (std::system_error), or no memory for one
        if (threads.empty())
            worker();
    }
    for (std::thread& thread : threads)
        thread.join();
    return failures;
}

QString adjustedLook()
{
    const QJsonObject look{{"mode", "video"},   {"exposure", 0.5},  {"temperature", 4300}, {"tint", 5},
                           {"iso", 1600},       {"recovery", true}, {"contrast", 1.2},     {"saturation", 1.1},
                           {"highlights", 0.9}, {"shadows", 1.1},   {"blacks", 0.05},      {"whites", 0.95}};
    return QStringLiteral("raw6:") +
           QString::fromLatin1(QJsonDocument(look)
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Each back end with each look.
std::vector<std::pair<bool, QString>> combinations(const QStringList& looks)
{
    std::vector<std::pair<bool, QString>> all;
    for (bool cuda : {false, true})
        for (const QString& look : looks)
            all.emplace_back(cuda, look);
    return all;
}

void sweep(Mode mode)
{
    const QList<ListedCall> listed = faultableCalls();
    QSet<QString> listedNames;
    for (const ListedCall& entry : listed)
        listedNames.insert(entry.call);
    SweepClip clip;
    std::unique_ptr<ScriptedEncoder> encoder;
    if (mode == Mode::Encoder) {
        encoder = std::make_unique<ScriptedEncoder>();
        encoder->script("exec cat >/dev/null");
    }
    // The trim mode takes no look; the others run with the camera's and with one that changes everything, so
    // that the calls of every adjustment and of the custom tone curve are made too.
    QStringList looks{QString()};
    if (mode != Mode::Trim)
        looks << adjustedLook();
    for (const auto& [cuda, look] : combinations(looks)) {
        SCOPED_TRACE(std::string(modeName(mode)) + (cuda ? " on CUDA" : " on the CPU") +
                     (look.isEmpty() ? "" : " with a look"));
        const SweepRun run(mode, cuda, look, clip.path, encoder.get());
        QList<QJsonObject> trace;
        const Outcome normal = run.run({}, &trace);
        ASSERT_TRUE(normal.problems.isEmpty()) << normal.problems.join("; ").toStdString();
        ASSERT_FALSE(normal.failed);
        const TracedCalls traced = tracedCalls(trace);
        for (auto it = traced.iids.begin(); it != traced.iids.end(); ++it)
            EXPECT_TRUE(listedNames.contains(it.key()))
                << it.key().toStdString() << " is traced but missing from standin/sdk/faultablecalls.cpp";

        const QList<SweepCase> cases = casesFor(listed, traced);
        ASSERT_GT(cases.size(), 20);
        std::vector<Outcome> outcomes(size_t(cases.size()));
        const std::vector<std::string> unrun =
            inParallel(int(cases.size()), [&](int i) { outcomes[size_t(i)] = run.run(cases[i].faults); });
        for (size_t i = 0; i < unrun.size(); ++i)
            if (!unrun[i].empty())
                outcomes[i].problems << "not run: " + QString::fromStdString(unrun[i]);
        int failed = 0;
        for (qsizetype i = 0; i < cases.size(); ++i) {
            EXPECT_TRUE(outcomes[size_t(i)].problems.isEmpty())
                << cases[i].label.toStdString() << ": " << outcomes[size_t(i)].problems.join("; ").toStdString();
            failed += outcomes[size_t(i)].failed ? 1 : 0;
        }
        // Opening the clip is never optional: at least that failure is answered as one.
        EXPECT_GT(failed, 0);
        EXPECT_TRUE(run.run(faultJson("Codec.OpenClip", "0x80004005", {}, 0)).failed);
    }
}

} // namespace

TEST(FaultSweep, ProbeMode)
{
    sweep(Mode::Probe);
}

TEST(FaultSweep, InteractiveMode)
{
    sweep(Mode::Interactive);
}

TEST(FaultSweep, TrimMode)
{
    sweep(Mode::Trim);
}

TEST(FaultSweep, EncoderMode)
{
    sweep(Mode::Encoder);
}
