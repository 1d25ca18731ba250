// The run-time loader of the SDK library and the program's entry to its Variant functions.
#include "session/loader.h"

#include "session/conversions.h"

#include <QFile>

#include <atomic>
#include <dlfcn.h>

namespace
{

// The SDK library bound at run time; loading happens on the main thread only. A library that handed out a factory is
// never closed: its objects, and the code behind them, may live until the process ends.
class SdkLibrary
{
public:
    IBlackmagicRawFactory* createFactory(const QString& directory)
    {
        const QByteArray path =
            QFile::encodeName(directory + QStringLiteral("/BlackmagicRawAPI.framework/BlackmagicRawAPI"));
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        const auto create = bind<CreateBlackmagicRawFactoryInstanceFunc>(handle, "CreateBlackmagicRawFactoryInstance");
        const auto init = bind<VariantInitFunc>(handle, "VariantInit");
        const auto clear = bind<VariantClearFunc>(handle, "VariantClear");
        IBlackmagicRawFactory* factory = create && init && clear ? create() : nullptr;
        if (!factory) {
            dlclose(handle);
            return nullptr;
        }
        // The first library that gave a factory keeps serving the Variant functions.
        if (!variantInit.load()) {
            variantClear.store(clear);
            variantInit.store(init);
        }
        return factory;
    }

    HRESULT init(Variant* variant) const
    {
        const VariantInitFunc function = variantInit.load();
        return function ? function(variant) : E_FAIL;
    }

    HRESULT clear(Variant* variant) const
    {
        const VariantClearFunc function = variantClear.load();
        return function ? function(variant) : E_FAIL;
    }

private:
    template <typename Function> static Function bind(void* handle, const char* name)
    {
        return reinterpret_cast<Function>(dlsym(handle, name));
    }

    // Read on the SDK's worker threads too (Variants in callbacks), hence atomic.
    std::atomic<VariantInitFunc> variantInit{nullptr};
    std::atomic<VariantClearFunc> variantClear{nullptr};
};

SdkLibrary& library()
{
    static SdkLibrary instance;
    return instance;
}

} // namespace

IBlackmagicRawFactory* CreateBlackmagicRawFactoryInstanceFromPath(CFStringRef loadPath)
{
    if (!loadPath)
        return nullptr;
    return library().createFactory(text(loadPath));
}

HRESULT VariantInit(Variant* variant)
{
    return library().init(variant);
}

HRESULT VariantClear(Variant* variant)
{
    return library().clear(variant);
}
