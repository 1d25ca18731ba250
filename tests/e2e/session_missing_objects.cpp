// SDK calls that answer success but hand out no object: each fails its step with E_POINTER in every mode that
// reaches it, exit status 1, nothing left unreleased.
#include "tests/support/replies.h"
#include "tests/support/session_support.h"
#include "tests/support/trace.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

struct MissingObject {
    const char* call;
    const char* iid; // the interface asked for, for QueryInterface; else empty
    const char* label;
    bool customCurve; // the step runs only when the settings ask for a custom tone curve
    bool trimOnly;    // the step is the trim's own
};

const MissingObject kSites[] = {
    {"Factory.CreateCodec", "", "Create codec", false, false},
    {"Codec.QueryInterface", "Configuration", "Configuration", false, false},
    {"Codec.QueryInterface", "ConfigurationEx", "Resource configuration", false, false},
    {"ConfigurationEx.GetResourceManager", "", "Resource manager", false, false},
    {"Codec.OpenClip", "", "Open BRAW", false, false},
    {"Clip.CloneClipProcessingAttributes", "", "RAW attributes", false, false},
    {"Codec.QueryInterface", "ToneCurve", "RAW tone curve interface", true, false},
    {"Clip.CreateJobTrim", "", "Create BRAW trim", false, true},
};

// The stand-in answers the call with S_FALSE and writes nothing into its out-parameter.
ChildEnv successWithoutObject(const MissingObject& site)
{
    QJsonObject rule{{"result", 1}};
    if (*site.iid)
        rule.insert("iid", site.iid);
    return {{"BRAW_STANDIN_FAULTS", compactJson({{site.call, rule}})}};
}

// The site was reached and answered S_FALSE; the run then ended by its error path and released everything.
void expectFailedCleanly(const TracedRun& r, const MissingObject& site)
{
    bool answered = false;
    for (const QJsonObject& call : callsNamed(r.trace, site.call))
        answered = answered || call.value("result") == QJsonValue(1);
    EXPECT_TRUE(answered) << callNames(r.trace).join(' ').toStdString();
    EXPECT_EQ(r.run.exit.signal, 0);
    EXPECT_EQ(r.run.exitCode(), 1);
    EXPECT_EQ(unreleasedObjects(r.trace), QStringList());
}

} // namespace

TEST(SessionMissingObjects, EachSiteFailsItsStepWithEPointerInEveryMode)
{
    TestDir dir;
    const QString clip = makeClip(dir, {"--size", "64x36", "--frames", "48", "--fps", "24"});
    const QString curve = packedSettings({{"contrast", 20}});
    for (const MissingObject& site : kSites) {
        SCOPED_TRACE(site.label);
        const QString message = QString(site.label) + " (0x80000005)";
        const ChildEnv env = successWithoutObject(site);

        // A trim opens under the camera's own look, which asks for no tone curve.
        if (!site.customCurve) {
            const QString destination = dir.path(QStringLiteral("trim-%1.braw").arg(site.label));
            const TracedRun trim = runTraced(dir, {"--trim", clip, destination, "1"}, env);
            EXPECT_EQ(trim.run.out, errorLine(message));
            EXPECT_FALSE(QFileInfo::exists(destination));
            expectFailedCleanly(trim, site);
        }
        if (site.trimOnly)
            continue;

        for (const QStringList& arguments : {QStringList{"--probe", clip, curve}, QStringList{clip, curve}}) {
            const TracedRun r = runTraced(dir, arguments, env);
            EXPECT_EQ(r.run.out, errorLine(message)) << arguments.first().toStdString();
            EXPECT_TRUE(r.run.err.isEmpty()) << r.run.err.constData();
            expectFailedCleanly(r, site);
        }
        const TracedRun encoder = runTraced(dir, {"--ffmpeg", curve, "-i", clip, dir.path("out.mov")}, env);
        EXPECT_EQ(encoder.run.err, (message + "\n").toUtf8());
        EXPECT_TRUE(encoder.run.out.isEmpty()) << encoder.run.out.constData();
        expectFailedCleanly(encoder, site);
    }
}
