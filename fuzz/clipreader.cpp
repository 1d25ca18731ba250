// A clip file from outside: the stand-in's box reader over the whole input, then the clip reader on it as a
// file, reading everything it stores.
#include "clip/boxreader.h"
#include "clip/clipformat.h"
#include "tests/standin/support/mosaicread.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// Every box, and the boxes inside it, as far as they parse.
void walkBoxes(standin::ByteReader in, int depth)
{
    standin::Box box;
    while (depth < 8 && standin::nextBox(in, &box))
        walkBoxes(box.body, depth + 1);
}

// The input as a regular file of its own, which the reader opens by name.
class MemoryFile
{
public:
    MemoryFile(const uint8_t* data, size_t size) : fd(memfd_create("clip", MFD_CLOEXEC))
    {
        for (size_t done = 0; fd >= 0 && done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd); }
    bool ok() const { return fd >= 0; }

private:
    int fd;
};

void readEverything(const standin::ClipFile& clip)
{
    QString error;
    // Bounded work per input: a fuzzed index may list many frames of the largest size.
    const bool small = uint64_t(clip.width()) * clip.height() <= (uint64_t(1) << 22);
    const uint64_t frames = small ? std::min<uint64_t>(clip.frameCount(), 4) : 0;
    std::vector<uint16_t> sums(size_t(clip.width() / 8) * (clip.height() / 8) * 4);
    standin::Mosaic mosaic;
    for (uint64_t f = 0; f < frames; ++f) {
        clip.verifyFrame(f, &error);
        standin::readMosaic(clip, f, &mosaic);
        clip.readBlockSums(f, sums.data());
        std::vector<uint8_t> band;
        clip.readStoredBand(f, 0, &band);
    }
    clip.audio();
    clip.gyroSamples();
    standin::withDefaults(clip.description());
    standin::frameMetadataFor(clip.description(), frames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    walkBoxes(standin::ByteReader(data, size), 0);
    const MemoryFile file(data, size);
    if (!file.ok())
        return 0;
    QString error;
    if (const auto clip = standin::ClipFile::open(file.path(), &error))
        readEverything(*clip);
    return 0;
}
