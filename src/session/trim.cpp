// Clip trimming: not built yet.
#include "session.h"

#include <stdexcept>

void Session::trim(const QString&, double)
{
    throw std::runtime_error("BRAW trimming is not available in this build");
}
void Session::TrimComplete(IBlackmagicRawJob*, HRESULT result)
{
    status = result;
}
