#include "platform/engine/scheduler.h"

#include <algorithm>
#include <limits>

#include "platform/engine/log.h"

namespace ludo {
namespace {

constexpr double kTimeEpsilon = 1e-9;

SequenceRoot& rootOf(Sequence::Handle h) { return *h.promise().root; }

// AddressSanitizer must see every frame freed, to catch a use after the sequence ended.
#if defined(__SANITIZE_ADDRESS__)
#define LUDO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUDO_ASAN 1
#endif
#endif
#ifdef LUDO_ASAN
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif

// Freed sequence frames, kept per size class (steps of 64 bytes) on the thread that freed them.
struct FramePool {
    static constexpr std::size_t kStep = 64, kClasses = 16, kKeep = 32;
    void* frames[kClasses][kKeep];
    std::size_t count[kClasses] = {};
    ~FramePool();
};
// Trivially destructible, so still readable while other thread-locals go after the pool.
thread_local bool framePoolGone = false;
thread_local FramePool framePool;

FramePool::~FramePool() {
    for (std::size_t c = 0; c < kClasses; ++c)
        for (std::size_t i = 0; i < count[c]; ++i) ::operator delete(frames[c][i]);
    framePoolGone = true;
}

}  // namespace

void* Sequence::promise_type::operator new(std::size_t size) {
    // Rounds up to a class: 130 bytes give (130 + 63) / 64 = 3, a block of 192. Classes 1 to 15
    // are pooled, so frames over 960 bytes use the heap.
    const std::size_t c = (size + FramePool::kStep - 1) / FramePool::kStep;
    if (!kPoolFrames || c >= FramePool::kClasses) return ::operator new(size);
    // A whole class's size, so that any frame may go to any thread's pool once freed.
    if (framePoolGone) return ::operator new(c * FramePool::kStep);
    FramePool& pool = framePool;
    if (pool.count[c] > 0) return pool.frames[c][--pool.count[c]];
    return ::operator new(c * FramePool::kStep);
}

void Sequence::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = (size + FramePool::kStep - 1) / FramePool::kStep;
    if (kPoolFrames && c < FramePool::kClasses && !framePoolGone) {
        FramePool& pool = framePool;
        if (pool.count[c] < FramePool::kKeep) {
            pool.frames[c][pool.count[c]++] = frame;
            return;
        }
    }
    ::operator delete(frame);
}

// --- coroutine plumbing -------------------------------------------------------------------

std::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    SequenceRoot& root = *p.root;
    // A failed nested sequence does not resume its parent: the whole chain is done, and the noop
    // handle returns control to resume(). The frames stay allocated until finish() destroys the
    // top one.
    if (root.failed || !p.continuation) {
        root.done = true;
        return std::noop_coroutine();
    }
    root.leaf = Sequence::Handle::from_address(p.continuation.address());
    return p.continuation;
}

void Sequence::promise_type::unhandled_exception() {
    root->failed = true;
    std::string what = "unknown error";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    root->scheduler->reportFault(what);
}

// Nested sequences share one root, so the scheduler sees a single wait for the whole chain.
// Returning the child's handle starts it at once on this thread; the awaited Sequence object still
// owns the child's frame.
std::coroutine_handle<> Sequence::await_suspend(Handle parent) noexcept {
    SequenceRoot* root = parent.promise().root;
    handle_.promise().root = root;
    handle_.promise().continuation = parent;
    root->leaf = handle_;
    return handle_;
}

void WaitSeconds::await_suspend(Sequence::Handle h) {
    SequenceRoot& root = rootOf(h);
    root.leaf = h;
    root.wait = WaitKind::Seconds;
    root.until = root.scheduler->now() + seconds;
}

void NextFrame::await_suspend(Sequence::Handle h) {
    SequenceRoot& root = rootOf(h);
    root.leaf = h;
    root.wait = WaitKind::NextFrame;
    root.frame = root.scheduler->frame();
}

