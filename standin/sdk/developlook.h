// The look a decode develops with, gathered from the clip and frame processing attributes of the job.
#pragma once

#include "develop/develop.h"

#include <QJsonObject>

namespace standin
{

class ClipAttributes;
class FrameAttributes;

// The clip attributes' gamma, gamut, highlight recovery and tone curve (its defaults for the custom curve's
// base gamma as the neutral values), and the frame attributes' kelvin, tint, exposure and ISO, with the
// description's "iso" as the recorded ISO.
Look developLook(const QJsonObject& description, const ClipAttributes& clip, const FrameAttributes& frame);

// The description's "blackLevel" and "whiteLevel".
SensorLevels sensorLevels(const QJsonObject& description);

} // namespace standin
