#include "platform/engine/engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/engine/clock.h"
#include "platform/engine/settings_store.h"

namespace ludo {

void Engine::reportFailure(const char* what, std::string_view where) {
    log_.error(std::string(what) + " failed on \"" + std::string(where) + "\": " + describeCurrentException());
}

bool Engine::refuseRunningFrame(const char* what) {
    log_.error(std::string(what) +
               " refused: a frame is running; use a delayed call (Invoke) or a sequence to act on a "
               "later frame");
    return true;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)), log_(options_.logTag), random_(options_.seed),
      scheduler_(log_, options_.fixedDeltaTime) {
    if (options_.realTime) {
        clock_ = std::make_unique<RealClock>();
    } else {
        auto virtualClock = std::make_unique<VirtualClock>();
        virtualClock_ = virtualClock.get();
        clock_ = std::move(virtualClock);
    }
    settings_ = std::make_unique<SettingsStore>(options_.dataDir, options_.credentialKeys, log_);
}

Engine::~Engine() {
    // No frame runs again, so the update and start lists go at once rather than entry by entry
    // as each component is finalized.
    toStart_.clear();
    toUpdate_.clear();
    destroyEverything();
    closingInstances_ = true;
    instanceLookups_.clear();
    // Per-app objects go in reverse order of creation: later ones may use earlier ones.
    for (auto it = instanceOrder_.rbegin(); it != instanceOrder_.rend(); ++it) instances_.erase(*it);
    settings_->Save();
}

void Engine::destroyEverything() {
    for (int pass = 0; pass < 8 && (!sceneRoots_.empty() || !persistentRoots_.empty()); ++pass) {
        std::vector<ObjectId> roots = sceneRoots_;
        roots.insert(roots.end(), persistentRoots_.begin(), persistentRoots_.end());
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            if (SceneObject* o = resolve(*it)) destroyObjectNow(*o);
    }
}

// --- objects ---------------------------------------------------------------------------------

ObjectRef Engine::CreateObject(std::string name, ObjectRef parent) {
    ObjectId id = objects_.insert(nullptr);
    auto object = std::unique_ptr<SceneObject>(new SceneObject(*this, id, std::move(name)));
    SceneObject& o = *object;
    *objects_.find(id) = std::move(object);
    if (SceneObject* p = parent.get()) {
        o.parent_ = p->id_;
        // Room for a few children at the first, as for components.
        if (p->children_.empty()) p->children_.reserve(4);
        p->children_.push_back(id);
        o.activeInHierarchy_ = p->activeInHierarchy_;
    } else {
        sceneRoots_.push_back(id);
    }
    return o.ref();
}

void Engine::Destroy(ObjectRef ref) {
    SceneObject* o = ref.get();
    if (!o || o->destroyRequested_) return;
    std::function<void(SceneObject&)> mark = [&](SceneObject& obj) {
        obj.destroyRequested_ = true;
        for (ObjectId id : obj.children_)
            if (SceneObject* c = resolve(id)) mark(*c);
    };
    mark(*o);
    pendingObjectDestroys_.push_back(o->id_);
}

void Engine::Destroy(Component& c) {
    if (c.destroyed_) return;
    c.destroyed_ = true;
    c.object_->forgetLookups();
    pendingComponentDestroys_.push_back(c.id_);
}

std::size_t Engine::nextInstanceTypeNumber() {
    // Shared by every engine of the process; each engine keeps its own objects under the numbers.
    static std::atomic<std::size_t> next{0};
    return next++;
}

void Engine::rememberInstance(std::size_t number, void* object) {
    // While the per-app objects go, lookups take the map, which already misses the ones gone.
    if (closingInstances_) return;
    if (number >= instanceLookups_.size()) instanceLookups_.resize(number + 1, nullptr);
    instanceLookups_[number] = object;
}

std::vector<ObjectId>& Engine::rootsOf(const SceneObject& root) {
    return root.persistent_ ? persistentRoots_ : sceneRoots_;
}

void Engine::registerComponent(Component& c) {
    c.id_ = components_.insert(&c);
    c.creationIndex_ = nextCreationIndex_++;
    creationOrder_.push_back(c.id_);
}

