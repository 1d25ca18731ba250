// The clip processing attributes: one clip-level look (gamma, gamut, LUT, recovery, custom tone curve).
#pragma once

#include "sdk/attributetable.h"
#include "sdk/comobject.h"

#include <QJsonObject>

#include <mutex>

namespace standin
{

// The attributes a clip was recorded with, from its description (see the table in standin/README.md).
AttributeTable recordedClipAttributes(const QJsonObject& description);

class ClipAttributes final : public ComObject<IBlackmagicRawClipProcessingAttributes>
{
public:
    explicit ClipAttributes(AttributeTable table);

    HRESULT GetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, Variant* value) override;
    HRESULT SetClipAttribute(BlackmagicRawClipProcessingAttribute attribute, Variant* value) override;
    HRESULT GetClipAttributeRange(BlackmagicRawClipProcessingAttribute attribute, Variant* valueMin, Variant* valueMax,
                                  bool* isReadOnly) override;
    HRESULT GetClipAttributeList(BlackmagicRawClipProcessingAttribute attribute, Variant* array,
                                 uint32_t* arrayElementCount, bool* isReadOnly) override;

    // The current value of one attribute (a string or a number; undefined for an unknown id), safe to call
    // from a decode job while the program writes others.
    QJsonValue value(uint32_t id) const;
    // The gamma a custom tone curve is built on: the last gamma other than "Blackmagic Design Custom" this set
    // held (empty when it never held one).
    QString customBase() const;

    // The implementation behind an interface pointer, or null when it is not one of these.
    static ClipAttributes* from(IBlackmagicRawClipProcessingAttributes* attributes);

private:
    ~ClipAttributes() override = default;
    void rememberGamma(); // with the lock held

    mutable std::mutex lock;
    AttributeTable table;
    QString lastOtherGamma;
};

} // namespace standin
