// The library's exported entry points: the factory, the Variant functions and the list of faultable calls.
#include "BlackmagicRawAPI.h"
#include "sdk/factory.h"
#include "sdk/faultablecalls.h"
#include "sdk/faults.h"
#include "sdk/trace.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Each factory reads the trace and fault settings of the environment it is made in.
STANDIN_EXPORT IBlackmagicRawFactory* CreateBlackmagicRawFactoryInstance()
{
    standin::reloadTrace();
    standin::reloadFaults();
    return new standin::Factory;
}

STANDIN_EXPORT HRESULT VariantInit(Variant* variant)
{
    if (!variant)
        return E_POINTER;
    variant->vt = blackmagicRawVariantTypeEmpty;
    variant->bits = 0;
    return S_OK;
}

// Releases a held string; any other value holds nothing to release.
STANDIN_EXPORT HRESULT VariantClear(Variant* variant)
{
    if (!variant)
        return E_POINTER;
    if (variant->vt == blackmagicRawVariantTypeString && variant->bstrVal)
        CFRelease(variant->bstrVal);
    variant->vt = blackmagicRawVariantTypeEmpty;
    variant->bits = 0;
    return S_OK;
}

// Not part of the SDK: the calls BRAW_STANDIN_FAULTS can make fail, as a JSON array (see faultablecalls.h), so
// that a test can try each one without knowing the list.
STANDIN_EXPORT const char* StandinFaultableCalls()
{
    static const QByteArray json = standin::faultableCallsJson();
    return json.constData();
}