namespace {

// The frame lists are sorted by creation index: the first entry at or after index.
template <class Entry>
typename std::vector<Entry>::iterator entryAt(std::vector<Entry>& list, std::uint64_t index) {
    return std::lower_bound(list.begin(), list.end(), index,
                            [](const Entry& e, std::uint64_t i) { return e.index < i; });
}

// Puts the entry in its place from the back, ahead of any entry at its index (as a lower bound
// would). The lists are short and an entry put on them is mostly the last made, or one of the
// few near the end that come and go (animators, a turn's clock and ring): this shifts one or two.
template <class Entry>
void insertFromBack(std::vector<Entry>& list, const Entry& entry) {
    list.push_back(entry);
    auto at = list.end() - 1;
    for (; at != list.begin() && (at - 1)->index >= entry.index; --at) *at = *(at - 1);
    *at = entry;
}

}  // namespace

void Engine::putOnFrameList(Component& c) {
    if (!c.started_) {
        c.listedToStart_ = true;
        insertFromBack(toStart_, StartEntry{c.creationIndex_, c.id_});
        ++startChanges_;
    } else {
        c.listedToUpdate_ = true;
        insertFromBack(toUpdate_, UpdateEntry{c.creationIndex_, &c});
        ++listChanges_;
    }
}

void Engine::unlist(Component& c) {
    if (c.listedToStart_) {
        for (auto it = entryAt(toStart_, c.creationIndex_); it != toStart_.end() && it->index == c.creationIndex_; ++it)
            if (it->id == c.id_) {
                if (walkingStart_)
                    it->id = {};
                else
                    toStart_.erase(it);
                break;
            }
        ++startChanges_;
    }
    if (c.listedToUpdate_) {
        for (auto it = updateEntryAt(c.creationIndex_); it != toUpdate_.end() && it->index == c.creationIndex_; ++it)
            if (it->component == &c) {
                toUpdate_.erase(it);
                break;
            }
        ++listChanges_;
    }
    c.listedToStart_ = c.listedToUpdate_ = false;
}

void Engine::awake(Component& c) {
    c.awoken_ = true;
    guarded("Awake", c, [&] { c.Awake(); });
}

void Engine::finalizeComponent(Component& c) {
    c.destroyed_ = true;
    c.object_->forgetLookups();
    if (c.enableCalled_) {
        c.enableCalled_ = false;
        guarded("OnDisable", c, [&] { c.OnDisable(); });
    }
    if (c.awoken_) guarded("OnDestroy", c, [&] { c.OnDestroy(); });
    c.connections_.clear();
    // Only what it started can be held for it: most components never start anything.
    if (c.scheduled_) scheduler_.forgetOwner(c.id_);
    unlist(c);
    components_.erase(c.id_);
    ++deadInCreationOrder_;
    c.lifetimeEnded_ = true;
    c.alive_.reset();
}

void Engine::destroyObjectNow(SceneObject& o) {
    o.destroyRequested_ = true;
    // Children first, last child first: the ones there now (callbacks may add or move some), kept
    // on the stack unless there are many.
    constexpr std::size_t kFewKids = 16;
    const std::size_t kidCount = o.children_.size();
    std::array<ObjectId, kFewKids> few;
    std::vector<ObjectId> many;
    ObjectId* kids = few.data();
    if (kidCount > kFewKids) {
        many = o.children_;
        kids = many.data();
    } else {
        std::copy(o.children_.begin(), o.children_.end(), few.begin());
    }
    for (std::size_t i = kidCount; i-- > 0;)
        if (SceneObject* child = resolve(kids[i])) destroyObjectNow(*child);
    // Then the object's own components, last added first. Callbacks may add components (at the
    // end) but none is taken out of the list before the object goes, so the first ones keep
    // their places.
    for (std::size_t i = o.components_.size(); i-- > 0;)
        if (Component* c = o.components_[i].get(); components_.find(c->id_)) finalizeComponent(*c);
    // Children and roots go last first, so the entry is mostly at the back.
    std::vector<ObjectId>& siblings = o.siblings();
    if (auto it = std::find(siblings.rbegin(), siblings.rend(), o.id_); it != siblings.rend())
        siblings.erase(std::next(it).base());
    objects_.erase(o.id_);  // frees the object and its components
}

