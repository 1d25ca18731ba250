// Jobs through the codec: FlushJobs waits for jobs submitted from callbacks, Submit once, Abort, user data.
#include "tests/standin/support/boundedwait.h"
#include "tests/standin/support/quietcallback.h"
#include "tests/standin/support/sdkharness.h"

#include <QFileInfo>

#include <atomic>
#include <functional>
#include <mutex>

using namespace sdktest;

namespace
{

// The codec's FlushJobs from the test's thread, failing the test within seconds if it never returns.
HRESULT flushOf(IBlackmagicRaw* codec)
{
    // The lambda captures the raw pointer and adds no reference, so the caller's Ref has to
    // outlive the wait. The codec's own HRESULT comes back through the wait, which lets a test
    // tell a refused flush from one that ran.
    return standintest::withinBound("FlushJobs", [codec] { return codec->FlushJobs(); });
}

// A callback that counts trim completions and can react to them on the SDK's thread.
class TrimCallback final : public QuietCallback
{
public:
    HRESULT QueryInterface(REFIID, LPVOID* ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The callback is a member of the fixture and not a heap object, so the count is kept only to
    // be checked; Release must never delete at zero.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    void TrimComplete(IBlackmagicRawJob* job, HRESULT result) override
    {
        {
            // The lock covers the recording only and is let go before onComplete, so a hook that
            // submits another job does not hold up a completion arriving on another thread.
            std::lock_guard<std::mutex> guard(lock);
            results.push_back(result);
            void* data = nullptr;
            job->GetUserData(&data);
            userData.push_back(data);
        }
        // Calling an empty std::function throws, and tests that only look at results leave it
        // unset.
        if (onComplete)
            onComplete();
    }

    // Starts at 1 for the fixture's own hold, the value TearDown expects to find again.
    std::atomic<ULONG> references{1};
    std::mutex lock;
    std::vector<HRESULT> results;
    std::vector<void*> userData;
    // Read without the lock, so a test sets it before its first Submit. It usually refers to the
    // test's locals, so the test must flush before it returns.
    std::function<void()> onComplete;
};

class SdkJobs : public SdkTest
{
protected:
    void SetUp() override
    {
        codecRef = codec();
        clip = open(codecRef.get(), makeClip("source.braw"));
        ASSERT_TRUE(clip);
        ASSERT_EQ(codecRef->SetCallback(&callback), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, so there may be no codec. The order
        // matters: flush first so that no completion is still on its way, then unset the callback
        // so that the codec drops its reference, and only then check the count.
        if (codecRef) {
            EXPECT_EQ(flushOf(codecRef.get()), S_OK);
            EXPECT_EQ(codecRef->SetCallback(nullptr), S_OK);
        }
        EXPECT_EQ(callback.references.load(), 1u);
        clip.reset();
        codecRef.reset();
        expectAllReleased();
        SdkTest::TearDown();
    }
    // Makes a trim of two frames from frame 0 but does not submit it. A failed creation is only an
    // EXPECT, so the Ref can come back empty.
    Ref<IBlackmagicRawJob> trimJob(const QString& name)
    {
        CfString destination(dir.filePath(name));
        Ref<IBlackmagicRawJob> job;
        EXPECT_EQ(clip->CreateJobTrim(destination.get(), 0, 2, nullptr, nullptr, job.out()), S_OK);
        return job;
    }

    // Declared before the codec and the clip, so it is destroyed after them.
    TrimCallback callback;
    Ref<IBlackmagicRaw> codecRef;
    Ref<IBlackmagicRawClip> clip;
};

// Each completion submits the next trim from the SDK's own thread; one flush waits for the whole chain.
TEST_F(SdkJobs, FlushWaitsForJobsSubmittedFromCallbacks)
{
    std::atomic<int> next{1};
    callback.onComplete = [&] {
        // The completions of chain0, chain1 and chain2 draw 1, 2 and 3 and submit the file of that
        // number; the fourth draws 4 and ends the chain, which makes four results.
        const int n = next++;
        if (n >= 4)
            return;
        Ref<IBlackmagicRawJob> job = trimJob(QString("chain%1.braw").arg(n));
        if (job)
            job->Submit();
    };
    Ref<IBlackmagicRawJob> first = trimJob("chain0.braw");
    ASSERT_EQ(first->Submit(), S_OK);
    // Dropped before the flush, since a Ref still held here would leave one more job created than
    // destroyed in the last check.
    first.reset();
    ASSERT_EQ(flushOf(codecRef.get()), S_OK);
    // Taken only after the flush: TrimComplete needs the same lock, so holding it while waiting
    // would block both sides.
    std::lock_guard<std::mutex> guard(callback.lock);
    EXPECT_EQ(callback.results, (std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK}));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString("chain%1.braw").arg(i)))) << i;
    // Every job was gone before the flush returned.
    EXPECT_EQ(calls("Job.created").size(), calls("Job.destroyed").size());
}

TEST_F(SdkJobs, AJobRunsOnceAndAnAbortedOneReportsEAbort)
{
    // One thread, so the completions come in submission order.
    Ref<IBlackmagicRawConfiguration> configuration;
    ASSERT_EQ(codecRef->QueryInterface(IID_IBlackmagicRawConfiguration, configuration.outVoid()), S_OK);
    ASSERT_EQ(configuration->SetCPUThreads(1), S_OK);
    int tag = 0;
    Ref<IBlackmagicRawJob> job = trimJob("once.braw");
    ASSERT_EQ(job->SetUserData(&tag), S_OK);
    void* back = nullptr;
    EXPECT_EQ(job->GetUserData(&back), S_OK);
    EXPECT_EQ(back, &tag);
    EXPECT_EQ(job->Submit(), S_OK);
    // The second Submit is refused and causes no completion, which is why three Submit calls leave
    // two results below.
    EXPECT_EQ(job->Submit(), E_FAIL);
    Ref<IBlackmagicRawJob> aborted = trimJob("aborted.braw");
    // Aborting before submitting does not make Submit fail; the abort shows up as the result given
    // to TrimComplete.
    EXPECT_EQ(aborted->Abort(), S_OK);
    EXPECT_EQ(aborted->Submit(), S_OK);
    ASSERT_EQ(flushOf(codecRef.get()), S_OK);
    std::lock_guard<std::mutex> guard(callback.lock);
    EXPECT_EQ(callback.results, (std::vector<HRESULT>{S_OK, E_ABORT}));
    EXPECT_EQ(callback.userData, (std::vector<void*>{&tag, nullptr}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("aborted.braw")));
}

TEST_F(SdkJobs, FlushOnTheCodecsOwnThreadFailsAtOnce)
{
    // Starts as S_OK, so the check for E_FAIL also fails if the callback never ran.
    std::atomic<HRESULT> nested{S_OK};
    // The job that is completing is not finished during this call, so a flush that waited here
    // would wait for itself.
    callback.onComplete = [&] { nested = codecRef->FlushJobs(); };
    Ref<IBlackmagicRawJob> job = trimJob("nested.braw");
    ASSERT_EQ(job->Submit(), S_OK);
    ASSERT_EQ(flushOf(codecRef.get()), S_OK);
    EXPECT_EQ(nested.load(), E_FAIL);
}

} // namespace
