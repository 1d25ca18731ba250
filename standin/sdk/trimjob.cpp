// The trim job: a span of the clip's frames, with its sound and motion data cut to the same span, written
// into a new clip.
#include "trimjob.h"

#include "clip/clipformat.h"
#include "faults.h"
#include "job.h"

namespace standin
{

namespace
{

// A code given as a number or as text such as "0x80000003".
HRESULT resultCode(const QJsonValue& value)
{
    if (value.isString())
        return HRESULT(uint32_t(value.toString().toLongLong(nullptr, 0)));
    return HRESULT(uint32_t(int64_t(value.toDouble())));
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
        const HRESULT result = aborted() ? E_ABORT : trim();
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
