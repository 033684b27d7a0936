// The one listener primitive: a ListenerList of targets and the connections that end them.
// Signal (UI elements, engine notices), MyEvent (the app's event bus), the room client's
// registrations and the board event subscription are all built on it.
//
// Order: targets run in the order they were connected.
// Changes during a dispatch: a target connected meanwhile is first called at the next dispatch;
// a target disconnected meanwhile is not called again, not even later in the same dispatch. A
// target that disconnects itself while it runs is kept alive until it returns.
// Lifetimes: a Connection is a plain handle (copies name the same registration; dropping one ends
// nothing). A ScopedConnection owns its registration and ends it when destroyed or reset. Either
// may outlive its list; ending it then does nothing. A component ends the connections it keeps
// (Component::keepConnection) when it is destroyed.
// Thread: a list and its connections are used on one thread (the engine's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ludo {

namespace detail {

class ListenerCore {
public:
    virtual ~ListenerCore() = default;
    virtual void disconnect(std::uint64_t id) = 0;
    virtual bool connected(std::uint64_t id) const = 0;
};

}  // namespace detail

class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::ListenerCore> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}

    // Ends the registration; nothing when it already ended or its list is gone.
    void disconnect() {
        if (auto list = list_.lock()) list->disconnect(id_);
        list_.reset();
        id_ = 0;
    }
    bool connected() const {
        auto list = list_.lock();
        return list && list->connected(id_);
    }

private:
    std::weak_ptr<detail::ListenerCore> list_;
    std::uint64_t id_ = 0;
};

// Owns one registration: ends it when destroyed, reset or assigned over. Move-only.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection) : connection_(std::move(connection)) {}  // NOLINT: implicit on purpose
    ~ScopedConnection() { reset(); }
    ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::exchange(other.connection_, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    void reset() { std::exchange(connection_, {}).disconnect(); }
    // Gives the registration up without ending it.
    Connection release() { return std::exchange(connection_, {}); }
    bool connected() const { return connection_.connected(); }
    explicit operator bool() const { return connected(); }

private:
    Connection connection_;
};

// An ordered list of targets of type T (a callable, or a struct of callables).
// A dispatch walks the list in place: entries ended meanwhile are only marked, and the list is
// compacted when the outermost dispatch returns, so a dispatch copies nothing.
template <class T>
class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;
    // A dispatch under way when the list goes calls nothing more.
    ~ListenerList() { core_->clear(); }

    Connection connect(T target) {
        auto entry = std::make_shared<Entry>(Entry{core_->nextId++, std::move(target), true});
        core_->entries.push_back(std::move(entry));
        return Connection(core_, core_->entries.back()->id);
    }

    // Ends the last registration whose target matches; false when none does.
    template <class Pred>
    bool disconnectLast(Pred&& matches) {
        auto& entries = core_->entries;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if ((*it)->live && matches(std::as_const((*it)->target))) {
                core_->disconnect((*it)->id);
                return true;
            }
        return false;
    }
    void clear() { core_->clear(); }

    bool empty() const { return size() == 0; }
    std::size_t size() const { return core_->entries.size() - core_->ended; }
    // The targets in order, as they are now.
    std::vector<T> targets() const {
        std::vector<T> out;
        out.reserve(size());
        for (const auto& e : core_->entries)
            if (e->live) out.push_back(e->target);
        return out;
    }

    // Calls f(target) for each target connected when the dispatch began and still connected when
    // its turn comes. An exception from f ends the dispatch and reaches the caller.
    template <class F>
    void dispatch(F&& f) const {
        if (core_->entries.empty()) return;
        const std::shared_ptr<Core> core = core_;  // the list may go during the dispatch
        const std::size_t count = core->entries.size();
        ++core->dispatching;
        const DispatchEnd end{*core};
        for (std::size_t i = 0; i < count; ++i) {
            Entry* e = core->entries[i].get();  // stays put: entries are not erased meanwhile
            if (e->live) f(e->target);
        }
    }

private:
    struct Entry {
        std::uint64_t id;
        T target;
        bool live;
    };
    struct Core final : detail::ListenerCore {
        std::vector<std::shared_ptr<Entry>> entries;
        std::uint64_t nextId = 1;
        int dispatching = 0;    // dispatches under way
        std::size_t ended = 0;  // entries ended during a dispatch, still in the vector

        void disconnect(std::uint64_t id) override {
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if ((*it)->id == id && (*it)->live) {
                    (*it)->live = false;
                    if (dispatching > 0)
                        ++ended;
                    else
                        entries.erase(it);
                    return;
                }
        }
        bool connected(std::uint64_t id) const override {
            for (const auto& e : entries)
                if (e->id == id) return e->live;
            return false;
        }
        void clear() {
            for (auto& e : entries) e->live = false;
            if (dispatching > 0)
                ended = entries.size();
            else
                entries.clear();
        }
        void compact() {
            std::erase_if(entries, [](const std::shared_ptr<Entry>& e) { return !e->live; });
            ended = 0;
        }
    };
    struct DispatchEnd {
        Core& core;
        ~DispatchEnd() {
            if (--core.dispatching == 0 && core.ended > 0) core.compact();
        }
    };
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// A listener list of functions, for UI elements and engine notices.
template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    // The listener stays until its connection is ended or the signal is gone; keep the
    // connection (or a ScopedConnection) to end it earlier.
    Connection add(Listener listener) { return listeners_.connect(std::move(listener)); }
    void removeAll() { listeners_.clear(); }
    bool empty() const { return listeners_.empty(); }
    std::size_t size() const { return listeners_.size(); }

    void invoke(Args... args) const {
        listeners_.dispatch([&](const Listener& listener) { listener(args...); });
    }

private:
    ListenerList<Listener> listeners_;
};

}  // namespace ludo
