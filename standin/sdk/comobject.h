// The COM base of every stand-in object: reference count, QueryInterface over its interfaces, traced lifetime.
#pragma once

#include "sdk/interfaces.h"
#include "sdk/trace.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace standin
{

// A number unique to each object within the process, as the trace names objects.
uint64_t nextObjectId();

// Implements IUnknown for an object that offers the interfaces Interfaces... (the first one also answers for
// IUnknown). The object starts with one reference, which its creator hands on, and deletes itself when the
// last reference goes. AddRef and Release are not traced; "Short.created" and "Short.destroyed" are.
template <typename... Interfaces> class ComObject : public Interfaces...
{
public:
    explicit ComObject(const char* shortName) : shortName(shortName), objectId(nextObjectId())
    {
        traceLifetime(shortName, objectId, true);
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { traceLifetime(shortName, objectId, false); }

    HRESULT QueryInterface(REFIID iid, LPVOID* ppv) override
    {
        CallTrace call(shortName, objectId, "QueryInterface");
        call.iid(iid);
        if (auto code = call.fault())
            return call.done(*code);
        if (!ppv)
            return call.done(E_POINTER);
        *ppv = findInterface(iid);
        if (!*ppv)
            return call.done(E_NOINTERFACE);
        AddRef();
        return call.done(S_OK);
    }
    ULONG AddRef() override { return references.fetch_add(1) + 1; }
    ULONG Release() override
    {
        const ULONG left = references.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    uint64_t id() const { return objectId; }
    const char* name() const { return shortName; }

protected:
    // The interface pointer for iid, or null. An object whose interfaces depend on its content (a clip with or
    // without sound) overrides this and asks the base for the rest.
    virtual void* findInterface(REFIID iid)
    {
        if (sameUuid(iid, IUnknownUUID))
            return static_cast<First*>(this);
        void* found = nullptr;
        const auto consider = [&](auto* asInterface, const CFUUIDBytes& offered) {
            if (!found && sameUuid(iid, offered))
                found = asInterface;
        };
        (consider(static_cast<Interfaces*>(this), InterfaceId<Interfaces>::value), ...);
        return found;
    }

private:
    template <typename F, typename...> struct FirstOf {
        using type = F;
    };
    using First = typename FirstOf<Interfaces...>::type;

    const char* shortName;
    const uint64_t objectId;
    std::atomic<ULONG> references{1};
};

// An owning pointer to a COM object for the stand-in's own use (the program has its SdkRef).
template <typename T> class ComPtr
{
public:
    ComPtr() = default;
    // Takes over one reference.
    static ComPtr adopt(T* object)
    {
        ComPtr p;
        p.object = object;
        return p;
    }
    // Adds a reference of its own.
    static ComPtr retain(T* object)
    {
        if (object)
            object->AddRef();
        return adopt(object);
    }
    ComPtr(const ComPtr& other) : object(other.object)
    {
        if (object)
            object->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~ComPtr()
    {
        if (object)
            object->Release();
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // Hands the reference to the caller (an out-parameter).
    T* release() { return std::exchange(object, nullptr); }

private:
    T* object = nullptr;
};

} // namespace standin
