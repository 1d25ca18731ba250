// The gyroscope mode's reply: the clip description with the whole gyroscope object, streamed.
#pragma once

#include "session/motionsamples.h"

#include <QJsonObject>

// Writes to fd the line that replying the description with "gyro" set to the gyroscope object and its
// "samples" array would write, byte for byte, "\n" included. The samples' text is made in chunks as it is
// written rather than as one document, so the output costs a few MiB beyond the samples' own floats; up to
// workers threads format it ahead of the writes (see SamplesText). Throws OutputLost when fd takes no more.
void writeGyroReply(int fd, const QJsonObject& description, const QJsonObject& gyro, const MotionSamples& samples,
                    unsigned workers);
// The gyroscope mode's reply on standard output: without samples the ordinary reply line, with them the
// streamed one, after whatever the standard stream holds.
void replyGyro(QJsonObject description, const GyroReading& gyro);
