#pragma once
// Static event channels: multicast callbacks that are safe to raise with no listener.
// Handlers added while raising run from the next raise on; removed ones stop at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pileup {

using EventToken = uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventToken Subscribe(Handler h) {
        EventToken t = ++next_;
        handlers_.push_back({t, std::make_shared<Handler>(std::move(h))});
        return t;
    }
    void Unsubscribe(EventToken t) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->token == t) {
                *it->fn = nullptr;  // a raise in progress skips it
                handlers_.erase(it);
                return;
            }
    }
    void Raise(Args... args) {
        auto snapshot = handlers_;
        for (auto& e : snapshot)
            if (*e.fn) (*e.fn)(args...);
    }
    void operator()(Args... args) { Raise(std::forward<Args>(args)...); }
    size_t listenerCount() const { return handlers_.size(); }
    void Clear() {
        for (auto& e : handlers_) *e.fn = nullptr;
        handlers_.clear();
    }

private:
    struct Entry {
        EventToken token;
        std::shared_ptr<Handler> fn;
    };
    std::vector<Entry> handlers_;
    EventToken next_ = 0;
};

// Subscribes for the lifetime of the object (typically from OnEnable to OnDisable).
class Subscription {
public:
    Subscription() = default;
    template <class... Args>
    Subscription(Event<Args...>& ev, typename Event<Args...>::Handler h) {
        EventToken t = ev.Subscribe(std::move(h));
        undo_ = [&ev, t] { ev.Unsubscribe(t); };
    }
    Subscription(Subscription&& o) noexcept : undo_(std::exchange(o.undo_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            undo_ = std::exchange(o.undo_, nullptr);
        }
        return *this;
    }
    ~Subscription() { Reset(); }
    void Reset() {
        if (undo_) undo_();
        undo_ = nullptr;
    }
    bool active() const { return static_cast<bool>(undo_); }

private:
    std::function<void()> undo_;
};

}  // namespace pileup
