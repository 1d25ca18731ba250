// The RAW settings string as the editor passes it on the command line: any bytes, read as the program reads
// its arguments.
#include "session/rawsettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString settings = QString::fromLocal8Bit(reinterpret_cast<const char*>(data), qsizetype(size));
    RawSettings::packed(settings);
    RawSettings::valid(settings);
    RawSettings::base(settings);
    const QJsonObject object = RawSettings::read(settings);
    // A packed object always has its mode word to hand.
    if (!object.isEmpty() && RawSettings::base(settings).isNull())
        __builtin_trap();
    return 0;
}
