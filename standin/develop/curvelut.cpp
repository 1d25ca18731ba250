// Building look curve tables, and a small cache so that the frames of one look share one table.
#include "develop/curvelut.h"

#include "develop/curves.h"
#include "develop/develop.h"
#include "develop/recentcache.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace standin
{

CurveLut::CurveLut(const Look& look)
{
    const uint32_t count = kLast - kFirst + 1;
    table.resize(count + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bits = (kFirst + i) << kShift;
        float t;
        std::memcpy(&t, &bits, sizeof t);
        table[i] = float(lookCurve(look, double(t) - double(kOffset)));
    }
    table[count] = table[count - 1];
}

namespace
{

// Everything the curve depends on; the white balance, gain and gamut do not enter it.
// Saturation is left out: it is applied per pixel, after the curve.
struct CurveKey {
    std::string gamma, customBase;
    Look::ToneCurveValues values, neutral;

    explicit CurveKey(const Look& look) : gamma(look.gamma)
    {
        if (!isCustom(look))
            return;
        customBase = look.customBase;
        values = {
            look.contrast,       0, look.midpoint, look.highlights, look.shadows, look.whiteLevel, look.blackLevel,
            look.videoBlackLevel};
        neutral = look.customNeutral;
        neutral.saturation = 0;
    }
    static auto tied(const Look::ToneCurveValues& v)
    {
        return std::tie(v.contrast, v.midpoint, v.highlights, v.shadows, v.whiteLevel, v.blackLevel, v.videoBlackLevel);
    }
    bool operator==(const CurveKey& o) const
    {
        return gamma == o.gamma && customBase == o.customBase && tied(values) == tied(o.values) &&
               tied(neutral) == tied(o.neutral);
    }
};

constexpr size_t kCachedCurves = 8;

} // namespace

std::shared_ptr<const CurveLut> curveLutFor(const Look& look)
{
    static RecentCache<CurveKey, CurveLut, kCachedCurves> cache;
    return cache.get(CurveKey(look), [&] { return std::make_shared<const CurveLut>(look); });
}

} // namespace standin
