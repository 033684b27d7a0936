// A listener list for UI elements and engine notices. Listeners run in the order they were added;
// adding or removing during a dispatch takes effect from the next dispatch.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace ludo {

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    // Returns a token for remove().
    int add(Listener listener) {
        int token = nextToken_++;
        listeners_.emplace_back(token, std::move(listener));
        return token;
    }
    void remove(int token) {
        std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
    }
    void removeAll() { listeners_.clear(); }
    bool empty() const { return listeners_.empty(); }
    std::size_t size() const { return listeners_.size(); }

    void invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& [token, listener] : snapshot) listener(args...);
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextToken_ = 1;
};

}  // namespace ludo
