// The trim job: a span of the clip's frames, with its sound and motion data cut to the same span, written
// into a new clip.
#include "sdk/trimjob.h"

#include "clip/clipformat.h"
#include "sdk/faults.h"
#include "sdk/job.h"

namespace standin
{

namespace
{

// A code given as a number or as text such as "0x80000003", signed or unsigned 32-bit. Anything no 32-bit
// result can hold is E_FAIL, so that a malformed shape still fails the job instead of passing for success.
HRESULT resultCode(const QJsonValue& value)
{
    constexpr double kLowest = -2147483648.0, kHighest = 4294967295.0;
    if (value.isString()) {
        bool ok = false;
        const qlonglong code = value.toString().trimmed().toLongLong(&ok, 0);
        return ok && code >= qlonglong(kLowest) && code <= qlonglong(kHighest) ? HRESULT(uint32_t(code)) : E_FAIL;
    }
    const double code = value.toDouble();
    return code >= kLowest && code <= kHighest ? HRESULT(uint32_t(int64_t(code))) : E_FAIL;
}

class TrimJob final : public Job
{
public:
    TrimJob(std::shared_ptr<ClipContext> clip, QString destination, uint64_t first, uint64_t count)
        : Job(std::move(clip)), destination(std::move(destination)), first(first), count(count)
    {
    }

protected:
    void run() override
    {
        const HRESULT result = aborted() ? E_ABORT : guarded([this] { return trim(); });
        if (const auto target = callback())
            target->TrimComplete(this, result);
    }

private:
    HRESULT trim()
    {
        // The shape stands for a trim the SDK itself reports as failed: nothing is written.
        const QJsonValue forced = faults().shape("trimResult");
        if (!forced.isUndefined())
            return resultCode(forced);
        const auto progress = [this](float share) {
            if (const auto target = callback())
                target->TrimProgress(this, share);
        };
        return writeClipSpan(*context()->file, first, count, destination, progress, nullptr) ? S_OK : E_FAIL;
    }

    const QString destination;
    const uint64_t first;
    const uint64_t count;
};

} // namespace

HRESULT createTrimJob(std::shared_ptr<ClipContext> clip, const QString& destination, uint64_t frameIndex,
                      uint64_t frameCount, IBlackmagicRawClipProcessingAttributes*,
                      IBlackmagicRawFrameProcessingAttributes*, IBlackmagicRawJob** job)
{
    *job = new TrimJob(std::move(clip), destination, frameIndex, frameCount);
    return S_OK;
}

} // namespace standin
