// Opening a clip end to end: CPU threads, back ends, each labelled step failing, bad files, releases.
#include "tests/support/replies.h"
#include "tests/support/session_support.h"
#include "tests/support/trace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace
{

// Runs the helper as a child process in probe mode and checks the SDK calls it left in a trace, so
// the tests judge what happened inside the session as well as the reply. Environment variables
// choose the back end and plant failures. The tests turn the trace into a list of call names and
// use positions in that list to prove order: set-up, then the closing flush, then the releases.
// Refusals go through one shared check of exit status, exact reply and objects left unreleased.
class SessionOpen : public ::testing::Test
{
protected:
    TestDir dir;
    // Must stay below dir: members are initialised in declaration order, and this initialiser
    // needs the folder to exist. The fixture is built anew for each test, so no test sees a clip
    // that another has touched.
    QString clip = makeClip(dir, {"--size", "64x36", "--frames", "2"});
};

const char kCudaUnavailable[] =
    "NVIDIA CUDA is unavailable. Select CPU in Edit > Settings > BRAW Processing and restart TALVERO.";
const char kNoCudaDevice[] = "No NVIDIA CUDA device. Select CPU in Settings.";

// The run failed with exactly this message as an error reply, and released every SDK object it made.
void expectRefused(const TracedRun& r, const QString& message)
{
    EXPECT_EQ(r.run.exitCode(), 1);
    EXPECT_EQ(r.run.out, errorLine(message));
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}

} // namespace

TEST_F(SessionOpen, CpuThreadCountFollowsTheEnvironment)
{
    // Unset, empty, zero and non-numeric text all give 4 threads. From 1 to 64 the number is taken
    // as it stands, 500 is cut to 64, and the negative -2 also ends at 64 rather than at the
    // default of 4.
    const struct {
        QString value; // null: unset
        int threads;
    } cases[] = {
        {QString(), 4}, {"", 4}, {"0", 4}, {"abc", 4}, {"1", 1}, {"63", 63}, {"64", 64}, {"500", 64}, {"-2", 64},
    };
    for (const auto& c : cases) {
        const TracedRun r = runTraced(dir, {"--probe", clip}, {{"TALVERO_BRAW_CPU_THREADS", c.value}});
        EXPECT_EQ(onlyArgument(r.trace, "Configuration.SetCPUThreads", "threads"), QJsonValue(c.threads))
            << c.value.toStdString() << "\n"
            << callNames(r.trace).join(' ').toStdString();
    }
}

TEST_F(SessionOpen, OnlyTheExactWordCudaSelectsTheCudaBackEnd)
{
    // The near misses show that the match heeds case and does not trim: "CUDA" and "cuda " both
    // stay on the CPU, as do an empty and an unknown word. None of them is an error.
    for (const char* value : {"cpu", "CUDA", "cuda ", "", "metal"}) {
        // A CUDA device is on offer in each run, so the choice of the CPU can only come from the
        // back end's word and not from missing hardware.
        const TracedRun r =
            runTraced(dir, {"--probe", clip}, {{"TALVERO_BRAW_BACKEND", value}, {"BRAW_STANDIN_CUDA", "GPU 0"}});
        EXPECT_EQ(onlyArgument(r.trace, "Configuration.SetPipeline", "pipeline"), QJsonValue("cpub")) << value;
        // Support for CUDA is not even asked about, so a broken driver cannot disturb a CPU
        // session.
        EXPECT_TRUE(callsNamed(r.trace, "Configuration.IsPipelineSupported").isEmpty()) << value;
        EXPECT_TRUE(callsNamed(r.trace, "PipelineDevice").isEmpty()) << value;
        // Threads are set on the CPU back end as on CUDA.
        EXPECT_EQ(onlyArgument(r.trace, "Configuration.SetCPUThreads", "threads"), QJsonValue(4)) << value;
    }
}

