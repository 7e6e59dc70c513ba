/*
 * Keeps idle objects on a stack, so Get() hands out the one returned last and creates a new one
 * only when none is idle. Objects in use are not stored, just counted: countAll_ covers idle and
 * handed-out ones, and the active count is the difference. Destroying the pool runs no callback,
 * so call Clear() first where idle objects need onDestroy_.
 */
#pragma once
// A generic pool: create, take, return and destroy callbacks; returning an object twice is
// reported as an error and ignored; past the largest idle count returned objects are destroyed.
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/Log.h"

namespace pileup {

template <class T>
class ObjectPool {
public:
    ObjectPool(std::function<T()> createFunc, std::function<void(T)> actionOnGet = nullptr,
               std::function<void(T)> actionOnRelease = nullptr, std::function<void(T)> actionOnDestroy = nullptr,
               bool collectionCheck = true, int defaultCapacity = 10, int maxSize = 10000)
        : create_(std::move(createFunc)),
          onGet_(std::move(actionOnGet)),
          onRelease_(std::move(actionOnRelease)),
          onDestroy_(std::move(actionOnDestroy)),
          collectionCheck_(collectionCheck),
          maxSize_(maxSize > 0 ? maxSize : 1) {
        // Reserves room only; no object is created ahead of the first Get().
        idle_.reserve(static_cast<size_t>(std::max(defaultCapacity, 0)));
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T Get() {
        T item;
        if (idle_.empty()) {
            item = create_();
            ++countAll_;
        } else {
            item = idle_.back();
            idle_.pop_back();
        }
        if (onGet_) onGet_(item);
        return item;
    }

    // False when the object was refused (already in the pool).
    bool Release(T item) {
        // A linear search of the idle objects by ==, so its cost grows with their number.
        if (collectionCheck_ && std::find(idle_.begin(), idle_.end(), item) != idle_.end()) {
            Log::Error("Trying to release an object that has already been released to the pool.");
            return false;
        }
        // Runs before the size test, so an object about to be destroyed gets this callback too.
        if (onRelease_) onRelease_(item);
        if (static_cast<int>(idle_.size()) < maxSize_) {
            idle_.push_back(item);
        } else {
            --countAll_;
            if (onDestroy_) onDestroy_(item);
        }
        return true;
    }

    void Clear() {
        if (onDestroy_)
            for (auto& i : idle_) onDestroy_(i);
        // Handed-out objects stay counted: 5 in all with 3 idle leaves 2. The subtraction needs
        // the idle size, so it precedes clear().
        countAll_ -= static_cast<int>(idle_.size());
        idle_.clear();
    }

    int CountAll() const { return countAll_; }
    int CountInactive() const { return static_cast<int>(idle_.size()); }
    int CountActive() const { return countAll_ - CountInactive(); }

private:
    std::function<T()> create_;
    std::function<void(T)> onGet_, onRelease_, onDestroy_;
    bool collectionCheck_;
    int maxSize_;
    int countAll_ = 0;
    std::vector<T> idle_;
};

}  // namespace pileup
