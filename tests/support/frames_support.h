// Shared pieces of the frame tests: stand-in faults and traces, clips with chosen facts (and the session's
// support: settings strings, compact JSON).
#pragma once

#include "tests/support/childprocess.h"
#include "tests/support/clips.h"
#include "tests/support/interactive.h"
#include "tests/support/session_support.h"
#include "tests/support/trace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

// A clip of `brawclip make` whose description holds the given fields over the defaults.
inline QString clipWith(const TestDir& dir, const QStringList& options, const QJsonObject& description = {},
                        const QString& name = QStringLiteral("clip.braw"))
{
    QStringList all = options;
    if (!description.isEmpty()) {
        QFile file(dir.path(name + QStringLiteral(".json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(description).toJson()) < 0)
            throw std::runtime_error("cannot write the clip description");
        all << QStringLiteral("--description") << file.fileName();
    }
    return makeClip(dir, all, name);
}

// The environment of a run traced into dir's "trace.jsonl", with the stand-in's faults and shapes.
inline ChildEnv tracedEnv(const TestDir& dir, const QJsonObject& faults = {})
{
    ChildEnv env{{QStringLiteral("BRAW_STANDIN_TRACE"), dir.path(QStringLiteral("trace.jsonl"))}};
    if (!faults.isEmpty())
        env.insert(QStringLiteral("BRAW_STANDIN_FAULTS"), compactJson(faults));
    return env;
}

inline QList<QJsonObject> traceOf(const TestDir& dir)
{
    return readTrace(dir.path(QStringLiteral("trace.jsonl")));
}

// The arguments of every traced call of that name, in order.
inline QList<QJsonObject> argsOf(const QList<QJsonObject>& trace, const QString& call)
{
    QList<QJsonObject> args;
    for (const QJsonObject& entry : callsNamed(trace, call))
        args.append(entry.value(QStringLiteral("args")).toObject());
    return args;
}

// The values written to one frame attribute ("wbkv", "fiso", ...), in order.
inline QList<double> frameAttributeWrites(const QList<QJsonObject>& trace, const QString& attribute)
{
    QList<double> values;
    for (const QJsonObject& args : argsOf(trace, QStringLiteral("FrameProcessingAttributes.SetFrameAttribute")))
        if (args.value(QStringLiteral("attribute")).toString() == attribute)
            values.append(args.value(QStringLiteral("value")).toDouble());
    return values;
}

// A frame reply that announced pixels and delivered exactly that many.
inline void expectPixels(const StreamedFrame& frame, int width, int height)
{
    EXPECT_EQ(frame.reply.value(QStringLiteral("width")).toInt(), width) << frame.line.constData();
    EXPECT_EQ(frame.reply.value(QStringLiteral("height")).toInt(), height) << frame.line.constData();
    EXPECT_EQ(frame.reply.value(QStringLiteral("bytes")).toDouble(), double(width) * height * 8);
    EXPECT_EQ(frame.pixels.size(), qsizetype(width) * height * 8);
}

inline QString errorOf(const StreamedFrame& frame)
{
    return frame.reply.value(QStringLiteral("error")).toString();
}