TEST_F(SessionOpen, CudaBackEndUsesTheFirstDeviceNamedOrNot)
{
    // The empty name still means that a device is present. It differs from the null value in the
    // failure test below, which leaves the variable unset and makes CUDA unavailable.
    for (const char* name : {"Simulated RTX 4090", ""}) {
        const TracedRun r =
            runTraced(dir, {"--probe", clip}, {{"TALVERO_BRAW_BACKEND", "cuda"}, {"BRAW_STANDIN_CUDA", name}});
        EXPECT_EQ(callsNamed(r.trace, "Configuration.SetFromDevice").size(), 1) << name;
        EXPECT_TRUE(callsNamed(r.trace, "Configuration.SetPipeline").isEmpty()) << name;
        EXPECT_EQ(onlyArgument(r.trace, "Configuration.SetCPUThreads", "threads"), QJsonValue(4)) << name;
        // The iterator is not advanced: the device comes from CreateDevice at its starting
        // position, which is what makes it the first one.
        EXPECT_TRUE(callsNamed(r.trace, "PipelineDeviceIterator.Next").isEmpty()) << name;
        EXPECT_EQ(r.reply.value("backend"), QJsonValue("cuda")) << r.run.out.toStdString();
        EXPECT_EQ(r.reply.value("device"), QJsonValue(name)) << r.run.out.toStdString();
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList());

        // The device is set up between the thread count and the resource manager, its iterator gone before.
        const QStringList names = callNames(r.trace);
        const qsizetype threads = names.indexOf("Configuration.SetCPUThreads");
        const qsizetype resources = names.indexOf("ConfigurationEx.GetResourceManager");
        // Both positions bound the slice taken below, so the test stops here if either call is
        // missing or they come in the wrong order.
        ASSERT_TRUE(threads >= 0 && resources > threads);
        QStringList cudaSteps;
        // Takes the names strictly between the two calls: with threads at 5 and resources at 14,
        // the 8 names from 6 to 13. Creation records are skipped, and so are codec calls, because
        // the query for the resource configuration falls in this stretch on either back end.
        for (const QString& step : names.mid(threads + 1, resources - threads - 1))
            if (!step.endsWith(".created") && !step.startsWith("Codec."))
                cudaSteps << step;
        EXPECT_EQ(cudaSteps, (QStringList{"Configuration.IsPipelineSupported", "Factory.CreatePipelineDeviceIterator",
                                          "PipelineDeviceIterator.CreateDevice", "Configuration.SetFromDevice",
                                          "PipelineDevice.GetName", "PipelineDeviceIterator.destroyed"}));
        EXPECT_EQ(onlyArgument(r.trace, "Configuration.IsPipelineSupported", "pipeline"), QJsonValue("cuda"));
        EXPECT_EQ(onlyArgument(r.trace, "Factory.CreatePipelineDeviceIterator", "pipeline"), QJsonValue("cuda"));
        EXPECT_EQ(onlyArgument(r.trace, "Factory.CreatePipelineDeviceIterator", "interop"), QJsonValue("none"));

        // The session's own references go last, from the clip's attributes back to the factory.
        QStringList released;
        // Starts at the last flush because teardown begins there. Objects destroyed earlier, such
        // as the device iterator, would otherwise appear in the list.
        for (const QString& step : names.mid(names.lastIndexOf("Codec.FlushJobs")))
            if (step.endsWith(".destroyed"))
                released << step.chopped(QStringLiteral(".destroyed").size());
        // The device outlives the codec that was configured from it, and the factory that made
        // them both goes last. A change in the order of the session's members would show up here.
        EXPECT_EQ(released, (QStringList{"ClipProcessingAttributes", "Clip", "ResourceManager", "Codec",
                                         "PipelineDevice", "Factory"}));
    }
}

TEST_F(SessionOpen, CudaFailuresHaveTheirOwnMessages)
{
    // The first case has no CUDA at all. The other two have support but yield no iterator or no
    // device, and both of those share one message.
    const struct {
        ChildEnv env;
        QString message;
    } cases[] = {
        {{{"BRAW_STANDIN_CUDA", QString()}}, kCudaUnavailable},
        {{{"BRAW_STANDIN_FAULTS", R"({"shapes":{"noDeviceIterator":true}})"}}, kNoCudaDevice},
        {{{"BRAW_STANDIN_FAULTS", R"({"shapes":{"noDevice":true}})"}}, kNoCudaDevice},
    };
    for (const auto& c : cases) {
        ChildEnv env = c.env;
        env.insert("TALVERO_BRAW_BACKEND", "cuda");
        // Only fills in a device where the case says nothing about it. Inserting it regardless
        // would replace the null of the first case and turn that into a working CUDA set-up.
        if (!env.contains("BRAW_STANDIN_CUDA"))
            env.insert("BRAW_STANDIN_CUDA", "GPU 0");
        const TracedRun r = runTraced(dir, {"--probe", clip}, env);
        expectRefused(r, c.message);
        // No fallback to the CPU.
        EXPECT_TRUE(callsNamed(r.trace, "Configuration.SetPipeline").isEmpty());
        // The refusal comes before the clip is touched, so a machine without CUDA gets this
        // message whatever the state of the file.
        EXPECT_TRUE(callsNamed(r.trace, "Codec.OpenClip").isEmpty());
    }
}

