#pragma once
#include <algorithm>
#include <deque>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/owner.hpp"

namespace engine {

// A list of listeners of one kind, each known by its owner and a name, called in
// registration order. Adding a listener that is already registered and removing one that
// is not are both harmless. A listener removed while the list is being dispatched is not
// called afterwards; one added during dispatch is first called on the next dispatch.
template <typename... Args>
class ListenerList {
public:
    using Fn = std::function<void(Args...)>;

    // Registers `fn` under (owner, name) unless that pair is already registered.
    void add(Owner owner, std::string_view name, Fn fn) {
        if (find(owner, name) != entries_.end()) return;
        entries_.push_back(Entry{nextId_++, owner, std::string(name), std::move(fn), false});
    }

    // Unregisters (owner, name); harmless when it is not registered.
    void remove(Owner owner, std::string_view name) {
        auto it = find(owner, name);
        if (it == entries_.end()) return;
        it->removed = true;
        if (dispatchDepth_ == 0) compact();
    }

    // Unregisters everything `owner` registered.
    void removeAll(Owner owner) {
        for (auto& e : entries_)
            if (e.owner == owner) e.removed = true;
        if (dispatchDepth_ == 0) compact();
    }

    // Calls every listener registered before the call, in registration order.
    void dispatch(Args... args) {
        const std::uint64_t lastId = nextId_;
        ++dispatchDepth_;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].removed || entries_[i].id >= lastId) continue;
            // A deque keeps this reference valid while the listener adds others.
            entries_[i].fn(args...);
        }
        --dispatchDepth_;
        if (dispatchDepth_ == 0) compact();
    }

private:
    struct Entry {
        std::uint64_t id;
        Owner owner;
        std::string name;
        Fn fn;
        bool removed;
    };

    typename std::deque<Entry>::iterator find(Owner owner, std::string_view name) {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return !e.removed && e.owner == owner && e.name == name;
        });
    }
    void compact() {
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    }

    std::deque<Entry> entries_;
    std::uint64_t nextId_ = 1;
    int dispatchDepth_ = 0;
};

}  // namespace engine
