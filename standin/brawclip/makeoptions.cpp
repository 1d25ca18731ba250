// The options of brawclip make: declared in one table, read into the request of the clip to write.
#include "brawclip/makeoptions.h"

#include "clip/clipfacts.h"
#include "clip/clipformat.h"
#include "clip/recordedvalues.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <vector>

namespace brawclip
{

namespace
{

// Applies one value of an option (an empty text for a flag); false with a message when it is malformed.
using Apply = std::function<bool(const QString& value, MakeOptions& options, QString* error)>;
// An option that sets members of the description.
using Setter = std::function<bool(const QString& value, QJsonObject& d, QString* error)>;

// Pairs what the parser needs to recognise an option with what carries it out. declareMakeOptions
// and readMakeOptions both walk the same entries, so an option is declared and applied from one
// place.
struct MakeOption {
    QCommandLineOption option;
    Apply apply;
};

// The bound max is inclusive. A leading plus, which toULongLong would take, is refused here. *out
// is written even when the result is false, so callers must test the result before using the
// number.
bool wholeNumber(const QString& text, qulonglong max, qulonglong* out)
{
    bool ok = false;
    *out = text.toULongLong(&ok);
    return ok && *out <= max && !text.startsWith('+');
}

// Width and height are set together or not at all: a malformed or oversized value leaves the
// description as it was.
bool setSize(const QString& value, QJsonObject& d, QString* error)
{
    // Nine digits at most keep each side below 2^32, so toUInt cannot overflow, and the product of
    // two such sides fits easily in 64 bits.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})x(\\d{1,9})$"));
    const QRegularExpressionMatch m = pattern.match(value);
    // Without a match both captures are empty and read as 0, so reading them ahead of the hasMatch
    // test does no harm.
    const uint64_t width = m.captured(1).toUInt(), height = m.captured(2).toUInt();
    // Each side is tested on its own and then the area, since two permitted sides can still
    // multiply to too many pixels: 1920x1080 counts as 2073600 against kMaxArea.
    if (!m.hasMatch() || width == 0 || height == 0 || width > standin::kMaxSide || height > standin::kMaxSide ||
        width * height > standin::kMaxArea) {
        *error = QStringLiteral("--size needs WIDTHxHEIGHT, each from 1 to %1 and at most %2 pixels, not \"%3\"")
                     .arg(standin::kMaxSide)
                     .arg(standin::kMaxArea)
                     .arg(value);
        return false;
    }
    d.insert("width", double(width));
    d.insert("height", double(height));
    return true;
}

bool setFps(const QString& value, QJsonObject& d, QString* error)
{
    double fps = 0;
    if (!parseRate(value, &fps)) {
        *error = QStringLiteral("--fps needs a rate above 0 as a decimal or N/D (24000/1001), not \"%1\"").arg(value);
        return false;
    }
    // Rounded to a float before it is stored, so that reading the rate back as a float loses
    // nothing more: 24000/1001 is kept as about 23.9760246 rather than 23.9760240. parseRate has
    // already refused a rate too large for a float.
    d.insert("frameRate", double(float(fps)));
    return true;
}

// A recorded whole number: written with digits only; its range is checked with the rest of the description,
// whichever way it was given, so that each range has one rule and one message.
Setter whole(const char* key, const char* option, const char* what)
{
    // The three pointers are captured, not the texts behind them. The setter lives on in the
    // static option table, so the arguments must be string literals or otherwise last as long.
    return [key, option, what](const QString& value, QJsonObject& d, QString* error) {
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        if (!digits.match(value).hasMatch()) {
            *error = QStringLiteral("--%1 needs a whole number%2, not \"%3\"")
                         .arg(QLatin1String(option), QLatin1String(what), value);
            return false;
        }
        d.insert(key, value.toDouble());
        return true;
    };
}

// Example: 200:1000:6 records a rate of 200, 1000 samples and 6 floats in each. The rate may
// itself be a fraction such as 24000/1001, because the parts are split at colons and parseRate
// handles the slash.
bool setGyro(const QString& value, QJsonObject& d, QString* error)
{
    const QStringList parts = value.split(':');
    double rate = 0;
    qulonglong count = 0, size = 0;
    // The number of parts is tested first, which is what makes indexing parts[0] to parts[2]
    // valid. The bounds on count and size keep their product within 2^48; runMake applies its own,
    // lower limit to that product before generating samples.
    if (parts.size() != 3 || !parseRate(parts[0], &rate) || !wholeNumber(parts[1], UINT32_MAX, &count) ||
        !wholeNumber(parts[2], 65536, &size)) {
        *error = QStringLiteral("--gyro needs RATE:COUNT:SIZE (samples per second, a sample count and floats per "
                                "sample), not \"%1\"")
                     .arg(value);
        return false;
    }
    // Replaces the whole gyro object, so of several --gyro options the last one counts.
    d.insert("gyro", QJsonObject{{"rate", double(float(rate))}, {"count", double(count)}, {"size", double(size)}});
    return true;
}

// A recorded number; its range is checked with the rest of the description, whichever way it was given.
Setter number(const char* key, const char* option)
{
    return [key, option](const QString& value, QJsonObject& d, QString* error) {
        bool ok = false;
        const double n = value.toDouble(&ok);
        if (!ok || !std::isfinite(n)) {
            *error = QStringLiteral("--%1 needs a number, not \"%2\"").arg(QLatin1String(option), value);
            return false;
        }
        d.insert(key, n);
        return true;
    };
}

bool setTimecode(const QString& value, QJsonObject& d, QString* error)
{
    // Tests the shape, four pairs of digits, and not whether the pairs form a possible time.
    static const QRegularExpression pattern(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d$"));
    if (!pattern.match(value).hasMatch()) {
        *error = QStringLiteral("--timecode needs HH:MM:SS:FF, not \"%1\"").arg(value);
        return false;
    }
    d.insert("startTimecode", value);
    return true;
}

// Takes the text as it stands and cannot fail; an unsuitable name is left to the checks runMake
// makes on the finished description before it writes the clip.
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
        // Empty items are dropped, so A,,B, gives A and B, and an empty value gives an empty
        // array. Blanks around an item are kept as part of it.
        for (const QString& item : value.split(',', Qt::SkipEmptyParts))
            items.append(item);
        d.insert(key, items);
        return true;
    };
}

// The text is split at its first equals sign, so a value may contain more of them: note=a=b stores
// a=b under note, and note= stores an empty text.
bool addMetadata(const QString& value, QJsonObject& d, QString* error)
{
    const qsizetype equals = value.indexOf('=');
    // Covers two cases at once: -1 when there is no equals sign, and 0 when the key before it is
    // empty.
    if (equals <= 0) {
        *error = QStringLiteral("--metadata needs KEY=VALUE, not \"%1\"").arg(value);
        return false;
    }
    // value() hands out a copy, so the changed object has to be inserted again. Starting from the
    // present object keeps the default entries and those of earlier --metadata options.
    QJsonObject metadata = d.value("metadata").toObject();
    metadata.insert(value.left(equals), value.mid(equals + 1));
    d.insert("metadata", metadata);
    return true;
}

// *out is assigned on success alone; after a failure it still holds what the caller put there.
bool readDescriptionFile(const QString& path, QJsonObject* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // False both for text that does not parse and for valid JSON of another kind, such as [1]. The
    // parse error tells the two apart, so that the message names the right cause.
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
bool mergeDescriptionFile(const QString& path, QJsonObject& d, QString* error)
{
    QJsonObject overrides;
    // The file is read and parsed in full before the first member is merged, so a bad file leaves
    // the description unchanged.
    if (!readDescriptionFile(path, &overrides, error))
        return false;
    // The merge goes one level deep. A member that is itself an object, such as metadata, replaces
    // the former object whole, and entries it does not repeat are gone.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.value().isNull())
            d.remove(it.key());
        else
            d.insert(it.key(), it.value());
    }
    return true;
}

// A recorded number's range as the help shows it.
QString range(const standin::RecordedNumber& n)
{
    return QStringLiteral("%1 from %2 to %3")
        .arg(n.whole ? QStringLiteral("a whole number") : QStringLiteral("a number"))
        .arg(n.min)
        .arg(n.max);
}

// The default of a description member as the help shows it.
QString shown(const char* key)
{
    // Taken from defaultDescription at run time rather than written into the help, so the help
    // follows when a default changes. A key the defaults lack falls through to the last line and
    // shows as 0.
    const QJsonValue value = standin::defaultDescription().value(QLatin1String(key));
    if (value.isString())
        return QStringLiteral("\"%1\"").arg(value.toString());
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue& item : value.toArray())
            items.append(item.isString() ? item.toString() : QString::number(item.toDouble()));
        return items.join(',');
    }
    // An object shows its keys and not their values; the help for --metadata uses this to name the
    // default entries.
    if (value.isObject())
        return value.toObject().keys().join(", ");
    // Six significant digits at most, enough for the help: 23.976024 would show as 23.976.
    return QString::number(value.toDouble());
}