void EndOfFrame::await_suspend(Sequence::Handle h) {
    SequenceRoot& root = rootOf(h);
    root.leaf = h;
    root.wait = WaitKind::EndOfFrame;
    // A wait begun while the end-of-frame waits run means the next frame's end.
    root.frame = root.scheduler->frame() + (root.scheduler->inEndOfFrame() ? 1 : 0);
    ++root.scheduler->endOfFrameWaits_;
}

void FixedStep::await_suspend(Sequence::Handle h) {
    SequenceRoot& root = rootOf(h);
    root.leaf = h;
    root.wait = WaitKind::FixedStep;
    root.fixedTicks = root.scheduler->fixedTicks();
}

void WaitUntil::await_suspend(Sequence::Handle h) {
    SequenceRoot& root = rootOf(h);
    root.leaf = h;
    root.wait = WaitKind::Condition;
    root.condition = std::move(condition);
}

// --- scheduler ----------------------------------------------------------------------------

float applyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear: return t;
        // Fast start, slow end: t = 0.5 gives -0.5 * -1.5 = 0.75, and the ends stay at 0 and 1.
        case Ease::EaseOutQuad: return -t * (t - 2.0f);
    }
    return t;
}

Scheduler::Scheduler(Log& log, double fixedStep) : log_(log), fixedStep_(fixedStep) {}

void Scheduler::queueFrameDelta(double frameDelta) {
    if (fixedStep_ <= 0) return;  // the clock never ticks
    // A clock whose delta changes every frame (a real one) is counted every so many frames.
    constexpr std::size_t kMaxRuns = 64;
    if (uncountedFrames_.size() >= kMaxRuns) countFixedTicks();
    uncountedFrames_.push_back({frameDelta, 1});
}

void Scheduler::countFixedTicks() const {
    // In locals: a frame of 0.25 s is a dozen ticks of 0.02 s, and the members would be stored
    // and read back on every one of them.
    const double fixed = fixedStep_;
    double accumulator = fixedAccumulator_;
    std::uint64_t ticks = fixedTicks_;
    for (const FrameDeltas& run : uncountedFrames_)
        for (std::uint64_t frame = 0; frame < run.frames; ++frame) {
            accumulator += run.delta;
            while (accumulator + 1e-9 >= fixed) {
                accumulator -= fixed;
                ++ticks;
            }
        }
    uncountedFrames_.clear();
    fixedAccumulator_ = accumulator;
    fixedTicks_ = ticks;
}

Scheduler::~Scheduler() {
    std::vector<SequenceId> ids = order_;
    for (SequenceId id : ids) finish(id);
}

void Scheduler::reportFault(const std::string& what) {
    log_.error("sequence stopped by an error: " + what);
}

template <class F>
void Scheduler::guarded(const char* what, const std::string* name, F&& call) {
    try {
        call();
    } catch (...) {
        reportFailure(what, name);
    }
}

void Scheduler::reportFailure(const char* what, const std::string* name) {
    std::string where = what;
    if (name) where += " \"" + *name + "\"";
    log_.error(where + " failed: " + describeCurrentException());
}

SequenceId Scheduler::start(SlotId owner, Sequence sequence) {
    Sequence::Handle h = sequence.release();
    if (!h) return {};
    auto [id, record] = roots_.reuse();
    if (!*record) *record = std::make_unique<SequenceRoot>();
    SequenceRoot* root = record->get();
    root->top = root->leaf = h;
    root->owner = owner;
    root->scheduler = this;
    h.promise().root = root;
    order_.push_back(id);
    resume(*root);
    if (root->done || root->stopRequested) finish(id);
    return id;
}

void Scheduler::resume(SequenceRoot& root) {
    if (root.wait == WaitKind::EndOfFrame) --endOfFrameWaits_;
    root.running = true;
    root.wait = WaitKind::None;
    root.condition = nullptr;
    root.leaf.resume();
    root.running = false;
}

