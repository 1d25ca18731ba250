// The encoder bridge's plan: the analysis of the command line around opening the clip and its first frame.
#include "encoder/encoderplan.h"

#include "encoder/commandanalysis.h"
#include "session/session.h"

EncoderPlan planEncoder(const QStringList& arguments, Session& session)
{
    const CommandInput input = findInput(arguments);
    session.open(input.clipPath, input.settings);
    const CommandAnalysis analysis =
        analyseCommand(input, int64_t(session.frameCount), session.frameRate, int(session.width), int(session.height));

    EncoderPlan plan;
    plan.clipPath = input.clipPath;
    plan.startSeconds = analysis.startSeconds;
    plan.pipeRate = analysis.pipeRate;
    plan.firstFrame = analysis.firstFrame;
    plan.frameLimit = analysis.frameLimit;
    plan.passFrames = analysis.passFrames;
    plan.maxSide = analysis.maxSide;
    // Decoded before ffmpeg starts, so that a clip that cannot be decoded starts nothing; it is also the
    // stream's first frame, which is therefore decoded once only.
    plan.firstImage = session.frame(plan.firstFrame, plan.maxSide);
    plan.encoderArgs = pipeArguments(analysis, input.clipPath, plan.firstImage.width(), plan.firstImage.height());
    return plan;
}
