// The typed events of the app's event bus. A listener is identified by its receiving object and
// handler operation: two listeners made separately from the same object and member function are
// equal, so a screen can build a fresh listener to remove the one it added. AddListener also
// returns a Connection, for code that would rather end the registration by handle (keep it in a
// ScopedConnection, or hand it to Component::keepConnection).
//
// Listeners run in the order they were added (ListenerList in platform/engine/signal.h): one added
// during a dispatch is first called at the next dispatch; one removed during a dispatch is not
// called again. A listener that throws stops the dispatch (DispatchCount is not raised) and the
// error reaches the caller of Dispatch. A listener whose receiver is a component that has been
// destroyed stays in the list but is skipped, rather than called on a dead object.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/signal.h"

namespace ludo {

class AbstractEvent {
public:
    virtual ~AbstractEvent() = default;
    virtual bool HasDuplicateParameterTypes() const = 0;
    std::int32_t DispatchCount() const { return dispatchCount_; }

protected:
    void OnDispatch() { ++dispatchCount_; }

private:
    std::int32_t dispatchCount_ = 0;
};

template <class... Args>
class MyEvent : public AbstractEvent {
    static_assert(sizeof...(Args) <= 3, "events take at most three arguments");

public:
    class Listener {
    public:
        // A member function of a receiver: the identity is (receiver, function).
        template <class R, class M>
        static Listener Of(R* receiver, M method) {
            static_assert(std::is_member_function_pointer_v<M>);
            Listener l;
            l.receiver_ = receiver;
            l.receiverType_ = std::type_index(typeid(R));
            static_assert(sizeof(M) <= sizeof(l.method_));
            std::memcpy(l.method_, &method, sizeof(M));
            l.methodSize_ = sizeof(M);
            l.call_ = [receiver, method](Args... args) { (receiver->*method)(args...); };
            if constexpr (std::is_base_of_v<Component, R>) {
                l.alive_ = receiver->lifetime();
                l.tracked_ = true;
            }
            return l;
        }
        // Any callable with an explicit identity: equal keys are the same listener.
        static Listener Keyed(const void* key, std::function<void(Args...)> call) {
            Listener l;
            l.receiver_ = key;
            l.call_ = std::move(call);
            return l;
        }

        bool operator==(const Listener& o) const {
            return receiver_ == o.receiver_ && receiverType_ == o.receiverType_ &&
                   methodSize_ == o.methodSize_ && std::memcmp(method_, o.method_, methodSize_) == 0;
        }

    private:
        friend class MyEvent;
        const void* receiver_ = nullptr;
        std::type_index receiverType_ = std::type_index(typeid(void));
        unsigned char method_[2 * sizeof(void*)] = {};
        std::size_t methodSize_ = 0;
        std::function<void(Args...)> call_;
        std::weak_ptr<void> alive_;
        bool tracked_ = false;  // the receiver is a component whose lifetime alive_ follows
    };

    // The listener list in order, as it is now.
    std::vector<Listener> onTrigger() const { return listeners_.targets(); }

    Connection AddListener(Listener listener) { return listeners_.connect(std::move(listener)); }
    template <class R, class M>
    Connection AddListener(R* receiver, M method) { return AddListener(Listener::Of(receiver, method)); }

    // Removes the last equal listener; nothing when there is none.
    void RemoveListener(const Listener& listener) {
        listeners_.disconnectLast([&](const Listener& l) { return l == listener; });
    }
    template <class R, class M>
    void RemoveListener(R* receiver, M method) { RemoveListener(Listener::Of(receiver, method)); }

    void Dispatch(Args... args) {
        listeners_.dispatch([&](const Listener& l) {
            if (l.tracked_ && l.alive_.expired()) return;
            l.call_(args...);
        });
        OnDispatch();
    }

    bool HasDuplicateParameterTypes() const override {
        using Tuple = std::tuple<Args...>;
        if constexpr (sizeof...(Args) == 2)
            return std::is_same_v<std::tuple_element_t<0, Tuple>, std::tuple_element_t<1, Tuple>>;
        else if constexpr (sizeof...(Args) == 3)
            return std::is_same_v<std::tuple_element_t<0, Tuple>, std::tuple_element_t<1, Tuple>> ||
                   std::is_same_v<std::tuple_element_t<0, Tuple>, std::tuple_element_t<2, Tuple>> ||
                   std::is_same_v<std::tuple_element_t<1, Tuple>, std::tuple_element_t<2, Tuple>>;
        else
            return false;
    }

private:
    ListenerList<Listener> listeners_;
};

}  // namespace ludo
