// Move-only owners of one SDK reference and of one Variant, each released exactly once.
#pragma once

#include "session/conversions.h"
#include "session/loader.h"

#include <utility>

template <typename T> class SdkRef
{
public:
    SdkRef() = default;
    explicit SdkRef(T* adopted) : object(adopted) {}
    SdkRef(const SdkRef&) = delete;
    SdkRef& operator=(const SdkRef&) = delete;
    SdkRef(SdkRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    SdkRef& operator=(SdkRef&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.object, nullptr));
        return *this;
    }
    ~SdkRef() { reset(); }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // For create, clone and query calls: releases what was held and hands out the slot to fill.
    T** out()
    {
        reset();
        return &object;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }

    void reset(T* adopted = nullptr)
    {
        if (object)
            object->Release();
        object = adopted;
    }

private:
    T* object = nullptr;
};

// The check of every call that hands out an object through ref.out() or ref.outVoid(): a failure code fails
// with label as require does, and so does a success that handed out nothing, with E_POINTER, since the next
// step would use the object.
template <typename T> void requireObject(HRESULT result, const SdkRef<T>& ref, const char* label)
{
    require(result >= 0 && !ref ? E_POINTER : result, label);
}

// A Variant prepared with VariantInit and cleared with VariantClear when it goes.
class VariantGuard
{
public:
    VariantGuard() { VariantInit(&value); }
    VariantGuard(const VariantGuard&) = delete;
    VariantGuard& operator=(const VariantGuard&) = delete;
    ~VariantGuard() { VariantClear(&value); }

    Variant* operator&() { return &value; }
    Variant& operator*() { return value; }
    const Variant& operator*() const { return value; }
    Variant* operator->() { return &value; }

private:
    Variant value{};
};
