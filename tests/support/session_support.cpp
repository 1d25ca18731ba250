// Runs of brawhelper on stand-in clips with the SDK call trace, for the session's end-to-end tests.
#include "tests/support/session_support.h"

#include "tests/support/trace.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>

#include <atomic>
#include <cmath>
#include <stdexcept>

// Prepares clips and settings for brawhelper, runs it with call tracing on, and turns the trace
// into values a test can compare. describedClip makes the input, runTraced returns the run, its
// trace and its first reply, and attributeWrites or onlyArgument pick calls out of that trace. The
// problem text from writesProblem is empty on success, so a test can print it directly.
QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString packedSettings(const QJsonObject& settings)
{
    const QByteArray json = QJsonDocument(settings).toJson(QJsonDocument::Compact);
    return "raw6:" + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
}

QString describedClip(const TestDir& dir, const QJsonObject& description, const QStringList& options,
                      const QString& name)
{
    const QString file = dir.path(name + ".json");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(description).toJson()) < 0)
        throw std::runtime_error("cannot write the clip description");
    // Closing flushes the buffered text, so the description is complete on disk before makeClip is
    // given its path.
    out.close();
    return makeClip(dir, QStringList{"--size", "64x36", "--frames", "2", "--description", file} + options, name);
}

TracedRun runTraced(const TestDir& dir, const QStringList& arguments, ChildEnv env)
{
    // The counter is shared by all runs in this process, so two runs in one folder get
    // trace-1.jsonl and trace-2.jsonl and neither reads the other's calls.
    static std::atomic<int> runs{0};
    const QString tracePath = dir.path(QStringLiteral("trace-%1.jsonl").arg(++runs));
    env.insert("BRAW_STANDIN_TRACE", tracePath);
    RunOptions options;
    options.env = env;
    TracedRun traced;
    traced.run = runHelper(arguments, options);
    traced.trace = readTrace(tracePath);
    const QList<QByteArray> lines = traced.run.lines();
    // A first line that is not a JSON object leaves reply empty instead of throwing, so a test can
    // still look at the raw output.
    if (!lines.isEmpty())
        traced.reply = QJsonDocument::fromJson(lines.first()).object();
    return traced;
}

Writes attributeWrites(const QList<QJsonObject>& trace)
{
    Writes writes;
    for (const QJsonObject& call : callsNamed(trace, "ClipProcessingAttributes.SetClipAttribute")) {
        const QJsonObject args = call.value("args").toObject();
        writes.emplace_back(args.value("attribute").toString(), args.value("value"));
    }
    return writes;
}

namespace
{

std::string shown(const Writes& writes)
{
    QJsonArray list;
    for (const auto& [attribute, value] : writes)
        list.append(QJsonArray{attribute, value});
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

bool sameValue(const QJsonValue& got, const QJsonValue& want)
{
    // The type must match as well: the text "5" does not equal the number 5. Numbers may differ by
    // less than 1e-6, and everything else must be equal.
    if (want.isDouble())
        return got.isDouble() && std::fabs(got.toDouble() - want.toDouble()) < 1e-6;
    return got == want;
}

} // namespace

std::string writesProblem(const Writes& writes, const Writes& expected)
{
    // The sizes are compared first, which keeps expected[i] in range, and the loop stops at the
    // first mismatch.
    bool same = writes.size() == expected.size();
    for (size_t i = 0; same && i < writes.size(); ++i)
        same = writes[i].first == expected[i].first && sameValue(writes[i].second, expected[i].second);
    return same ? std::string() : "written " + shown(writes) + "\nexpected " + shown(expected);
}

QJsonValue onlyArgument(const QList<QJsonObject>& trace, const QString& call, const QString& argument)
{
    const QList<QJsonObject> calls = callsNamed(trace, call);
    // A single call that lacks the argument also gives undefined, so the two cases look the same
    // to the caller.
    if (calls.size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return calls.first().value("args").toObject().value(argument);
}
