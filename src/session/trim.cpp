// Clip trimming: the SDK's trim job writes the first seconds of the clip into a new clip file.
#include "session/session.h"

#include "platform/destination.h"
#include "session/conversions.h"
#include "session/sessionmessages.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

// The file a trim to destination writes: destination itself, or for a link the file it leads to as far as the
// kernel lets this process follow it, so that the clip is written through the link as a saved frame is, whatever
// the SDK does with links. A name no open() by this process could reach (a NUL in it, a link the kernel will not
// follow, a folder it may not search) is refused before the SDK is asked, as a job that cannot write its clip
// fails; a loop or a missing folder stays as it is, for the SDK to refuse.
QString writtenFile(const QString& destination)
{
    const QByteArray name = QFile::encodeName(destination);
    Destination found;
    if (!findDestination(std::string(name.constData(), size_t(name.size())), &found)) {
        if (errno == EINVAL || errno == EACCES)
            require(E_FAIL, "BRAW trim");
        return destination;
    }
    if (!QFileInfo(destination).isSymLink())
        return destination;
    return QFile::decodeName(QByteArray::fromStdString(found.path()));
}

bool holdsNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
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
    // A name holding a NUL names no file and is not looked up here: writtenFile() refuses it.
    if (!std::isfinite(seconds) || !(seconds > 0) || seconds > kMaxTrimSeconds ||
        (!holdsNul(destination) && QFileInfo::exists(destination)))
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