void Engine::flushPendingDestroys() {
    // Destroy callbacks may destroy more; bounded so a cycle of re-creations cannot hang a frame.
    for (int pass = 0; pass < 16; ++pass) {
        if (pendingObjectDestroys_.empty() && pendingComponentDestroys_.empty()) break;
        std::vector<SlotId> comps = std::move(pendingComponentDestroys_);
        pendingComponentDestroys_.clear();
        for (SlotId id : comps) {
            Component* c = resolveComponent(id);
            if (!c) continue;
            SceneObject& owner = *c->object_;
            finalizeComponent(*c);
            std::erase_if(owner.components_, [c](const auto& p) { return p.get() == c; });
        }
        std::vector<ObjectId> objs = std::move(pendingObjectDestroys_);
        pendingObjectDestroys_.clear();
        for (ObjectId id : objs)
            if (SceneObject* o = resolve(id)) destroyObjectNow(*o);
    }
    if (deadInCreationOrder_ > 64 && deadInCreationOrder_ * 2 > creationOrder_.size()) {
        std::erase_if(creationOrder_, [this](SlotId id) { return !components_.find(id); });
        deadInCreationOrder_ = 0;
    }
}

template <class F>
void Engine::walkDrawOrder(ObjectId id, F& visit, bool includeInactive) const {
    SceneObject* o = resolve(id);
    if (!o || (!includeInactive && !o->activeInHierarchy_)) return;
    if (!visit(*o)) return;
    for (ObjectId child : o->children_) walkDrawOrder(child, visit, includeInactive);
}

template <class F>
void Engine::walkAllInDrawOrder(F& visit, bool includeInactive) const {
    for (ObjectId id : sceneRoots_) walkDrawOrder(id, visit, includeInactive);
    for (ObjectId id : persistentRoots_) walkDrawOrder(id, visit, includeInactive);
}

ObjectRef Engine::Find(const std::string& name, bool includeInactive) const {
    ObjectRef found;
    auto visit = [&](SceneObject& o) {
        if (found) return false;
        if (!o.destroyRequested_ && o.name_ == name) found = o.ref();
        return !found;
    };
    walkAllInDrawOrder(visit, includeInactive);
    return found;
}

std::vector<ObjectRef> Engine::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<ObjectRef> out;
    auto visit = [&](SceneObject& o) {
        if (!o.destroyRequested_ && o.tag_ == tag) out.push_back(o.ref());
        return true;
    };
    walkAllInDrawOrder(visit, false);
    return out;
}

void Engine::forEachInDrawOrder(const std::function<bool(SceneObject&)>& visit,
                                bool includeInactive) const {
    walkAllInDrawOrder(visit, includeInactive);
}

// --- scenes ----------------------------------------------------------------------------------

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

void Engine::LoadScene(const std::string& name) {
    pendingScene_ = name;
    hasPendingScene_ = true;
}

void Engine::loadPendingScene() {
    if (!hasPendingScene_) return;
    hasPendingScene_ = false;
    std::string name = std::move(pendingScene_);
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        log_.error("LoadScene: no scene named \"" + name + "\"");
        return;
    }
    std::vector<ObjectId> roots = sceneRoots_;
    for (auto r = roots.rbegin(); r != roots.rend(); ++r)
        if (SceneObject* o = resolve(*r)) destroyObjectNow(*o);
    activeScene_ = name;
    guarded("scene builder", name, [&] { it->second(*this); });
}

// --- frames ----------------------------------------------------------------------------------

void Engine::addServiced(std::weak_ptr<FrameServiced> client) { serviced_.push_back(std::move(client)); }

