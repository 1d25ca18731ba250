// The run-time loader of the SDK library and the program's entry to its Variant functions.
#pragma once

#include "BlackmagicRawAPI.h"

// A new factory (one reference) from BlackmagicRawAPI.framework/BlackmagicRawAPI in loadPath, or null when the
// directory, the file or one of its entry points is missing. A loaded library stays loaded for the process.
IBlackmagicRawFactory* CreateBlackmagicRawFactoryInstanceFromPath(CFStringRef loadPath);

// Forward to the loaded SDK; E_FAIL while no SDK is loaded.
HRESULT VariantInit(Variant* variant);
HRESULT VariantClear(Variant* variant);
