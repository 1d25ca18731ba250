// Metadata entries of an SDK metadata iterator (a clip's or a frame's) as one JSON object.
#include "session/metadata.h"

#include "session/conversions.h"
#include "session/sdkref.h"

QJsonObject metadataObject(IBlackmagicRawMetadataIterator* iterator)
{
    QJsonObject entries;
    do {
        VariantGuard value;
        Str key;
        if (iterator->GetKey(key.out()) >= 0 && iterator->GetData(&value) >= 0)
            entries.insert(text(key.get()), jsonValue(*value));
    } while (iterator->Next() == S_OK);
    return entries;
}