void Scheduler::finish(SequenceId id) {
    SequenceRoot* root = findRoot(id);
    if (!root) return;
    roots_.end(id);
    if (root->wait == WaitKind::EndOfFrame) --endOfFrameWaits_;
    dropEntry(order_, id, walkingOrder_, orderAt_, clearedInOrder_);
    // Destroying the top frame destroys the nested ones it is awaiting; their destructors may
    // start or stop other sequences, which is safe now that this one is out of the table. The
    // slot is handed out again only after that.
    if (root->top) root->top.destroy();
    // Cleared field by field: a whole new record would be built and moved in.
    root->top = root->leaf = {};
    root->owner = {};
    root->wait = WaitKind::None;
    root->until = 0;
    root->frame = 0;
    root->fixedTicks = 0;
    root->condition = nullptr;
    root->done = root->failed = root->running = root->stopRequested = false;
    root->scheduler = nullptr;
    roots_.release(id.index);
}

void Scheduler::stop(SequenceId id) {
    SequenceRoot* root = findRoot(id);
    if (!root) return;
    if (root->running) {
        root->stopRequested = true;  // a sequence stopping itself ends after it suspends
        return;
    }
    finish(id);
}

void Scheduler::stopAllOf(SlotId owner) {
    std::vector<SequenceId> ids;
    for (SequenceId id : order_)
        if (const SequenceRoot* root = findRoot(id); root && root->owner == owner) ids.push_back(id);
    for (SequenceId id : ids) stop(id);
}

bool Scheduler::isRunning(SequenceId id) const {
    const SequenceRoot* root = findRoot(id);
    return root && !root->done && !root->stopRequested;
}

std::size_t Scheduler::runningCount() const { return roots_.liveCount(); }

bool Scheduler::due(const SequenceRoot& root, bool endOfFramePhase) const {
    switch (root.wait) {
        case WaitKind::Seconds: return !endOfFramePhase && now_ + kTimeEpsilon >= root.until;
        case WaitKind::NextFrame: return !endOfFramePhase && frame_ > root.frame;
        case WaitKind::FixedStep: return !endOfFramePhase && fixedTicks() > root.fixedTicks;
        case WaitKind::Condition: return !endOfFramePhase && (!root.condition || root.condition());
        case WaitKind::EndOfFrame: return endOfFramePhase && frame_ >= root.frame;
        case WaitKind::None: return false;
    }
    return false;
}

void Scheduler::dropEntry(std::vector<SlotId>& list, SlotId id, bool walking, std::size_t at,
                          std::size_t& cleared) {
    if (!walking) {
        // Often the one just added (a sequence that ends before its first wait).
        if (!list.empty() && list.back() == id)
            list.pop_back();
        else
            std::erase(list, id);
        return;
    }
    auto it = at < list.size() && list[at] == id ? list.begin() + static_cast<std::ptrdiff_t>(at)
                                                 : std::find(list.begin(), list.end(), id);
    if (it != list.end()) {
        *it = SlotId{};
        ++cleared;
    }
}

namespace {

// The walk over a list is over: the entries cleared meanwhile go.
void compactAfterWalk(std::vector<SlotId>& list, bool& walking, std::size_t& cleared) {
    walking = false;
    if (cleared > 0) std::erase_if(list, [](SlotId id) { return id.isNone(); });
    cleared = 0;
}

}  // namespace

