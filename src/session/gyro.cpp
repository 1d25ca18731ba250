// Gyroscope samples: not built yet.
#include "session.h"

#include <stdexcept>

QJsonObject Session::gyro(bool)
{
    throw std::runtime_error("BRAW gyroscope reading is not available in this build");
}
