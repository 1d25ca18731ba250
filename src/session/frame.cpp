// Frame decoding: not built yet.
#include "session.h"

#include <stdexcept>

QImage Session::frame(int64_t, int32_t)
{
    throw std::runtime_error("BRAW frame decoding is not available in this build");
}
void Session::ReadComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawFrame*)
{
    if (result < 0)
        status = result;
}
void Session::DecodeComplete(IBlackmagicRawJob*, HRESULT result)
{
    if (result < 0)
        status = result;
}
void Session::ProcessComplete(IBlackmagicRawJob*, HRESULT result, IBlackmagicRawProcessedImage*)
{
    if (result < 0)
        status = result;
}
