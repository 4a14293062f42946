#pragma once
// The open handles of one direction and what each stands for: a few at
// most, in a flat list that keeps its room when a handle closes, so opening
// and closing a device for every capture block allocates nothing once the
// list has grown. A pointer from find is good until the next add or erase.
// One thread at a time.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

template <typename Value>
class HandleTable {
public:
    using Entry = std::pair<std::uintptr_t, Value>;

    void add(std::uintptr_t handle, Value value) { entries.emplace_back(handle, std::move(value)); }

    Value* find(std::uintptr_t handle)
    {
        const auto it = position(handle);
        return it == entries.end() ? nullptr : &it->second;
    }

    void erase(std::uintptr_t handle)
    {
        if (const auto it = position(handle); it != entries.end())
            entries.erase(it);
    }

    void clear() { entries.clear(); }

    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

private:
    typename std::vector<Entry>::iterator position(std::uintptr_t handle)
    {
        return std::find_if(entries.begin(), entries.end(), [handle](const Entry& e) { return e.first == handle; });
    }

    std::vector<Entry> entries;
};
