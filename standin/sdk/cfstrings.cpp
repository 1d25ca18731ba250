// CoreFoundation strings from and to QString.
#include "sdk/cfstrings.h"

namespace standin
{

// Text crosses as UTF-16 code units, the unit in which both libraries count length, so a character
// beyond U+FFFF counts as two and nothing is re-encoded.
CFStringRef makeCFString(const QString& text)
{
    return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text.utf16()),
                                        CFIndex(text.size()));
}

QString fromCFString(CFStringRef string)
{
    if (!string)
        return QString();
    return QString(reinterpret_cast<const QChar*>(CFStringGetCharactersPtr(string)),
                   qsizetype(CFStringGetLength(string)));
}

} // namespace standin
