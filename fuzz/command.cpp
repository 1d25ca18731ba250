// One interactive command line, as the command loop hands it over (without its newline).
#include "app/interactive/command.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Command command = parseCommand(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // A path is only ever taken from a "save" member.
    if (!command.save && !command.savePath.isEmpty())
        __builtin_trap();
    return 0;
}