// The value name does more than label the help: a non-empty one makes the parser expect a value,
// and readMakeOptions looks at it to tell these options from flags. It must not be empty here.
MakeOption valueOption(const char* name, const char* valueName, const QString& help, Apply apply)
{
    return {QCommandLineOption(QLatin1String(name), help, QLatin1String(valueName)), std::move(apply)};
}

// With no value name the parser takes no value, and apply is called once with an empty text.
MakeOption flagOption(const char* name, const QString& help, Apply apply)
{
    return {QCommandLineOption(QLatin1String(name), help), std::move(apply)};
}

Apply intoDescription(Setter set)
{
    // Adapts a setter to the table's common signature by handing it the description alone, so a
    // setter cannot reach the source request or the output path.
    return [set = std::move(set)](const QString& value, MakeOptions& o, QString* error) {
        return set(value, o.description, error);
    };
}

// An option that sets a member of the source request.
Apply intoSource(QString standin::SourceRequest::*member)
{
    // Stores the text unchecked, and a repeated option keeps the last one. An empty text amounts
    // to not giving the option, because checkSource and runMake recognise a source by its
    // non-empty name.
    return [member](const QString& value, MakeOptions& o, QString*) {
        o.source.*member = value;
        return true;
    };
}

// For flags worded as an omission, where giving the flag turns a member of the source request off.
Apply clearSource(bool standin::SourceRequest::*member)
{
    return [member](const QString&, MakeOptions& o, QString*) {
        o.source.*member = false;
        return true;
    };
}

