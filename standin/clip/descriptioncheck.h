// The check that a clip description reads back as it describes itself, before a clip is written from it.
#pragma once

#include <QJsonObject>
#include <QString>

namespace standin
{

// True when a clip of this description (missing members taken from defaultDescription()) opens as described:
// at least one frame, the recorded gamma and gamut among the clip's own lists, every recorded number one that
// the stand-in reports unchanged (inside its attribute's range, whole where the attribute is), a start
// timecode that the first frame reports back, sensor levels inside the 12-bit range with black below white.
// A number or list that "attributes" overrides is the override's to define and is not checked. Otherwise false
// with a message naming the first member at fault. The layout members (size, rate, sound, motion) are
// readClipFacts()'s to check.
bool checkReadsAsDescribed(const QJsonObject& description, QString* error);

} // namespace standin
