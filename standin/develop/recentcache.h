// A few recently used values by key, shared between threads, for tables that frames of one look share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace standin
{

template <typename Key, typename Value, size_t kKept> class RecentCache
{
public:
    // The value for key, made by make() when it is not kept (outside the lock: two callers may both make it,
    // and the values are equal).
    template <typename Make> std::shared_ptr<const Value> get(const Key& key, Make make)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].first == key) {
                    std::rotate(entries.begin(), entries.begin() + i, entries.begin() + i + 1);
                    return entries.front().second;
                }
        }
        std::shared_ptr<const Value> value = make();
        std::lock_guard<std::mutex> guard(lock);
        entries.insert(entries.begin(), {key, value});
        if (entries.size() > kKept)
            entries.pop_back();
        return value;
    }

private:
    std::mutex lock;
    std::vector<std::pair<Key, std::shared_ptr<const Value>>> entries; // most recently used first
};

} // namespace standin