// Works on MakeOptions directly because the look belongs to the source request and not to the
// description. The comparison is case-sensitive: film is accepted, Film is not.
bool setFromLook(const QString& value, MakeOptions& o, QString* error)
{
    static const QStringList looks{"video", "film", "extended", "camera"};
    if (!looks.contains(value)) {
        *error = QStringLiteral("--from-look needs video, film, extended or camera, not \"%1\"").arg(value);
        return false;
    }
    o.source.look = value;
    return true;
}

// Every option of make, in the order they are applied: --description comes last so that the file's members
// replace what the options set.
const std::vector<MakeOption>& makeOptionTable()
{
    // Built on the first call and kept for the rest of the run, so the references handed out stay
    // valid. Options take effect in table order, whatever their order on the command line.
    static const std::vector<MakeOption> table = [] {
        const QString size = QStringLiteral("%1x%2").arg(shown("width"), shown("height"));
        return std::vector<MakeOption>{
            valueOption("size", "WxH",
                        QStringLiteral("Picture size in pixels, at most %1 on a side and %2 in all (default %3).")
                            .arg(standin::kMaxSide)
                            .arg(standin::kMaxArea)
                            .arg(size),
                        intoDescription(setSize)),
            valueOption("fps", "RATE",
                        QStringLiteral("Frames per second, a decimal or N/D such as 24000/1001 (default %1).")
                            .arg(shown("frameRate")),
                        intoDescription(setFps)),
            valueOption("frames", "N",
                        QStringLiteral("Number of frames, 1 to %1 (default %2).")
                            .arg(standin::kMaxFrames)
                            .arg(shown("frameCount")),
                        intoDescription(whole("frameCount", "frames", " of frames"))),
            valueOption("camera", "NAME", QStringLiteral("Camera type (default %1).").arg(shown("camera")),
                        intoDescription(text("camera"))),
            valueOption("gamma", "NAME",
                        QStringLiteral("Recorded gamma, one of the clip's gammas (default %1).").arg(shown("gamma")),
                        intoDescription(text("gamma"))),
            valueOption("gamut", "NAME",
                        QStringLiteral("Recorded gamut, one of the clip's gamuts (default %1).").arg(shown("gamut")),
                        intoDescription(text("gamut"))),
            valueOption("lut-mode", "NAME", QStringLiteral("Recorded LUT mode (default %1).").arg(shown("lutMode")),
                        intoDescription(text("lutMode"))),
            valueOption(
                "gammas", "A,B,..",
                QStringLiteral("The gammas the clip offers, comma-separated (default %1).").arg(shown("gammas")),
                intoDescription(list("gammas"))),
            valueOption(
                "gamuts", "A,B,..",
                QStringLiteral("The gamuts the clip offers, comma-separated (default %1).").arg(shown("gamuts")),
                intoDescription(list("gamuts"))),
            valueOption("generation", "N",
                        QStringLiteral("Colour science generation, %1 (default %2).")
                            .arg(range(standin::kGeneration), shown("generation")),
                        intoDescription(whole("generation", "generation", ""))),
            valueOption("kelvin", "K",
                        QStringLiteral("White balance in kelvin, %1 (default %2).")
                            .arg(range(standin::kKelvin), shown("kelvin")),
                        intoDescription(number("kelvin", "kelvin"))),
            valueOption(
                "tint", "TINT",
                QStringLiteral("White balance tint, %1 (default %2).").arg(range(standin::kTint), shown("tint")),
                intoDescription(number("tint", "tint"))),
            valueOption("iso", "ISO",
                        QStringLiteral("Recorded ISO, a whole number from 1 to %1 (default %2; the clip offers %3 "
                                       "and the recorded ISO).")
                            .arg(standin::kMaxRecordedIso, 0, 'f', 0)
                            .arg(shown("iso"), shown("isoChoices")),
                        intoDescription(number("iso", "iso"))),
            valueOption(
                "exposure", "STOPS",
                QStringLiteral("Exposure in stops, %1 (default %2).").arg(range(standin::kExposure), shown("exposure")),
                intoDescription(number("exposure", "exposure"))),
            valueOption("timecode", "HH:MM:SS:FF",
                        QStringLiteral("Timecode of the first frame; later frames count on at the frame rate "
                                       "rounded to whole frames (default %1).")
                            .arg(shown("startTimecode")),
                        intoDescription(setTimecode)),
            valueOption("metadata", "KEY=VALUE",
                        QStringLiteral("A clip metadata entry, added to or replacing the default ones (%1); "
                                       "may be repeated.")
                            .arg(shown("metadata")),
                        intoDescription(addMetadata)),
            valueOption("gyro", "RATE:COUNT:SIZE",
                        QStringLiteral("Motion data: samples per second (a decimal or N/D), the number of samples "
                                       "and floats per sample (default none)."),
                        intoDescription(setGyro)),
            flagOption("audio",
                       QStringLiteral("Add a sound track: 48000 Hz, 2 channels, 16-bit, as long as the clip "
                                      "(default none; an \"audio\" object in the description file also adds one)."),
                       [](const QString&, MakeOptions& o, QString*) {
                           // Just notes the wish. The sample count depends on the final frame
                           // count and rate, which the description file or a source may still
                           // change, so runMake fills in the sound format later.
                           o.audio = true;
                           return true;
                       }),
            valueOption("from", "SOURCE",
                        QStringLiteral("Make the frames from a picture: a still Qt reads (PNG, JPEG, TIFF; shown with "
                                       "a slow pan and zoom), a video ffmpeg reads (its frames, rate, length and "
                                       "sound), or lavfi:GRAPH, one of ffmpeg's filter sources. Size, rate and "
                                       "length default to the source's."),
                        intoSource(&standin::SourceRequest::picture)),
            valueOption("from-raw", "FILE",
                        QStringLiteral("Make the frames from a camera raw file's own mosaic (DNG and the usual "
                                       "camera formats), with its camera, white balance and exposure facts."),
                        intoSource(&standin::SourceRequest::raw)),
            valueOption("from-look", "LOOK",
                        QStringLiteral("The look a clip made --from a picture gives it back in: video, film, "
                                       "extended or camera (default video)."),
                        setFromLook),
            flagOption("no-noise", QStringLiteral("Record a --from picture without the sensor's noise."),
                       clearSource(&standin::SourceRequest::noise)),
            flagOption("no-audio", QStringLiteral("Leave out the sound of a --from video."),
                       clearSource(&standin::SourceRequest::sound)),
            flagOption("static",
                       QStringLiteral("Show a --from still or a --from-raw mosaic as it is in every frame, "
                                      "without the pan."),
                       [](const QString&, MakeOptions& o, QString*) {
                           // Set to true where the flags above clear a member, which is why
                           // clearSource does not serve here.
                           o.source.still = true;
                           return true;
                       }),
            valueOption("description", "FILE.json",
                        QStringLiteral("A JSON object merged over the description last: each member replaces the "
                                       "default or the option's value, a null member removes the key."),
                        intoDescription(mergeDescriptionFile)),
        };
    }();
    return table;
}