TEST_F(SessionOpen, AnUnnamedDeviceAnswerStillOpens)
{
    // The name is only for display, so a failing GetName gives an empty name and the open goes on.
    // That is why this call is absent from the table of labelled steps below.
    const TracedRun r = runTraced(dir, {"--probe", clip},
                                  {{"TALVERO_BRAW_BACKEND", "cuda"},
                                   {"BRAW_STANDIN_CUDA", "GPU 0"},
                                   {"BRAW_STANDIN_FAULTS", R"({"PipelineDevice.GetName":"0x80000008"})"}});
    EXPECT_EQ(callsNamed(r.trace, "Configuration.SetFromDevice").size(), 1);
    EXPECT_EQ(callsNamed(r.trace, "Codec.OpenClip").size(), 1);
    EXPECT_EQ(r.reply.value("device"), QJsonValue("")) << r.run.out.toStdString();
}

TEST_F(SessionOpen, EachLabelledStepFailsWithItsLabelAndCode)
{
    // Each row breaks one call and names the label its error must carry. A new checked step in the
    // session needs a row here, with cuda set if only that back end reaches it.
    const struct {
        const char* call;
        // Narrows the fault to some calls of that name. Codec.QueryInterface is called twice
        // during an open, and the iid decides which of the two fails and so which label is
        // expected.
        QJsonObject rule;
        const char* label;
        bool cuda;
    } cases[] = {
        {"Factory.CreateCodec", {}, "Create codec", false},
        {"Codec.QueryInterface", {{"iid", "Configuration"}}, "Configuration", false},
        {"Configuration.SetCPUThreads", {}, "CPU threads", false},
        {"Configuration.SetPipeline", {}, "CPU pipeline", false},
        {"Configuration.IsPipelineSupported", {}, "Check CUDA", true},
        {"Factory.CreatePipelineDeviceIterator", {}, "CUDA devices", true},
        {"PipelineDeviceIterator.CreateDevice", {}, "CUDA device", true},
        {"Configuration.SetFromDevice", {}, "CUDA pipeline", true},
        {"Codec.QueryInterface", {{"iid", "ConfigurationEx"}}, "Resource configuration", false},
        {"ConfigurationEx.GetResourceManager", {}, "Resource manager", false},
        {"Codec.OpenClip", {}, "Open BRAW", false},
        {"Clip.GetWidth", {}, "Width", false},
        {"Clip.GetHeight", {}, "Height", false},
        {"Clip.GetFrameRate", {}, "FPS", false},
        {"Clip.GetFrameCount", {}, "Frames", false},
        {"Clip.CloneClipProcessingAttributes", {}, "RAW attributes", false},
        {"Codec.SetCallback", {}, "Set callback", false},
    };
    for (const auto& c : cases) {
        QJsonObject rule = c.rule;
        rule.insert("result", "0x8badf00d");
        // For the second row this gives
        // {"Codec.QueryInterface":{"iid":"Configuration","result":"0x8badf00d"}}. The code is an
        // unusual one, so seeing it in the reply proves that the call's own result was passed on.
        ChildEnv env{{"BRAW_STANDIN_FAULTS", compactJson({{c.call, rule}})}};
        if (c.cuda) {
            env.insert("TALVERO_BRAW_BACKEND", "cuda");
            env.insert("BRAW_STANDIN_CUDA", "GPU 0");
        }
        // The checks sit in a shared function whose line numbers are the same for each row, so the
        // label is what tells a failing row apart.
        SCOPED_TRACE(c.label);
        expectRefused(runTraced(dir, {"--probe", clip}, env), QString(c.label) + " (0x8badf00d)");
    }
}

