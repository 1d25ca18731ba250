// The encoder bridge: not built yet.
#include "encoder.h"

#include <stdexcept>

EncoderPlan planEncoder(const QStringList&, Session&)
{
    throw std::runtime_error("BRAW encoder is not available in this build");
}
int runEncoder(Session&, EncoderPlan&)
{
    throw std::runtime_error("BRAW encoder is not available in this build");
}