// What the options or the description file fixed, so that a source fills in only the rest.
bool fixedByOptions(const QCommandLineParser& parser, const char* option, const QJsonObject& d, const char* key)
{
    // Two tests because there are two ways to fix a member. isSet catches an option even when its
    // value equals the default; the comparison catches a change made by the description file,
    // including a key it removed.
    return parser.isSet(QLatin1String(option)) ||
           d.value(QLatin1String(key)) != standin::defaultDescription().value(QLatin1String(key));
}

// Needs the description after every option and the file have been applied, since it compares the
// result with the defaults. It therefore runs as the last step of readMakeOptions.
bool checkSource(const QCommandLineParser& parser, MakeOptions* options, QString* error)
{
    standin::SourceRequest& s = options->source;
    if (!s.picture.isEmpty() && !s.raw.isEmpty()) {
        *error = QStringLiteral("--from and --from-raw exclude each other");
        return false;
    }
    const bool fromSource = !s.picture.isEmpty() || !s.raw.isEmpty();
    // Without a source these would have no effect, because runMake uses the source request just
    // for clips made from one; saying so beats ignoring them silently.
    for (const char* name : {"from-look", "no-noise", "no-audio", "static"}) {
        if (parser.isSet(QLatin1String(name)) && !fromSource) {
            *error = QStringLiteral("--%1 needs --from or --from-raw").arg(QLatin1String(name));
            return false;
        }
    }
    const QJsonObject& d = options->description;
    // Either side is enough to fix the size, as either of kelvin and tint is for the white balance
    // below: the pair is treated as one setting.
    s.sizeGiven = fixedByOptions(parser, "size", d, "width") || fixedByOptions(parser, "size", d, "height");
    s.fpsGiven = fixedByOptions(parser, "fps", d, "frameRate");
    s.framesGiven = fixedByOptions(parser, "frames", d, "frameCount");
    s.cameraGiven = fixedByOptions(parser, "camera", d, "camera");
    s.whiteBalanceGiven = fixedByOptions(parser, "kelvin", d, "kelvin") || fixedByOptions(parser, "tint", d, "tint");
    s.isoGiven = fixedByOptions(parser, "iso", d, "iso");
    return true;
}

} // namespace

