// Test access to the built SDK library: loading it, one test's trace and faults, clips, and the trace read back.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace sdktest
{

// Owns one reference; filled through out().
template <typename T> class Ref
{
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }
    T** out()
    {
        reset();
        return &object;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    void reset()
    {
        if (object)
            object->Release();
        object = nullptr;
    }

private:
    T* object = nullptr;
};

// The library's entry points; loaded once per test process, never unloaded.
struct Library {
    CreateBlackmagicRawFactoryInstanceFunc create = nullptr;
    VariantInitFunc init = nullptr;
    VariantClearFunc clear = nullptr;
};
const Library& library();

// A Variant made and cleared by the library.
class LibVariant
{
public:
    LibVariant() { library().init(&value); }
    LibVariant(const LibVariant&) = delete;
    LibVariant& operator=(const LibVariant&) = delete;
    ~LibVariant() { library().clear(&value); }
    Variant* operator&() { return &value; }
    Variant* operator->() { return &value; }
    const Variant& operator*() const { return value; }

private:
    Variant value{};
};

// A CoreFoundation string owned by the test.
class CfString
{
public:
    explicit CfString(const QString& text);
    CfString(const CfString&) = delete;
    CfString& operator=(const CfString&) = delete;
    ~CfString();
    CFStringRef get() const { return string; }

private:
    CFStringRef string = nullptr;
};

QString text(CFStringRef string);

// The device iterator of the 'cuda' pipeline (interop 'none'), checking the call's result.
Ref<IBlackmagicRawPipelineDeviceIterator> cudaDevices(IBlackmagicRawFactory* factory, HRESULT expected = S_OK);

// What a test clip holds beyond a small default description.
struct ClipRecipe {
    QJsonObject changes; // members replacing those of the default description
    bool audio = false;
    uint32_t gyroCount = 0; // with gyroSize: motion data
    uint32_t gyroSize = 0;
    double gyroRate = 200;
};

// Each test gets its own trace file and faults; a factory made through factory() reads them.
class SdkTest : public ::testing::Test
{
protected:
    void TearDown() override;

    // A new factory under these faults (JSON) and, when cuda is given, BRAW_STANDIN_CUDA set to it.
    Ref<IBlackmagicRawFactory> factory(const QByteArray& faults = {}, std::optional<QByteArray> cuda = std::nullopt);
    // A codec of a new factory.
    Ref<IBlackmagicRaw> codec(const QByteArray& faults = {});
    // Writes a 32x16 clip of 3 frames (with the recipe's changes) into the test's directory.
    QString makeClip(const QString& name, const ClipRecipe& recipe = {});
    Ref<IBlackmagicRawClip> open(IBlackmagicRaw* codec, const QString& path);

    std::vector<QJsonObject> trace() const;
    std::vector<QJsonObject> calls(const QString& call) const;
    // Every object the trace shows created was also destroyed, once.
    void expectAllReleased() const;

    QTemporaryDir dir;
};

} // namespace sdktest