void Scheduler::runSequencesAndCalls(double deltaTime) {
    // Sequences, in start order; those started during this pass (put at the end) wait for the
    // next frame.
    walkingOrder_ = true;
    const std::size_t sequenceCount = order_.size();
    for (std::size_t i = 0; i < sequenceCount; ++i) {
        orderAt_ = i;
        const SequenceId id = order_[i];
        SequenceRoot* found = findRoot(id);
        if (!found) continue;
        SequenceRoot& root = *found;
        if (root.done || root.stopRequested) {
            finish(id);
            continue;
        }
        // Most waits are timed: those are answered here, the others by due.
        if (root.wait == WaitKind::Seconds ? now_ + kTimeEpsilon < root.until : !due(root, false))
            continue;
        resume(root);
        if (root.done || root.stopRequested) finish(id);
    }
    compactAfterWalk(order_, walkingOrder_, clearedInOrder_);

    // Delayed calls that are due, earliest first; calls made by them run on a later frame.
    std::vector<DelayedCall>& dueCalls = duePass_;
    dueCalls.clear();
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (!it->cancelled && it->due <= now_ + kTimeEpsilon) {
            dueCalls.push_back(std::move(*it));
            it = calls_.erase(it);
        } else if (it->cancelled) {
            it = calls_.erase(it);
        } else {
            ++it;
        }
    }
    if (dueCalls.size() > 1)
        std::sort(dueCalls.begin(), dueCalls.end(), [](const DelayedCall& a, const DelayedCall& b) {
            return a.due != b.due ? a.due < b.due : a.serial < b.serial;
        });
    for (auto& call : dueCalls) guarded("delayed call", call.name, call.call);
    dueCalls.clear();

    // Tweens begin advancing on the frame after they were made; those made during this pass (put
    // at the end) wait for the next frame.
    walkingTweens_ = true;
    const std::size_t tweenCount = tweenOrder_.size();
    for (std::size_t i = 0; i < tweenCount; ++i) {
        tweensAt_ = i;
        const TweenId id = tweenOrder_[i];
        RunningTween* tw = findTween(id);
        if (!tw) continue;
        if (tw->params.duration < 0) tw->params.duration = 0;
        if (tw->elapsed < 0) {  // made this frame
            tw->elapsed = 0;
            continue;
        }
        // Ended by its own callbacks, the record's slot is held back until the step is over: the
        // callback that ended it may still be running.
        runningTween_ = tw;
        struct StepEnd {
            Scheduler& s;
            RunningTween& tw;
            std::uint32_t index;
            ~StepEnd() {
                s.runningTween_ = nullptr;
                if (s.runningTweenEnded_) {
                    s.runningTweenEnded_ = false;
                    s.releaseTween(tw, index);
                }
            }
        } stepEnd{*this, *tw, id.index};
        tw->elapsed += deltaTime;
        if (tw->elapsed + kTimeEpsilon < tw->params.delay) continue;
        double t = tw->params.duration <= 0 ? 1.0 : (tw->elapsed - tw->params.delay) / tw->params.duration;
        bool last = t + kTimeEpsilon >= 1.0;
        float eased = applyEase(tw->params.ease, last ? 1.0f : static_cast<float>(t));
        const float value = tw->params.from + (tw->params.to - tw->params.from) * eased;
        if (tw->params.onUpdate) guarded("tween update", nullptr, [&] { tw->params.onUpdate(value); });
        if (tw->params.onPoint && findTween(id))
            guarded("tween update", nullptr, [&] {
                tw->params.onPoint(lerp(tw->params.pointFrom, tw->params.pointTo, applyEase(tw->params.pointEase, value)));
            });
        if (!findTween(id)) continue;  // cancelled by its own update
        if (last) {
            endTween(id);
            if (tw->params.onComplete) guarded("tween completion", nullptr, tw->params.onComplete);
        }
    }
    compactAfterWalk(tweenOrder_, walkingTweens_, clearedInTweens_);
}

void Scheduler::runEndOfFrame() {
    // Most frames nobody waits for their end: no snapshot then.
    if (endOfFrameWaits_ == 0) return;
    inEndOfFrame_ = true;
    std::vector<SequenceId>& snapshot = sequencePass_;
    snapshot.assign(order_.begin(), order_.end());
    for (SequenceId id : snapshot) {
        SequenceRoot* found = findRoot(id);
        if (!found) continue;
        SequenceRoot& root = *found;
        if (!due(root, true)) continue;
        resume(root);
        if (root.done || root.stopRequested) finish(id);
    }
    inEndOfFrame_ = false;
}

void Scheduler::invoke(SlotId owner, std::string_view name, double delay, std::function<void()>&& call) {
    const std::string* kept = nullptr;
    for (const std::string& known : names_)
        if (known == name) {
            kept = &known;
            break;
        }
    std::unique_ptr<std::string> own;
    if (!kept && names_.size() < kKeptNames) {
        kept = &names_.emplace_back(name);
    } else if (!kept) {
        own = std::make_unique<std::string>(name);
        kept = own.get();
    }
    // Made in place: a call's record holds a string and a callback, each moved once.
    calls_.emplace_back(owner, kept, std::move(own), now_ + std::max(0.0, delay), nextCallSerial_++,
                        std::move(call));
}

