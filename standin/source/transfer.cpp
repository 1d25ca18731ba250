// The display transfers among ffprobe's names.
#include "source/transfer.h"

#include <QStringList>

namespace standin
{

// The match is exact, case included. "unknown" counts as a display transfer; names outside the
// list, such as "smpte2084", do not.
bool isDisplayTransfer(const QString& tag)
{
    static const QStringList display{"",          "unknown",   "iec61966-2-1", "srgb",    "bt709",
                                     "smpte170m", "bt470bg",   "bt470m",       "gamma22", "bt2020-10",
                                     "bt2020-12", "smpte240m", "iec61966-2-4", "bt1361e"};
    return display.contains(tag);
}

} // namespace standin
