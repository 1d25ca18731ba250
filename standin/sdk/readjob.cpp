// Reading a frame on a worker thread and handing it to ReadComplete.
#include "sdk/readjob.h"

#include "sdk/faults.h"
#include "sdk/frame.h"
#include "sdk/job.h"

namespace standin
{

namespace
{

class ReadJob final : public Job
{
public:
    ReadJob(std::shared_ptr<ClipContext> clip, uint64_t frameIndex) : Job(std::move(clip)), frameIndex(frameIndex) {}

private:
    void run() override
    {
        const ComPtr<IBlackmagicRawCallback> target = callback();
        HRESULT result = S_OK;
        if (aborted())
            result = E_ABORT;
        else if (auto code = faults().fail("Job.ReadComplete"))
            result = *code;
        ComPtr<Frame> frame;
        if (result >= 0)
            result = guarded([&] {
                frame = ComPtr<Frame>::adopt(new Frame(context(), frameIndex));
                return S_OK;
            });
        // The frame goes with this reference unless the callback took one of its own.
        if (target)
            target->ReadComplete(this, result, frame.get());
    }

    const uint64_t frameIndex;
};

} // namespace

HRESULT createReadFrameJob(std::shared_ptr<ClipContext> clip, uint64_t frameIndex, IBlackmagicRawJob** job)
{
    *job = new ReadJob(std::move(clip), frameIndex);
    return S_OK;
}

} // namespace standin
