// Loaded before the C library into a program under test (LD_PRELOAD): raises the signal numbered by
// BRAW_TEST_RAISE_AT_RENAME in the calling thread just before a hidden name (".NAME...") is renamed over a file,
// the one moment a replacement has a second name.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const char* signal = std::getenv("BRAW_TEST_RAISE_AT_RENAME");
    const char* slash = std::strrchr(from, '/');
    const char* name = slash ? slash + 1 : from;
    if (signal && name[0] == '.')
        std::raise(std::atoi(signal));
    return real(from, to);
}