// Accepts a decimal or a fraction: 25 gives 25, and 24000/1001 gives about 23.976. *rate is
// written on success alone.
bool parseRate(const QString& text, double* rate)
{
    const QStringList parts = text.split('/');
    // split returns at least one part even for an empty text, so parts[0] exists; 1/2/3 has three
    // parts and is refused here.
    bool ok = parts.size() <= 2;
    double value = ok ? parts[0].toDouble(&ok) : 0;
    if (ok && parts.size() == 2) {
        const double denominator = parts[1].toDouble(&ok);
        // A denominator that is not above 0 turns the value into 0, which the test below refuses.
        // So 24/0 never divides, and -24/-1 is refused although its quotient is positive.
        value = ok && denominator > 0 ? value / denominator : 0;
    }
    // Written as !(value > 0) so that NaN fails too. The finite test is made on the float because
    // callers narrow the rate to one: 1e39 is a valid double but becomes infinite as a float.
    if (!ok || !(value > 0) || !std::isfinite(float(value)))
        return false;
    *rate = value;
    return true;
}

// Has to run before the arguments are parsed, or the parser would report the options as unknown.
void declareMakeOptions(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("OUT.braw"), QStringLiteral("The clip to write."));
    for (const MakeOption& entry : makeOptionTable())
        parser.addOption(entry.option);
}

// Works in a fixed order: output path, defaults, options, sound, source. It stops at the first
// error, and *options may then be partly filled, so the caller must discard it, as runMake does.
bool readMakeOptions(const QCommandLineParser& parser, MakeOptions* options, QString* error)
{
    const QStringList outputs = parser.positionalArguments();
    if (outputs.size() != 1) {
        *error = outputs.isEmpty() ? QStringLiteral("make needs the path of the clip to write")
                                   : QStringLiteral("more than one output clip given (\"%1\")").arg(outputs[1]);
        return false;
    }
    options->output = outputs.front();
    // The defaults go in first, because the setters write over single members and leave the others
    // alone.
    options->description = standin::defaultDescription();
    for (const MakeOption& entry : makeOptionTable()) {
        if (!parser.isSet(entry.option))
            continue;
        // A flag has no values to loop over, so one empty text stands in for them and apply still
        // runs once.
        const QStringList values =
            entry.option.valueName().isEmpty() ? QStringList{QString()} : parser.values(entry.option);
        // Values of a repeated option are applied in the order given: --metadata gathers its
        // entries, while for --size the last one stays.
        for (const QString& value : values) {
            if (!entry.apply(value, *options, error))
                return false;
        }
    }
    // Comes after the loop, when the description file has been merged. An audio object asks for
    // sound just as --audio does; a member of another type, such as true, does not.
    options->audio = options->audio || options->description.value("audio").isObject();
    return checkSource(parser, options, error);
}

} // namespace brawclip
