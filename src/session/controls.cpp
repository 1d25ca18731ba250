// Frame RAW controls: not built yet.
#include "session.h"

#include <stdexcept>

void Session::processAttributes(IBlackmagicRawFrameProcessingAttributes*) {}
QJsonObject Session::frameSpec(IBlackmagicRawFrameProcessingAttributes*, uint32_t)
{
    return {};
}
void Session::frameNumber(IBlackmagicRawFrameProcessingAttributes*, uint32_t, double)
{
    throw std::runtime_error("RAW frame controls are not available in this build");
}
