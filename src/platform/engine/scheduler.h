// Runs the timed sequences, named delayed calls and value tweens of one engine. Everything here is
// owned by a component (by id): destroying the component cancels its delayed calls and tweens, and
// deactivating or destroying its object stops its sequences. A sequence, delayed call or tween
// callback that throws is logged as an error and the frame goes on (the engine's error policy).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/sequence.h"
#include "platform/engine/tween.h"

namespace ludo {

class Log;

using SequenceId = SlotId;
using TweenId = SlotId;

class Scheduler {
public:
    // fixedStep: the fixed-step clock's tick in seconds (0 or less: it never ticks).
    explicit Scheduler(Log& log, double fixedStep = 0.02);
    ~Scheduler();

    // Clock readings the waits compare against; the engine sets them each frame, with the
    // frame's delta for the fixed-step clock.
    double now() const { return now_; }
    std::uint64_t frame() const { return frame_; }
    void setClock(double now, std::uint64_t frame, double frameDelta) {
        now_ = now;
        frame_ = frame;
        if (!uncountedFrames_.empty() && uncountedFrames_.back().delta == frameDelta)
            ++uncountedFrames_.back().frames;
        else
            queueFrameDelta(frameDelta);
    }
    // Fixed-step ticks in the frames so far: a tick each time the deltas' sum passes another
    // fixed step (within 1e-9 s). Only FixedStep waits read it, so the frames are queued, as
    // runs of equal deltas, and counted when it is read: the same sums in the same order as
    // counting each frame when it begins.
    std::uint64_t fixedTicks() const {
        if (!uncountedFrames_.empty()) countFixedTicks();
        return fixedTicks_;
    }

    // Sequences. start runs the sequence up to its first wait before it returns.
    SequenceId start(SlotId owner, Sequence sequence);
    void stop(SequenceId id);
    void stopAllOf(SlotId owner);
    bool isRunning(SequenceId id) const;
    std::size_t runningCount() const;

    // Delayed calls, by name.
    void invoke(SlotId owner, std::string_view name, double delay, std::function<void()>&& call);
    void cancelInvoke(SlotId owner, const std::string& name);
    void cancelAllInvokes(SlotId owner);
    bool isInvoking(SlotId owner, const std::string& name) const;
    bool isInvoking(SlotId owner) const;

    // Tweens, advanced by the frame's delta time.
    TweenId tween(SlotId owner, TweenParams&& params);
    void cancelTween(TweenId id);
    void cancelAllTweens(SlotId owner);
    bool isTweening(TweenId id) const;

    // Frame steps, called by the engine in this order.
    void runSequencesAndCalls(double deltaTime);
    void runEndOfFrame();

    // Drops everything owned by a component that is going away.
    void forgetOwner(SlotId owner);

    bool hasPendingWork() const;
    // True when only timed waits and delayed calls are pending (no tween, no sequence waiting on
    // a frame, a fixed step or a condition); due is then the earliest time one of them runs
    // (infinity when there is none).
    bool onlyTimedWork(double& due) const;

    // Called by a sequence that ended with an error.
    void reportFault(const std::string& what);

    // True while the end-of-frame waits run.
    bool inEndOfFrame() const { return inEndOfFrame_; }

private:
    friend struct EndOfFrame;
    // what, with name in quotes when given, names the callback in the error line.
    template <class F>
    void guarded(const char* what, const std::string* name, F&& call);
    // The log line of a failed callback, from inside its catch: out of line, so that the frame's
    // walks over sequences, tweens and delayed calls keep the small frames of their normal path.
    [[gnu::cold, gnu::noinline]] void reportFailure(const char* what, const std::string* name);
    void resume(SequenceRoot& root);
    void finish(SequenceId id);
    bool due(const SequenceRoot& root, bool endOfFramePhase) const;

    void queueFrameDelta(double frameDelta);
    void countFixedTicks() const;

    Log& log_;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    const double fixedStep_;
    struct FrameDeltas {
        double delta;
        std::uint64_t frames;
    };
    mutable std::vector<FrameDeltas> uncountedFrames_;
    mutable double fixedAccumulator_ = 0;
    mutable std::uint64_t fixedTicks_ = 0;
    bool inEndOfFrame_ = false;
    // Sequences waiting for the end of the frame: most frames have none, and need no walk.
    std::size_t endOfFrameWaits_ = 0;
    // A sequence's record, like a tween's, stays in its slot and is used again in place: a
    // pawn's walk starts a sequence for every square.
    SlotTable<std::unique_ptr<SequenceRoot>> roots_;
    SequenceRoot* findRoot(SequenceId id) const {
        const auto* root = roots_.find(id);
        return root ? root->get() : nullptr;
    }
    std::vector<SequenceId> order_;  // start order, for a stable resume order

    struct DelayedCall {
        SlotId owner;
        const std::string* name;  // one of names_, or ownName
        std::unique_ptr<std::string> ownName;  // once names_ is full
        double due;
        std::uint64_t serial;
        std::function<void()> call;
        bool cancelled = false;
    };
    std::vector<DelayedCall> calls_;
    std::uint64_t nextCallSerial_ = 0;
    // Delayed calls come again and again under a few names, some longer than a string holds
    // without the heap: each is kept once (a deque, so the calls can point at it), up to a bound
    // past which a call keeps its own copy.
    std::deque<std::string> names_;
    static constexpr std::size_t kKeptNames = 64;

    // A tween's record stays where it was made, and its slot is used again for a later tween: a
    // pawn's walk makes one for every square, most of them living two frames.
    struct RunningTween {
        SlotId owner;
        TweenParams params;
        double elapsed = 0;
    };
    SlotTable<std::unique_ptr<RunningTween>> tweens_;
    std::vector<TweenId> tweenOrder_;
    RunningTween* findTween(TweenId id) const {
        const auto* tw = tweens_.find(id);
        return tw ? tw->get() : nullptr;
    }
    // The tween that is running now (its callbacks may end it) keeps its callbacks and its slot
    // until its step is over.
    RunningTween* runningTween_ = nullptr;
    bool runningTweenEnded_ = false;
    void endTween(TweenId id);
    void releaseTween(RunningTween& tw, std::uint32_t index);

    // Kept between frames so that a frame's passes do not allocate (passes never nest: a frame
    // cannot run inside a frame).
    std::vector<SequenceId> sequencePass_;
    std::vector<DelayedCall> duePass_;
    // While the frame's pass walks order_ (or tweenOrder_) in place, an entry that ends only has
    // its id cleared, and the list is compacted once the walk is over: the walk keeps its place,
    // and the pass needs no copy of the list.
    bool walkingOrder_ = false;
    bool walkingTweens_ = false;
    std::size_t clearedInOrder_ = 0;
    std::size_t clearedInTweens_ = 0;
    // Where the walks are: what ends during a walk is mostly the entry being walked, which then
    // needs no search.
    std::size_t orderAt_ = 0;
    std::size_t tweensAt_ = 0;
    static void dropEntry(std::vector<SlotId>& list, SlotId id, bool walking, std::size_t at,
                          std::size_t& cleared);
};

}  // namespace ludo
