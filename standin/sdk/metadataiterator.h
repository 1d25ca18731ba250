// A metadata iterator over a JSON object's members (the clip's metadata, a frame's metadata).
#pragma once

#include "sdk/comobject.h"

#include <QJsonObject>
#include <QStringList>

#include <atomic>

namespace standin
{

// Walks the members in key order. The first entry is current from the start; Next moves on and answers S_OK
// while there is a current entry, S_FALSE at the end. GetKey and GetData answer E_FAIL past the end.
// Values are given as setJson() makes them.
class MetadataIterator final : public ComObject<IBlackmagicRawMetadataIterator>
{
public:
    explicit MetadataIterator(QJsonObject entries);

    HRESULT Next() override;
    HRESULT GetKey(CFStringRef* key) override;
    HRESULT GetData(Variant* data) override;

private:
    const QJsonObject entries;
    const QStringList keys;
    std::atomic<qsizetype> position{0};
};

} // namespace standin