TEST_F(SessionOpen, FilesThatAreNotClipsAreRefusedByTheSdk)
{
    QFile text(dir.path("notes.braw"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not the frames you are looking for\n");
    // Closing writes out Qt's buffer. Without it the child process could find the file still
    // empty.
    text.close();

    QFile whole(clip);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile truncated(dir.path("truncated.braw"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Half of a real clip begins like a valid one, so it gets further than plain text before it is
    // refused.
    truncated.write(bytes.left(bytes.size() / 2));
    truncated.close();

    QFile empty(dir.path("empty.braw"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    // The label is fixed but the code is left open, as the SDK may give a different one for each
    // kind of bad file. It must still be eight lower-case hex digits.
    const QRegularExpression refusal("^\\{\"error\":\"Open BRAW \\(0x[0-9a-f]{8}\\)\"\\}\n$");
    // The last path is a folder, which exists but cannot be read as a file.
    for (const QString& path :
         {dir.path("missing.braw"), text.fileName(), truncated.fileName(), empty.fileName(), dir.root()}) {
        const TracedRun r = runTraced(dir, {"--probe", path});
        EXPECT_EQ(r.run.exitCode(), 1) << path.toStdString();
        EXPECT_TRUE(refusal.match(QString::fromUtf8(r.run.out)).hasMatch()) << r.run.out.toStdString();
        EXPECT_TRUE(r.run.err.isEmpty()) << r.run.err.toStdString();
        EXPECT_EQ(unreleasedObjects(r.trace), QStringList()) << path.toStdString();
    }
}

TEST_F(SessionOpen, InvalidSettingsAreRefusedBeforeTheSdkIsLoaded)
{
    const TracedRun r = runTraced(dir, {"--probe", clip, "Camera"});
    EXPECT_EQ(r.run.out, errorLine("Invalid RAW settings"));
    EXPECT_EQ(r.run.exitCode(), 1);
    // An empty trace means that not one SDK call was recorded, so the arguments were turned down
    // first. Any call made before the settings check would appear here.
    EXPECT_TRUE(r.trace.isEmpty()) << callNames(r.trace).join(' ').toStdString();
}

TEST_F(SessionOpen, ASuccessfulOpenSetsUpInOrderAndReleasesEverything)
{
    const TracedRun r = runTraced(dir, {"--probe", clip});
    const QStringList names = callNames(r.trace);
    const qsizetype registered = names.indexOf("Codec.SetCallback");
    ASSERT_GE(registered, 0);
    QStringList setUp;
    // Cuts the list just after the callback is registered and keeps the set-up calls. The prefix
    // "Configuration" has no dot so that it also takes in ConfigurationEx. Names outside the
    // filter may come and go without breaking this test.
    for (const QString& name : names.mid(0, registered + 1))
        if (!name.endsWith(".created") &&
            (name.startsWith("Factory.") || name.startsWith("Codec.") || name.startsWith("Configuration") ||
             name.startsWith("Clip.Get") || name == "Clip.CloneClipProcessingAttributes"))
            setUp << name;
    // The interface query appears twice, first for the configuration and later for the resource
    // configuration. Threads and pipeline are both set before the clip is opened.
    const QStringList expected{"Factory.CreateCodec",
                               "Codec.QueryInterface",
                               "Configuration.SetCPUThreads",
                               "Configuration.SetPipeline",
                               "Codec.QueryInterface",
                               "ConfigurationEx.GetResourceManager",
                               "Codec.OpenClip",
                               "Clip.GetWidth",
                               "Clip.GetHeight",
                               "Clip.GetFrameRate",
                               "Clip.GetFrameCount",
                               "Clip.CloneClipProcessingAttributes",
                               "Clip.GetCameraType",
                               "Codec.SetCallback"};
    EXPECT_EQ(setUp, expected);
    // The names and the trace run in step, so a position found in one is used in the other. True
    // marks a callback being set, false one being cleared.
    EXPECT_EQ(r.trace[registered].value("args").toObject().value("callback"), QJsonValue(true));
    // The destructor flushes and unregisters before anything is released.
    const qsizetype flush = names.lastIndexOf("Codec.FlushJobs");
    ASSERT_GT(flush, registered);
    EXPECT_EQ(names.value(flush + 1), "Codec.SetCallback");
    EXPECT_EQ(r.trace[flush + 1].value("args").toObject().value("callback"), QJsonValue(false));
    // Before that flush only short-lived objects may be gone: iterators over metadata, jobs,
    // frames and processed images. A clip or codec destroyed earlier could still be in use by a
    // running job.
    for (const QString& name : names.mid(0, flush))
        EXPECT_FALSE(name.endsWith(".destroyed") && !name.startsWith("MetadataIterator") && !name.startsWith("Job") &&
                     !name.startsWith("Frame") && !name.startsWith("ProcessedImage"))
            << name.toStdString();
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}
