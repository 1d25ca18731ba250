// The long side the frames of a clip need under a "-vf" chain.
#include "encoder/scalechain.h"

#include "encoder/commandnumbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace
{

// The sides a scale filter asks for: a positive size, 0 for the input's own, -n for the aspect rounded to n.
struct ScaleSides {
    std::optional<int64_t> w, h;
};

std::optional<int64_t> sideValue(const QString& text)
{
    static const QRegularExpression kSide(QStringLiteral("^-?[0-9]{1,6}$"));
    if (!kSide.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// The scale filter's arguments as ffmpeg reads them: w, h, flags, interl by position, or named; a single size
// "WxH". Nothing when they are not plain sizes or name an option that changes the output size.
std::optional<ScaleSides> scaleSides(const QString& arguments)
{
    static const QStringList kPositional = {"w", "h", "flags", "interl"};
    static const QStringList kHarmless = {
        "flags", "interl", "in_color_matrix", "out_color_matrix", "in_range", "out_range", "param0", "param1", "eval"};
    QString w, h, size;
    const QStringList parts = arguments.isEmpty() ? QStringList() : arguments.split(QLatin1Char(':'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
        QString key = eq < 0 ? kPositional.value(i) : parts[i].left(eq);
        const QString value = eq < 0 ? parts[i] : parts[i].mid(eq + 1);
        key = key == QLatin1String("width") ? "w" : key == QLatin1String("height") ? "h" : key;
        if (key == QLatin1String("w"))
            w = value;
        else if (key == QLatin1String("h"))
            h = value;
        else if (key == QLatin1String("s") || key == QLatin1String("size"))
            size = value;
        else if (!kHarmless.contains(key))
            return std::nullopt;
    }
    // A width alone is read as a size, as ffmpeg reads it.
    if (!w.isNull() && h.isNull() && size.isNull())
        std::swap(w, size);
    if (!size.isNull()) {
        static const QRegularExpression kSize(QStringLiteral("^([0-9]{1,6})x([0-9]{1,6})$"));
        const QRegularExpressionMatch match = kSize.match(size);
        if (!w.isNull() || !h.isNull() || !match.hasMatch())
            return std::nullopt;
        return ScaleSides{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
    }
    ScaleSides sides{sideValue(w.isNull() ? "0" : w), sideValue(h.isNull() ? "0" : h)};
    if (!sides.w || !sides.h)
        return std::nullopt;
    return sides;
}

// A side of -n worked out as ffmpeg works it from the frames it is given: the other side in the frames' aspect,
// rounded to the nearest multiple of n.
int64_t roundedSide(int64_t asked, int64_t other, int64_t side, int64_t otherSide)
{
    const int64_t factor = asked < -1 ? -asked : 1;
    const int64_t divisor = otherSide * factor;
    return (other * side + divisor / 2) / divisor * factor;
}

// One side of the output ffmpeg makes from a clip side, the other side of the request and the clip's aspect. For a
// side of -n, the frames need only the side of the exact aspect; the rounding to n is checked apart.
int64_t outputSide(int64_t asked, int64_t other, int64_t clipSide, int64_t clipOther)
{
    if (asked == 0 || (asked < 0 && other < 0))
        return clipSide;
    if (asked > 0)
        return asked;
    return (other == 0 ? clipOther : other) * clipSide / clipOther;
}

// The first element of the chain when it is a scale filter: its arguments; nothing for any other chain.
std::optional<QString> leadingScale(const QString& chain)
{
    static const QRegularExpression kUnsure(QStringLiteral("[\\[\\];'\"\\\\]"));
    if (chain.contains(kUnsure))
        return std::nullopt;
    const QString first = chain.section(QLatin1Char(','), 0, 0);
    if (first == QLatin1String("scale"))
        return QString();
    if (!first.startsWith(QLatin1String("scale=")))
        return std::nullopt;
    return first.mid(6);
}

} // namespace

int32_t plainScaleSide(const QString& filterChain)
{
    static const QRegularExpression kScale(QStringLiteral("scale=(?:w=)?([0-9]+)(?::(?:h=)?([0-9]+))?"));
    const QRegularExpressionMatch match = kScale.match(filterChain);
    if (!match.hasMatch())
        return 0;
    return std::max(sideLength(match.captured(1)), sideLength(match.captured(2)));
}

int32_t plainScaleSideOf(const QStringList& args)
{
    const qsizetype at = args.indexOf(QLatin1String("-vf"));
    return at >= 0 && at + 1 < args.size() ? plainScaleSide(args[at + 1]) : 0;
}

int32_t maxSideOfFilter(const QString& filterChain, int clipWidth, int clipHeight)
{
    // Full-size frames always give the film; a smaller side is only taken where the editor's exports had one.
    if (plainScaleSide(filterChain) == 0)
        return 0;
    const std::optional<QString> arguments = leadingScale(filterChain);
    const std::optional<ScaleSides> sides = arguments ? scaleSides(*arguments) : std::nullopt;
    if (!sides)
        return 0;
    const int64_t w = *sides->w, h = *sides->h;
    const int64_t asked = std::max<int64_t>({w, h, 0});
    if (clipWidth < 1 || clipHeight < 1)
        return w > 0 ? int32_t(asked) : 0;

    const int64_t outW = outputSide(w, h, clipWidth, clipHeight);
    const int64_t outH = outputSide(h, w, clipHeight, clipWidth);
    const int64_t clipLong = std::max(clipWidth, clipHeight);
    // A decode at long side L keeps the clip's aspect, the short side rounded down. The frames must cover the
    // output, and a side of -n must round from them as it rounds from full-size frames, so that the film has
    // the size it would have.
    auto fits = [&](int64_t side) {
        const int64_t pipedW = clipWidth >= clipHeight ? side : side * clipWidth / clipHeight;
        const int64_t pipedH = clipWidth >= clipHeight ? side * clipHeight / clipWidth : side;
        if (pipedW < outW || pipedH < outH)
            return false;
        if (w < 0 && h > 0 && roundedSide(w, h, pipedW, pipedH) != roundedSide(w, h, clipWidth, clipHeight))
            return false;
        return !(h < 0 && w > 0 && roundedSide(h, w, pipedH, pipedW) != roundedSide(h, w, clipHeight, clipWidth));
    };
    int64_t side = std::max(
        {asked, (outW * clipLong + clipWidth - 1) / clipWidth, (outH * clipLong + clipHeight - 1) / clipHeight});
    while (side < clipLong && !fits(side))
        ++side;
    return int32_t(std::min<int64_t>(side, INT32_MAX));
}
