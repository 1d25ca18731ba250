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

// Removes what a failed trim job left at the destination, which held nothing before the job: a partial or
// unconfirmed clip there would be taken for a good one, and would refuse the next try as an existing file.
class TrimDestinationGuard
{
public:
    explicit TrimDestinationGuard(const QString& destination) : destination(destination) {}
    TrimDestinationGuard(const TrimDestinationGuard&) = delete;
    TrimDestinationGuard& operator=(const TrimDestinationGuard&) = delete;
    ~TrimDestinationGuard()
    {
        const QFileInfo left(destination);
        if (!kept && left.isFile() && !left.isSymLink())
            QFile::remove(destination);
    }
    void keep() { kept = true; }

private:
    QString destination;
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
    TrimDestinationGuard written(destination);
    SdkRef<IBlackmagicRawJob> job;
    {
        const Str path(destination);
        requireObject(clip->CreateJobTrim(path.get(), 0, frames, nullptr, nullptr, job.out()), job, "Create BRAW trim");
    }
    const HRESULT submitted = job->Submit();
    // The SDK holds its own reference while the job runs.
    job.reset();
    require(submitted, "Submit BRAW trim");
    // Returns only once the trim job has finished and TrimComplete has stored its result.
    require(codec->FlushJobs(), "Flush BRAW trim");
    require(status, "BRAW trim");
    // A job that reports success has still written nothing when no clip stands at the destination.
    if (!wroteClip(destination))
        require(E_FAIL, "BRAW trim");
    written.keep();
}

void Session::TrimComplete(IBlackmagicRawJob*, HRESULT result)
{
    status = result;
}