void Engine::updateComponents() {
    // Made during this pass: next frame. Entries listed during the pass behind the current one
    // are visited in this pass, as a walk over the creation order would.
    const std::uint64_t limit = nextCreationIndex_;
    if (!toStart_.empty()) {
        // Every entry visited leaves the list. A Start that lists others goes on from the entry
        // that was next before it, so those it listed between the two wait for the next frame,
        // and none after the last one is visited.
        walkingStart_ = true;
        for (std::size_t i = 0; i < toStart_.size() && toStart_[i].index < limit; ++i) {
            const StartEntry entry = toStart_[i];
            if (entry.id.isNone()) continue;
            toStart_[i].id = {};
            Component* c = resolveComponent(entry.id);
            if (!c || c->started_ || !listedActive(*c)) {
                if (c) c->listedToStart_ = false;
                continue;
            }
            c->started_ = true;
            c->listedToStart_ = false;
            const bool last = i + 1 == toStart_.size();
            const std::uint64_t nextIndex = last ? 0 : toStart_[i + 1].index;
            const std::uint64_t changes = startChanges_;
            listForFrames(*c);
            guarded("Start", *c, [c] { c->Start(); });
            if (last) break;
            if (startChanges_ != changes)
                i = static_cast<std::size_t>(entryAt(toStart_, nextIndex) - toStart_.begin()) - 1;
        }
        walkingStart_ = false;
        std::erase_if(toStart_, [](const StartEntry& e) { return e.id.isNone(); });
    }
    // Dropped entries keep their place (their id cleared) until the pass ends, so positions only
    // move when a call lists or unlists a component; then the walk finds its entry again.
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < toUpdate_.size(); ++i) {
        const UpdateEntry entry = toUpdate_[i];
        Component* c = entry.component;
        if (!c) continue;
        // Listed ones have started.
        if (c->updatesOff_ || !listedActive(*c)) {
            c->listedToUpdate_ = false;
            toUpdate_[i].component = nullptr;
            ++dropped;
            ++listChanges_;
            continue;
        }
        const std::uint64_t changes = listChanges_;
        guarded("Update", *c, [c] { c->Update(); });
        if (listChanges_ != changes) {
            auto it = updateEntryAt(entry.index);
            while (it != toUpdate_.end() && it->index == entry.index && it->component != c) ++it;
            if (it == toUpdate_.end() || it->component != c) {
                // Taken off by the call: go on with the entries behind it.
                i = static_cast<std::size_t>(it - toUpdate_.begin()) - 1;
                continue;
            }
            i = static_cast<std::size_t>(it - toUpdate_.begin());
        }
        if (!c->hasUpdate_ || c->updatesOff_) {
            c->listedToUpdate_ = false;
            toUpdate_[i].component = nullptr;
            ++dropped;
            ++listChanges_;
        }
    }
    if (dropped > 0) std::erase_if(toUpdate_, [](const UpdateEntry& e) { return !e.component; });
}

std::vector<Engine::UpdateEntry>::iterator Engine::updateEntryAt(std::uint64_t index) {
    return entryAt(toUpdate_, index);
}

[[gnu::always_inline]] inline void Engine::advanceFrameClock() {
    // The virtual clock read directly: headless runs pass over frames by the thousand.
    const double now = virtualClock_ ? virtualClock_->now() : clock_->now();
    deltaTime_ = std::max(0.0, now - time_);  // as nextFrameDelta counts it
    time_ = now;
    ++frameCount_;
    scheduler_.setClock(time_, frameCount_, deltaTime_);
}

// Inline in SkipIdleFrames, its only caller: it asks once or twice per call, and most calls pass
// over a frame or two.
[[gnu::always_inline]] inline bool Engine::frameLoopIdle(double& due, std::uint64_t& frames, double dt) const {
    frames = Component::kAnyFrames;
    if (!toStart_.empty() || renderHook_ || hasPendingScene_ || quitRequested_ || !pendingObjectDestroys_.empty() ||
        !pendingComponentDestroys_.empty() || !input_.idle() || settings_->wantsAutoSave())
        return false;
    for (const auto& weak : serviced_)
        if (!weak.expired()) return false;
    if (!scheduler_.onlyTimedWork(due)) return false;
    for (const UpdateEntry& entry : toUpdate_) {
        const Component* c = entry.component;
        // Entries the next pass drops without an Update do not count.
        if (c->updatesOff_ || !listedActive(*c)) continue;
        frames = std::min(frames, c->SkippableFrames(dt));
        if (frames == 0) return false;
    }
    return true;
}

