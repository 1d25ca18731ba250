// The frame processing attributes: white balance, tint, exposure and ISO of one frame.
#pragma once

#include "sdk/attributetable.h"
#include "sdk/comobject.h"

#include <QJsonObject>

#include <mutex>

namespace standin
{

// The attributes a frame was recorded with, from the clip's description: 'wbkv' U32 kelvin 2000..50000,
// 'wbtn' S16 tint -50..50, 'expo' Float32 stops -5..5, 'fiso' U32 with the list "isoChoices" (the recorded
// ISO among them) and the list's lowest and highest as its range. The description's "attributes" may
// override any of them.
AttributeTable recordedFrameAttributes(const QJsonObject& description);

class FrameAttributes final : public ComObject<IBlackmagicRawFrameProcessingAttributes>
{
public:
    explicit FrameAttributes(AttributeTable table);

    HRESULT GetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, Variant* value) override;
    HRESULT SetFrameAttribute(BlackmagicRawFrameProcessingAttribute attribute, Variant* value) override;
    HRESULT GetFrameAttributeRange(BlackmagicRawFrameProcessingAttribute attribute, Variant* valueMin,
                                   Variant* valueMax, bool* isReadOnly) override;
    HRESULT GetFrameAttributeList(BlackmagicRawFrameProcessingAttribute attribute, Variant* array,
                                  uint32_t* arrayElementCount, bool* isReadOnly) override;

    // A copy with the same values (one reference).
    ComPtr<FrameAttributes> copy() const;
    // The current number of one attribute (fallback when it holds none).
    double number(uint32_t id, double fallback) const;
    // The implementation behind an interface pointer, or null when it is not one of these.
    static FrameAttributes* from(IBlackmagicRawFrameProcessingAttributes* attributes);

private:
    ~FrameAttributes() override = default;

    mutable std::mutex lock;
    AttributeTable table;
};

} // namespace standin
