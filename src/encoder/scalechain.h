// The long side the frames of a clip need so that a "-vf" chain's first scale never has to enlarge them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The long side the editor's exports have always had: the first "scale=W" or "scale=W:H" of digits anywhere in
// the chain ("w=" and "h=" allowed), the larger of the two sides; a side of digits beyond the 32-bit range counts
// as 0. 0 (full size) when there is none, as for "scale=-2:720" or "scale=iw/2:ih/2".
int32_t plainScaleSide(const QString& filterChain);

// The same for a whole command: the chain of its first "-vf"; 0 without one.
int32_t plainScaleSideOf(const QStringList& args);

// The long-side limit for a clip of clipWidth x clipHeight (0 x 0 when unknown) under a filter chain; 0 means
// full size. Full size wherever the plain scale side above is 0. Otherwise a scale filter first in the chain,
// with plain sizes, gets the larger of its two sides, raised where frames of the clip's aspect at that long side
// would come out narrower or lower than the scale's output (a portrait clip, "WxH", another aspect). Any other
// chain (a filter before the scale, expressions, quoting, labels, options that change the size) is one this does
// not reason about: full size.
int32_t maxSideOfFilter(const QString& filterChain, int clipWidth = 0, int clipHeight = 0);
