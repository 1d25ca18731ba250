// The long side the frames of a clip need so that a "-vf" chain's first scale never has to enlarge them.
#pragma once

#include <QString>

#include <cstdint>

// The long-side limit for a clip of clipWidth x clipHeight (0 x 0 when unknown) under a filter chain; 0 means
// full size. A scale filter first in the chain, with plain sizes, gets the larger of its two sides, raised where
// frames of the clip's aspect at that long side would come out narrower or lower than the scale's output. Any
// other chain (a filter before the scale, expressions, quoting, labels, options that change the size) is one
// this does not reason about: full size.
int32_t maxSideOfFilter(const QString& filterChain, int clipWidth = 0, int clipHeight = 0);
