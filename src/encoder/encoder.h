// The encoder process: runs the ffmpeg beside the program and streams the decoded frames into it.
#pragma once

#include "encoder/encoderplan.h"

// Returns the run's exit status (ffmpeg's exit code, 1 after a crash) or throws a runtime error.
int runEncoder(Session& session, EncoderPlan& plan);
