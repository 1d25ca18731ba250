// Cost of one call into the SDK stand-in library: plain, with faults set for other calls, and traced to a file.
#include "BlackmagicRawAPI.h"
#include "bench/support/report.h"
#include "clip/clipformat.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

using Clock = std::chrono::steady_clock;

namespace
{

// The loop's own overhead and the clock reads are spread over count as well: 10 ms for 2000000
// calls comes out as 5 ns a call.
double nanosecondsPer(uint64_t count, Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(count);
}

// Nanoseconds per GetWidth call on a clip opened by a factory made under the current environment.
double widthCall(CreateBlackmagicRawFactoryInstanceFunc create, const QString& path, uint64_t calls)
{
    IBlackmagicRawFactory* factory = create();
    IBlackmagicRaw* codec = nullptr;
    IBlackmagicRawClip* clip = nullptr;
    factory->CreateCodec(&codec);
    // A QString holds UTF-16, so its code units go over unconverted and path.size() is the length
    // CoreFoundation expects.
    CFStringRef name =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(path.utf16()), path.size());
    codec->OpenClip(name, &clip);
    // A Create function hands its caller a reference, which is given back here, before the timing
    // starts.
    CFRelease(name);
    uint32_t width = 0;
    // Making the factory and the codec and opening the clip lie before this point, so none of it
    // counts towards the cost of a call.
    const Clock::time_point start = Clock::now();
    for (uint64_t i = 0; clip && i < calls; ++i)
        clip->GetWidth(&width);
    // Taken before the releases, so that teardown stays out of the figure.
    const double cost = nanosecondsPer(calls, start);
    if (clip)
        clip->Release();
    codec->Release();
    factory->Release();
    return cost;
}

} // namespace

int main()
{
    printMachine("bench_sdk_calls");
    // RTLD_NOW resolves the library's symbols at load, so that no lazy binding falls into the
    // timed loop.
    void* library = dlopen(BRAW_BUILD_DIR "/runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/"
                                          "BlackmagicRawAPI",
                           RTLD_NOW);
    auto create = library ? reinterpret_cast<CreateBlackmagicRawFactoryInstanceFunc>(
                                dlsym(library, "CreateBlackmagicRawFactoryInstance"))
                          : nullptr;
    if (!create) {
        std::fprintf(stderr, "the SDK library is not built\n");
        return 1;
    }
    QTemporaryDir dir;
    standin::ClipContent content;
    content.description = standin::defaultDescription();
    content.description.insert("width", 16);
    content.description.insert("height", 8);
    content.description.insert("frameCount", 1);
    // One frame of 16 x 8 = 128 samples, matching the width and height put into the description
    // above.
    content.frame = [](uint64_t) { return standin::Mosaic{16, 8, std::vector<uint16_t>(128, 512)}; };
    const QString path = dir.filePath("bench.braw");
    QString error;
    if (!standin::writeClip(path, content, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // Cleared first, so that settings inherited from the shell cannot colour the baseline figure.
    unsetenv("BRAW_STANDIN_TRACE");
    unsetenv("BRAW_STANDIN_FAULTS");
    std::printf("call, no trace:            %8.1f ns\n", widthCall(create, path, 2000000));
    // The fault names GetHeight while the loop calls GetWidth: the figure is the cost of having a
    // fault set, not of a call that fails.
    setenv("BRAW_STANDIN_FAULTS", R"({"Clip.GetHeight": -1})", 1);
    std::printf("call, faults on another:   %8.1f ns\n", widthCall(create, path, 2000000));
    // Unset again, so that the last figure has tracing alone. It also takes a tenth of the calls,
    // which a mean per call allows.
    unsetenv("BRAW_STANDIN_FAULTS");
    setenv("BRAW_STANDIN_TRACE", dir.filePath("trace.jsonl").toUtf8().constData(), 1);
    std::printf("call, traced to a file:    %8.1f ns\n", widthCall(create, path, 200000));

    return 0;
}
