// Walking a metadata iterator into JSON: skipped entries, repeated keys, the end of the walk, key release.
#include "session/conversions.h"
#include "session/metadata.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

struct Entry {
    const char16_t* key;
    int32_t value;
    HRESULT keyResult = S_OK;
    HRESULT dataResult = S_OK;
};

// An iterator over fixed entries whose Next answers endResult after the last one; keys are retained copies.
class FakeIterator final : public IBlackmagicRawMetadataIterator
{
public:
    FakeIterator(std::vector<Entry> entries, HRESULT endResult) : entries(std::move(entries)), endResult(endResult)
    {
        for (const Entry& entry : this->entries)
            keys.emplace_back(QString::fromUtf16(entry.key));
    }
    HRESULT QueryInterface(REFIID, LPVOID*) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Next() override
    {
        ++nextCalls;
        return ++current < entries.size() ? S_OK : endResult;
    }
    HRESULT GetKey(CFStringRef* key) override
    {
        if (entries[current].keyResult < 0)
            return entries[current].keyResult;
        *key = CFStringRef(CFRetain(keys[current].get()));
        return S_OK;
    }
    HRESULT GetData(Variant* data) override
    {
        if (entries[current].dataResult < 0)
            return entries[current].dataResult;
        data->vt = blackmagicRawVariantTypeS32;
        data->intVal = entries[current].value;
        return S_OK;
    }

    std::vector<Entry> entries;
    std::vector<Str> keys;
    HRESULT endResult;
    size_t current = 0;
    int nextCalls = 0;
};

} // namespace

TEST(MetadataObject, KeepsEntriesWhoseKeyAndValueBothRead)
{
    FakeIterator iterator(
        {{u"iso", 800}, {u"reel", 1, E_FAIL}, {u"take", 2, S_OK, E_FAIL}, {u"iso", 1600}, {u"", 3}, {u"scene", 4}},
        S_FALSE);
    const QJsonObject entries = metadataObject(&iterator);
    EXPECT_EQ(entries, (QJsonObject{{"iso", 1600}, {"", 3}, {"scene", 4}}));
    EXPECT_EQ(iterator.nextCalls, 6);
    for (const Str& key : iterator.keys)
        EXPECT_EQ(CFGetRetainCount(key.get()), 1);
}

TEST(MetadataObject, AnyAnswerOtherThanOkEndsTheWalk)
{
    for (HRESULT end : {S_FALSE, E_FAIL, HRESULT(2)}) {
        FakeIterator iterator({{u"a", 1}, {u"b", 2}}, end);
        EXPECT_EQ(metadataObject(&iterator), (QJsonObject{{"a", 1}, {"b", 2}}));
        EXPECT_EQ(iterator.nextCalls, 2);
    }
    // The first entry is read before the first Next, even when it is the only one.
    FakeIterator single({{u"only", 9}}, S_FALSE);
    EXPECT_EQ(metadataObject(&single), (QJsonObject{{"only", 9}}));
}
