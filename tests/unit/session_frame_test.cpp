// Session::frame on the stand-in SDK in this process: frames the caller holds, reused buffers, failure states.
#include "session/session.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// The SDK is found beside the test program, as beside brawhelper, which takes an application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "unit_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

QString makeClip(const QTemporaryDir& dir, const QStringList& options)
{
    const QString path = dir.filePath(QStringLiteral("clip.braw"));
    QProcess maker;
    maker.start(QStringLiteral(BRAW_BUILD_DIR "/bin/brawclip"), QStringList{QStringLiteral("make"), path} + options);
    if (!maker.waitForFinished(60000) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
        throw std::runtime_error("brawclip make failed: " + maker.readAllStandardError().toStdString());
    return path;
}

// Sets the variables for the next factory (made by open) and restores them when it goes.
class ScopedEnv
{
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            names.push_back(name);
            qputenv(name, value);
        }
    }
    ~ScopedEnv()
    {
        for (const char* name : names)
            qunsetenv(name);
    }

private:
    std::vector<const char*> names;
};

bool sameBytes(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.format() == b.format() && a.sizeInBytes() == b.sizeInBytes() &&
           std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

// The message a frame request fails with; empty when it decodes.
std::string failureOf(Session& session, int64_t index, int32_t maxSide)
{
    try {
        session.frame(index, maxSide);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

struct Request {
    int64_t index;
    int32_t maxSide;
};

class SessionFrame : public ::testing::TestWithParam<bool> // true: the simulated CUDA device
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        clip = makeClip(dir, {QStringLiteral("--size"), QStringLiteral("640x360"), QStringLiteral("--frames"),
                              QStringLiteral("3")});
    }

    void open(Session& session, const QByteArray& faults = {})
    {
        ScopedEnv env{{"TALVERO_BRAW_BACKEND", GetParam() ? "cuda" : "cpu"},
                      {"BRAW_STANDIN_CUDA", "Stand-in GPU"},
                      {"BRAW_STANDIN_FAULTS", faults}};
        session.open(clip, QStringLiteral("film"));
        ASSERT_EQ(session.backend, GetParam() ? QStringLiteral("cuda") : QStringLiteral("cpu"));
    }

    // The frame as a session with no earlier frame gives it, a fresh copy, brought to maxSide by Qt's own scale
    // from the long side of its decode scale, opaque as the frame is: 320 is a half (320 x 180, not scaled), 100
    // a quarter (160 x 90, Qt's painted filter), 30 an eighth (80 x 45, more than halved: the box filter).
    QImage reference(Request request)
    {
        Session fresh;
        open(fresh);
        const int32_t decoded = request.maxSide == 100 ? 160 : request.maxSide == 30 ? 80 : request.maxSide;
        const QImage image = fresh.frame(request.index, decoded);
        if (decoded == request.maxSide)
            return image;
        QImage scaled = image.scaled(request.maxSide, request.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x)
                reinterpret_cast<uint16_t*>(scaled.scanLine(y))[4 * x + 3] = 65535;
        return scaled;
    }

    QTemporaryDir dir;
    QString clip;
};

TEST_P(SessionFrame, FramesTheCallerHoldsAreNeverWrittenOver)
{
    Session session;
    open(session);
    // Each frame is held while the next ones decode, of the same size and of other sizes; a scaled frame is held
    // while the buffer it was scaled from takes the next decode of that size.
    const Request requests[] = {{0, 0}, {1, 0}, {2, 100}, {0, 100}, {1, 30}, {2, 30}, {1, 320}, {2, 0}};
    std::vector<QImage> held;
    std::vector<QImage> snapshots;
    for (const Request& request : requests) {
        held.push_back(session.frame(request.index, request.maxSide));
        snapshots.push_back(held.back().copy());
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_TRUE(sameBytes(held[i], snapshots[i])) << "frame held since request " << i;
    }
    for (size_t i = 0; i + 1 < held.size(); ++i)
        for (size_t j = i + 1; j < held.size(); ++j)
            EXPECT_NE(held[i].constBits(), held[j].constBits()) << i << " and " << j;
}

TEST_P(SessionFrame, FramesInReusedBuffersHaveTheBytesOfAFreshCopy)
{
    Session session;
    open(session);
    // Each result is let go before the next request, so that its buffer, or the one it was scaled from, is
    // written again.
    const Request requests[] = {{0, 0},  {1, 0},   {1, 100}, {2, 100}, {0, 30},
                                {1, 30}, {0, 320}, {2, 0},   {0, 100}, {1, 0}};
    for (const Request& request : requests) {
        SCOPED_TRACE(testing::Message() << "frame " << request.index << " maxSide " << request.maxSide);
        const QImage expected = reference(request);
        EXPECT_TRUE(sameBytes(session.frame(request.index, request.maxSide), expected));
    }
}

TEST_P(SessionFrame, FailuresLeaveTheirStateAndTheNextFrameDecodes)
{
    struct FailureCase {
        const char* faults; // each lets frame 0 decode and fails the next frame once
        const char* message;
        HRESULT status; // afterwards
    };
    const FailureCase cases[] = {
        {R"({"Clip.CreateJobReadFrame": {"result": "0x80000008", "after": 1, "times": 1}})", "Read frame (0x80000008)",
         0},
        {R"({"Job.Submit": {"result": "0x80000009", "after": 2, "times": 1}})", "Submit frame (0x80000009)", 0},
        {R"({"Frame.SetResolutionScale": {"result": "0x80000004", "after": 1, "times": 1}})",
         "Decode frame (0x80000004)", HRESULT(0x80000004)},
        {R"({"Job.ProcessComplete": {"result": "0x8000000b", "after": 1, "times": 1}})", "Decode frame (0x8000000b)",
         HRESULT(0x8000000b)},
        {R"({"ProcessedImage.GetResourceType": {"result": "0x8000000f", "after": 1, "times": 1}})",
         "Decode frame (0x8000000f)", HRESULT(0x8000000f)},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.faults);
        Session session;
        open(session, c.faults);
        EXPECT_EQ(session.frame(0, 100).size(), QSize(100, 56));
        EXPECT_EQ(failureOf(session, 1, 320), c.message);
        EXPECT_TRUE(session.image.isNull());
        EXPECT_EQ(session.status, c.status);
        EXPECT_EQ(session.resolutionScale, blackmagicRawResolutionScaleHalf);
        EXPECT_TRUE(sameBytes(session.frame(2, 320), reference({2, 320})));
    }
}

TEST_P(SessionFrame, FramesOutsideTheClipChangeNothing)
{
    Session session;
    open(session);
    const QImage kept = session.frame(2, 100);
    for (const int64_t index : {int64_t(3), int64_t(-1), INT64_MAX, INT64_MIN}) {
        EXPECT_EQ(failureOf(session, index, 0), "BRAW frame outside source") << index;
        EXPECT_EQ(session.image.constBits(), kept.constBits());
        EXPECT_EQ(session.resolutionScale, blackmagicRawResolutionScaleQuarter);
        EXPECT_EQ(session.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionFrame, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Cuda" : "Cpu"; });

} // namespace
