// Metadata entries of an SDK metadata iterator (a clip's or a frame's) as one JSON object.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonObject>

// Walks from the current entry on: each entry whose key and value both read becomes a member (a later key
// overwrites an earlier one); the walk ends at the first Next that does not return S_OK. Never throws.
QJsonObject metadataObject(IBlackmagicRawMetadataIterator* iterator);
