// The transfers a video's tag can name, and which of them are display pictures that a look gives back.
#pragma once

#include <QString>

namespace standin
{

// True for the display transfers (sRGB "iec61966-2-1", Rec.709 and its relatives, and an untagged video),
// whose code values a look made for them gives back; false for a high dynamic range, linear or log
// transfer, whose codes would be shown as they are.
bool isDisplayTransfer(const QString& tag);

} // namespace standin
