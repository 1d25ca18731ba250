// Conversions between the stand-in's text and the CoreFoundation strings it exchanges with the program.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QString>

namespace standin
{

// A new string (one reference for the caller).
CFStringRef makeCFString(const QString& text);
// The string's text; a null reference gives a null QString.
QString fromCFString(CFStringRef string);

} // namespace standin
