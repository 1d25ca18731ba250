// The RAW settings string: a bare base mode word, or "raw6:" and URL-safe Base64 of a JSON object.
#pragma once

#include <QJsonObject>
#include <QString>

namespace RawSettings
{

// True when the string has the packed form's prefix.
bool packed(QString settings);
// The packed object; empty for a bare word, a string too long, or a payload that is not a JSON object.
QJsonObject read(QString settings);
// The base mode: the packed object's "mode" ("extended" when it has none), or the bare string itself.
QString base(QString settings);
// True for one of the four base modes, and for a packed form also a non-empty object.
bool valid(QString settings);

} // namespace RawSettings
