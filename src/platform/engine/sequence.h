// Timed sequences: C++20 coroutines owned by a component. A sequence runs at once up to its first
// wait, then the scheduler resumes it after the component updates of the frame its wait ends in.
//
//   Sequence Blink(Image& img) {
//       for (int i = 0; i < 3; ++i) { img.color.a = 0; co_await WaitSeconds{0.5}; ... }
//   }
//   component.StartCoroutine(Blink(img));
//
// Waits: WaitSeconds, NextFrame, EndOfFrame (after every sequence of this frame ran), FixedStep
// (the next fixed-step tick), WaitUntil (a condition, checked once per frame), and another
// Sequence (runs nested; the parent goes on when it ends). A sequence stops when its owner's object
// is deactivated or destroyed, or by StopCoroutine; stopping destroys the coroutine frames, so
// their destructors run. An exception inside a sequence is logged and ends that sequence.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "platform/engine/handle.h"

namespace ludo {

class Scheduler;
struct SequenceRoot;

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, FixedStep, Condition };

class Sequence {
public:
    struct promise_type {
        SequenceRoot* root = nullptr;
        std::coroutine_handle<> continuation;  // the awaiting parent, for a nested sequence

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Frames come from a small per-thread pool: a walk makes one for every square.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a sequence runs it nested inside the awaiting one.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// The scheduler's record of one running top-level sequence.
struct SequenceRoot {
    Sequence::Handle top;
    Sequence::Handle leaf;  // the frame that is suspended now
    SlotId owner;           // the owning component
    WaitKind wait = WaitKind::None;
    double until = 0;                 // Seconds
    std::uint64_t frame = 0;          // NextFrame / EndOfFrame: frame the wait began in
    std::uint64_t fixedTicks = 0;     // FixedStep: tick count when the wait began
    std::function<bool()> condition;  // Condition
    bool done = false;
    bool failed = false;
    bool running = false;
    bool stopRequested = false;
    Scheduler* scheduler = nullptr;
};

// The awaitables. Each records its wait on the sequence's root and suspends.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
struct WaitSeconds : WaitBase {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    void await_suspend(Sequence::Handle h);
};
struct NextFrame : WaitBase {
    void await_suspend(Sequence::Handle h);
};
struct EndOfFrame : WaitBase {
    void await_suspend(Sequence::Handle h);
};
struct FixedStep : WaitBase {
    void await_suspend(Sequence::Handle h);
};
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};

}  // namespace ludo
