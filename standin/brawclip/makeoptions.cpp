// The options of brawclip make, turned into the description of the clip to write.
#include "makeoptions.h"

#include "clip/clipfacts.h"
#include "clip/clipformat.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace brawclip
{

namespace
{

using Setter = std::function<bool(const QString& value, QJsonObject& d, QString* error)>;

struct Option {
    const char* name;
    Setter set;
};

bool wholeNumber(const QString& text, qulonglong max, qulonglong* out)
{
    bool ok = false;
    *out = text.toULongLong(&ok);
    return ok && *out <= max && !text.startsWith('+');
}

bool setSize(const QString& value, QJsonObject& d, QString* error)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})x(\\d{1,9})$"));
    const QRegularExpressionMatch m = pattern.match(value);
    if (!m.hasMatch() || m.captured(1).toUInt() == 0 || m.captured(2).toUInt() == 0) {
        *error = QStringLiteral("--size needs WIDTHxHEIGHT with both above 0, not \"%1\"").arg(value);
        return false;
    }
    const uint64_t width = m.captured(1).toUInt(), height = m.captured(2).toUInt();
    if (width > standin::kMaxSide || height > standin::kMaxSide || width * height > standin::kMaxArea) {
        *error = QStringLiteral("--size %1 is too large (at most %2 on a side and %3 pixels)")
                     .arg(value)
                     .arg(standin::kMaxSide)
                     .arg(standin::kMaxArea);
        return false;
    }
    d.insert("width", double(m.captured(1).toUInt()));
    d.insert("height", double(m.captured(2).toUInt()));
    return true;
}

bool setFps(const QString& value, QJsonObject& d, QString* error)
{
    bool ok = false;
    const double fps = value.toDouble(&ok);
    if (!ok || !(fps > 0) || !std::isfinite(float(fps))) {
        *error = QStringLiteral("--fps needs a number above 0, not \"%1\"").arg(value);
        return false;
    }
    d.insert("frameRate", double(float(fps)));
    return true;
}

bool setFrames(const QString& value, QJsonObject& d, QString* error)
{
    qulonglong frames = 0;
    if (!wholeNumber(value, qulonglong(1) << 31, &frames)) {
        *error = QStringLiteral("--frames needs a whole number of frames, not \"%1\"").arg(value);
        return false;
    }
    d.insert("frameCount", double(frames));
    return true;
}

bool setGeneration(const QString& value, QJsonObject& d, QString* error)
{
    qulonglong generation = 0;
    if (!wholeNumber(value, 65535, &generation)) {
        *error = QStringLiteral("--generation needs a whole number from 0 to 65535, not \"%1\"").arg(value);
        return false;
    }
    d.insert("generation", double(generation));
    return true;
}

bool setGyro(const QString& value, QJsonObject& d, QString* error)
{
    const QStringList parts = value.split(':');
    bool rateOk = false;
    const double rate = parts.value(0).toDouble(&rateOk);
    qulonglong count = 0, size = 0;
    if (parts.size() != 3 || !rateOk || !std::isfinite(float(rate)) || !wholeNumber(parts[1], UINT32_MAX, &count) ||
        !wholeNumber(parts[2], 65536, &size)) {
        *error = QStringLiteral("--gyro needs RATE:COUNT:SIZE (a rate, a sample count and floats per sample), "
                                "not \"%1\"")
                     .arg(value);
        return false;
    }
    d.insert("gyro", QJsonObject{{"rate", double(float(rate))}, {"count", double(count)}, {"size", double(size)}});
    return true;
}

Setter text(const char* key)
{
    return [key](const QString& value, QJsonObject& d, QString*) {
        d.insert(key, value);
        return true;
    };
}

Setter list(const char* key)
{
    return [key](const QString& value, QJsonObject& d, QString*) {
        QJsonArray items;
        for (const QString& item : value.split(',', Qt::SkipEmptyParts))
            items.append(item);
        d.insert(key, items);
        return true;
    };
}

bool addMetadata(const QString& value, QJsonObject& d, QString* error)
{
    const qsizetype equals = value.indexOf('=');
    if (equals <= 0) {
        *error = QStringLiteral("--metadata needs KEY=VALUE, not \"%1\"").arg(value);
        return false;
    }
    QJsonObject metadata = d.value("metadata").toObject();
    metadata.insert(value.left(equals), value.mid(equals + 1));
    d.insert("metadata", metadata);
    return true;
}

const Option kOptions[] = {
    {"--size", setSize},
    {"--fps", setFps},
    {"--frames", setFrames},
    {"--camera", text("camera")},
    {"--gyro", setGyro},
    {"--gamma", text("gamma")},
    {"--gamut", text("gamut")},
    {"--lut-mode", text("lutMode")},
    {"--gammas", list("gammas")},
    {"--gamuts", list("gamuts")},
    {"--generation", setGeneration},
    {"--metadata", addMetadata},
};

bool readDescriptionFile(const QString& path, QJsonObject* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject()) {
        *error = parse.error != QJsonParseError::NoError
                     ? QStringLiteral("%1 is not valid JSON: %2").arg(path, parse.errorString())
                     : QStringLiteral("%1 does not hold a JSON object").arg(path);
        return false;
    }
    *out = doc.object();
    return true;
}

// Members of the file replace the description's; a null member removes the key.
void mergeDescription(const QJsonObject& overrides, QJsonObject& d)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().isNull())
            d.remove(it.key());
        else
            d.insert(it.key(), it.value());
    }
}

} // namespace

bool parseMakeOptions(const QStringList& args, MakeRequest* request, QString* error)
{
    request->description = standin::defaultDescription();
    QString descriptionFile;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i], value;
        const qsizetype equals = name.indexOf('=');
        const bool inlineValue = name.startsWith("--") && equals > 0;
        if (inlineValue) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        if (name == "--audio" && !inlineValue) {
            request->audio = true;
            continue;
        }
        if (!name.startsWith('-')) {
            if (!request->output.isEmpty()) {
                *error = QStringLiteral("more than one output clip given (\"%1\")").arg(name);
                return false;
            }
            request->output = name;
            continue;
        }
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            option = name == o.name ? &o : option;
        if (!option && name != "--description") {
            *error = QStringLiteral("unknown option \"%1\"").arg(name);
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            value = args[++i];
        }
        if (!option)
            descriptionFile = value;
        else if (!option->set(value, request->description, error))
            return false;
    }
    if (request->output.isEmpty()) {
        *error = QStringLiteral("make needs the path of the clip to write");
        return false;
    }
    if (!descriptionFile.isEmpty()) {
        QJsonObject overrides;
        if (!readDescriptionFile(descriptionFile, &overrides, error))
            return false;
        mergeDescription(overrides, request->description);
    }
    request->audio = request->audio || request->description.value("audio").isObject();
    return true;
}

} // namespace brawclip
