// Clip trimming: the SDK's trim job writes the first seconds of the clip into a new clip file.
#include "session.h"

#include "conversions.h"
#include "sessionmessages.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace
{

constexpr double kMaxTrimSeconds = 4;

// min(frameCount, floor(seconds x rate)) with the stored single-precision rate widened; a product below one
// frame, negative or not a number gives 0. Compared as doubles first, so no product reaches a bad cast.
uint64_t trimFrames(uint64_t frameCount, float frameRate, double seconds)
{
    const double product = seconds * double(frameRate);
    if (!(product >= 1))
        return 0;
    const double whole = std::floor(product);
    return whole >= double(frameCount) ? frameCount : uint64_t(whole);
}

// A non-empty regular file, which is the least a written clip is.
bool wroteClip(const QString& destination)
{
    const QFileInfo written(destination);
    return written.isFile() && written.size() > 0;
}

// Linux's own bound on the links one path may pass through.
constexpr int kMaxLinkDepth = 40;

// The file a trim to destination writes: destination itself, or for a link the file it leads to, so that the
// clip is written through the link as a saved frame is, whatever the SDK does with links. A loop stays as it
// is, for the SDK to refuse.
QString writtenFile(const QString& destination)
{
    QFileInfo file(destination);
    if (!file.isSymLink())
        return destination;
    for (int depth = 0; file.isSymLink() && depth < kMaxLinkDepth; ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? destination : file.filePath();
}

// Removes the clip of a trim that failed after its job had reported the clip written (a flush that failed, a
// file that is not a clip): left there, it would be taken for a good one and refuse the next try as an existing
// file. A job that reported its own failure wrote nothing the trim may claim: what stands there then is not
// removed, since it may be another program's file made while the job ran.
class TrimDestinationGuard
{
public:
    TrimDestinationGuard(const QString& written, const HRESULT& status) : written(written), status(status) {}
    TrimDestinationGuard(const TrimDestinationGuard&) = delete;
    TrimDestinationGuard& operator=(const TrimDestinationGuard&) = delete;
    ~TrimDestinationGuard()
    {
        const QFileInfo left(written);
        if (submitted && !kept && status >= 0 && left.isFile() && !left.isSymLink())
            QFile::remove(written);
    }
    void submit() { submitted = true; }
    void keep() { kept = true; }

private:
    QString written;
    const HRESULT& status;
    bool submitted = false;
    bool kept = false;
};

} // namespace

void Session::trim(const QString& destination, double seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0) || seconds > kMaxTrimSeconds || QFileInfo::exists(destination))
        throw std::runtime_error(sessionmessages::kBadTrim);
    const uint64_t frames = trimFrames(frameCount, frameRate, seconds);
    if (frames == 0)
        throw std::runtime_error(sessionmessages::kEmptyTrim);

    status = 0;
    const QString written = writtenFile(destination);
    TrimDestinationGuard guard(written, status);
    SdkRef<IBlackmagicRawJob> job;
    {
        const Str path(written);
        requireObject(clip->CreateJobTrim(path.get(), 0, frames, nullptr, nullptr, job.out()), job, "Create BRAW trim");
    }
    const HRESULT submitted = job->Submit();
    // The SDK holds its own reference while the job runs.
    job.reset();
    require(submitted, "Submit BRAW trim");
    guard.submit();
    // Returns only once the trim job has finished and TrimComplete has stored its result.
    require(codec->FlushJobs(), "Flush BRAW trim");
    require(status, "BRAW trim");
    // A job that reports success has still written nothing when no clip stands at the destination.
    if (!wroteClip(written))
        require(E_FAIL, "BRAW trim");
    guard.keep();
}

void Session::TrimComplete(IBlackmagicRawJob*, HRESULT result)
{
    status = result;
}