std::uint64_t Engine::SkipIdleFrames(double dt, double untilTime) {
    if (refuseInFrame("SkipIdleFrames")) return 0;
    if (!virtualClock_) {
        log_.error("SkipIdleFrames needs the virtual clock");
        return 0;
    }
    double due = 0;
    std::uint64_t frames = 0;
    std::uint64_t skipped = 0;
    // Components may answer with a safe lower bound: once it is used up, they are asked again.
    while (dt > 0 && frameLoopIdle(due, frames, dt)) {
        std::uint64_t run = 0;
        for (; run < frames; ++run) {
            // The time the next Step(dt) would give the frame, computed as the clock computes it.
            const double next = virtualClock_->now() + dt;
            if (next + 1e-9 >= due || next > untilTime + 1e-9) break;
            virtualClock_->advance(dt);
            advanceFrameClock();
            // The list is walked in place: nothing is freed or taken off it while frames are
            // passed over (destroys wait for a frame's end), it can only grow.
            for (std::size_t i = 0; i < toUpdate_.size(); ++i) {
                Component* c = toUpdate_[i].component;
                if (c->updatesOff_ || !listedActive(*c)) continue;
                const std::uint64_t changes = listChanges_;
                guarded("UpdateSkippedFrame", *c, [c] { c->UpdateSkippedFrame(); });
                // One that listed others: the rest of this frame walks the new list from behind it.
                if (listChanges_ != changes)
                    i = static_cast<std::size_t>(updateEntryAt(c->creationIndex_ + 1) - toUpdate_.begin()) - 1;
            }
            input_.endFrame();
        }
        skipped += run;
        if (run < frames || run == 0) break;
    }
    return skipped;
}

void Engine::Frame() {
    if (refuseInFrame("Frame")) return;
    runFrame();
}

[[gnu::always_inline]] inline void Engine::runFrame() {
    inFrame_ = true;
    // Whatever escapes a frame (it should be nothing), the next one is allowed to run.
    struct FrameEnd {
        bool& inFrame;
        ~FrameEnd() { inFrame = false; }
    } frameEnd{inFrame_};
    advanceFrameClock();

    if (!serviced_.empty()) {
        std::erase_if(serviced_, [](const auto& w) { return w.expired(); });
        auto clients = serviced_;
        for (auto& weak : clients)
            if (auto client = weak.lock()) guarded("service", "network client", [&] { client->service(); });
    }

    if (!input_.idle()) guarded("input", "input routing", [&] { input_.route(*this); });
    updateComponents();
    scheduler_.runSequencesAndCalls(deltaTime_);
    scheduler_.runEndOfFrame();
    if (renderHook_) guarded("render", "the render hook", [&] { renderHook_(); });
    flushDestroys();
    loadPendingScene();
    input_.endFrame();
    if (settings_->wantsAutoSave()) settings_->Save();
}

void Engine::Step(double dt) {
    if (refuseInFrame("Step")) return;
    if (!virtualClock_) {
        log_.error("Step needs the virtual clock");
        return;
    }
    virtualClock_->advance(dt);
    runFrame();
}

void Engine::RunFor(double seconds, double dt) {
    if (refuseInFrame("RunFor")) return;
    if (!virtualClock_) {
        log_.error("RunFor needs the virtual clock");
        return;
    }
    const double end = time_ + seconds;
    while (time_ + 1e-9 < end && !quitRequested_) Step(std::min(dt, end - time_));
}

bool Engine::RunUntil(const std::function<bool()>& condition, double limitSeconds, double dt) {
    if (refuseInFrame("RunUntil")) return false;
    if (!virtualClock_) {
        log_.error("RunUntil needs the virtual clock");
        return false;
    }
    const double end = time_ + limitSeconds;
    while (!condition()) {
        if (time_ + 1e-9 >= end || quitRequested_) return false;
        Step(dt);
    }
    return true;
}

void Engine::RunRealtime(double fpsCap, const std::function<void(double)>& idle) {
    if (refuseInFrame("RunRealtime")) return;
    const double frameTime = fpsCap > 0 ? 1.0 / fpsCap : 0;
    while (!quitRequested_) {
        const double start = clock_->now();
        Frame();
        const double wait = frameTime - (clock_->now() - start);
        if (wait > 0) {
            if (idle)
                idle(wait);
            else
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
}

bool Engine::hasPendingWork() const { return scheduler_.hasPendingWork() || hasPendingScene_; }

void Engine::SetApplicationPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    for (auto& weak : serviced_)
        if (auto client = weak.lock())
            guarded("onApplicationPause", "network client", [&] { client->onApplicationPause(paused); });
    const std::size_t count = creationOrder_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = resolveComponent(creationOrder_[i]);
        if (c && c->isActiveAndEnabled()) guarded("OnApplicationPause", *c, [&] { c->OnApplicationPause(paused); });
    }
}

}  // namespace ludo