void Scheduler::cancelInvoke(SlotId owner, const std::string& name) {
    for (auto& call : calls_)
        if (call.owner == owner && *call.name == name) call.cancelled = true;
}

void Scheduler::cancelAllInvokes(SlotId owner) {
    for (auto& call : calls_)
        if (call.owner == owner) call.cancelled = true;
}

bool Scheduler::isInvoking(SlotId owner, const std::string& name) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const DelayedCall& c) {
        return !c.cancelled && c.owner == owner && *c.name == name;
    });
}

bool Scheduler::isInvoking(SlotId owner) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const DelayedCall& c) { return !c.cancelled && c.owner == owner; });
}

TweenId Scheduler::tween(SlotId owner, TweenParams&& params) {
    auto [id, record] = tweens_.reuse();
    if (!*record) *record = std::make_unique<RunningTween>();
    RunningTween& tw = **record;
    tw.owner = owner;
    // The record's callbacks are empty (released with its last tween): a swap hands them over
    // without the moved-from temporaries of an assignment.
    TweenParams& p = tw.params;
    p.from = params.from;
    p.to = params.to;
    p.duration = params.duration;
    p.delay = params.delay;
    p.ease = params.ease;
    p.onUpdate.swap(params.onUpdate);
    p.onComplete.swap(params.onComplete);
    p.onPoint.swap(params.onPoint);
    p.pointFrom = params.pointFrom;
    p.pointTo = params.pointTo;
    p.pointEase = params.pointEase;
    tw.elapsed = -1;
    tweenOrder_.push_back(id);
    return id;
}

void Scheduler::cancelTween(TweenId id) {
    // Most cancels come after the tween ended by itself (a walk cancels each step's tween when
    // it goes on): those need no more than the lookup.
    if (findTween(id)) endTween(id);
}

void Scheduler::endTween(TweenId id) {
    RunningTween* tw = findTween(id);
    if (!tw) return;
    tweens_.end(id);
    dropEntry(tweenOrder_, id, walkingTweens_, tweensAt_, clearedInTweens_);
    if (tw == runningTween_)
        runningTweenEnded_ = true;
    else
        releaseTween(*tw, id.index);
}

void Scheduler::releaseTween(RunningTween& tw, std::uint32_t index) {
    // The callbacks go now, as a dropped record's would.
    TweenParams& p = tw.params;
    p.onUpdate = nullptr;
    p.onComplete = nullptr;
    p.onPoint = nullptr;
    tweens_.release(index);
}

void Scheduler::cancelAllTweens(SlotId owner) {
    std::vector<TweenId> ids;
    for (TweenId id : tweenOrder_)
        if (const RunningTween* tw = findTween(id); tw && tw->owner == owner) ids.push_back(id);
    for (TweenId id : ids) cancelTween(id);
}

bool Scheduler::isTweening(TweenId id) const { return findTween(id) != nullptr; }

void Scheduler::forgetOwner(SlotId owner) {
    // Sequences go first: destructors in their frames may still add calls or tweens for this
    // owner, which the next two lines then cancel.
    stopAllOf(owner);
    cancelAllInvokes(owner);
    cancelAllTweens(owner);
}

bool Scheduler::onlyTimedWork(double& due) const {
    due = std::numeric_limits<double>::infinity();
    if (!tweenOrder_.empty()) return false;
    for (SequenceId id : order_) {
        const SequenceRoot* found = findRoot(id);
        if (!found) continue;
        const SequenceRoot& root = *found;
        if (root.done || root.stopRequested || root.wait != WaitKind::Seconds) return false;
        due = std::min(due, root.until);
    }
    for (const DelayedCall& call : calls_)
        if (!call.cancelled) due = std::min(due, call.due);
    return true;
}

bool Scheduler::hasPendingWork() const {
    return roots_.liveCount() > 0 || !tweenOrder_.empty() ||
           std::any_of(calls_.begin(), calls_.end(), [](const DelayedCall& c) { return !c.cancelled; });
}

}  // namespace ludo
