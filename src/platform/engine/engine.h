// One engine instance is one app: its scene objects and components, scenes, clock, random source,
// log, stored settings, input, audio, network clients and per-app objects (the game state and the
// singletons). Nothing of this is a C++ global, so a test or the simulator can run several apps in
// one process. Everything runs on the thread that calls Frame().
//
// A frame: advance the clock → service network clients → route input → Start, then Update, of all
// active components in creation order → resume due sequences, delayed calls and tweens →
// end-of-frame waits → render → deferred destroys → pending scene load → save changed settings.
//
// Error policy. Game code the engine calls (component callbacks, sequences, delayed calls, tweens,
// input listeners, network client service, the render hook, scene builders) must not let an
// exception escape; one that does is logged as an error naming the callback and the object, and
// the frame goes on with the next callback (a throwing Update is called again next frame; a
// throwing sequence ends). Frame, Step, RunFor, RunUntil and RunRealtime called while a frame runs
// (from any of that code) are refused with an error line: work meant for later goes through a
// delayed call (Component::Invoke) or a sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/scheduler.h"
#include "platform/engine/serviced.h"

namespace ludo {

class Clock;
class SettingsStore;  // platform/engine/settings_store.h
class VirtualClock;

struct EngineOptions {
    std::string appName = "oru-ludo";
    // Folder of the stored settings; empty keeps them in memory only (tests that do not need disk).
    std::string dataDir;
    // Keys whose values go to the credential store (readable by the user only, never logged).
    std::set<std::string> credentialKeys;
    bool realTime = false;  // false: a virtual clock that Step/RunFor/RunUntil advance
    std::uint64_t seed = 1;
    Vec2 canvasSize{1080, 1920};
    double fixedDeltaTime = 0.02;
    std::string logTag;
};

using SceneBuilder = std::function<void(Engine&)>;

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- objects ---------------------------------------------------------------------------
    // A new active object: a child of parent, or a root of the active scene.
    ObjectRef CreateObject(std::string name, ObjectRef parent = {});
    // Deferred to the end of the frame; the handles read as none afterwards.
    void Destroy(ObjectRef object);
    void Destroy(Component& component);

    // Inline: every handle dereference comes through here.
    SceneObject* resolve(ObjectId id) const {
        auto* slot = objects_.find(id);
        return slot ? slot->get() : nullptr;
    }
    Component* resolveComponent(SlotId id) const {
        auto* slot = components_.find(id);
        return slot ? *slot : nullptr;
    }

    // First object with the name, in drawing order, across loaded scenes.
    ObjectRef Find(const std::string& name, bool includeInactive = false) const;
    std::vector<ObjectRef> FindGameObjectsWithTag(const std::string& tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;

    // Visits every object in drawing order (parents before children, siblings in order). The
    // visitor returns false to skip an object's children.
    void forEachInDrawOrder(const std::function<bool(SceneObject&)>& visit,
                            bool includeInactive = false) const;

    // --- scenes ----------------------------------------------------------------------------
    void RegisterScene(const std::string& name, SceneBuilder builder);
    // Takes effect at the end of the current frame.
    void LoadScene(const std::string& name);
    const std::string& activeSceneName() const { return activeScene_; }
    const std::vector<ObjectId>& sceneRoots() const { return sceneRoots_; }
    const std::vector<ObjectId>& persistentRoots() const { return persistentRoots_; }

    // --- frames and time -------------------------------------------------------------------
    // Refused (with an error line) while a frame runs; see the error policy above.
    void Frame();
    // Virtual clock only: advance by dt and run one frame.
    void Step(double dt = 1.0 / 60.0);
    void RunFor(double seconds, double dt = 1.0 / 60.0);
    // Steps until the condition holds (checked before each frame); false when the limit passed.
    bool RunUntil(const std::function<bool()>& condition, double limitSeconds, double dt = 1.0 / 60.0);
    // Virtual clock only, for headless runs: while a frame would do nothing (no component to
    // start, no Update that must run (Component::SkippableFrames), no tween, no sequence waiting
    // on a frame, fixed step or condition, no network client, input, render hook, destroy or
    // scene load pending), moves the clock on by frames of dt exactly as Step(dt) would, giving
    // each listed component its UpdateSkippedFrame, up to the last frame before a timed wait or
    // delayed call is due and not past untilTime. Returns how many frames it skipped; the caller
    // then steps the frame that has work.
    std::uint64_t SkipIdleFrames(double dt, double untilTime);
    // The delta the next frame of dt after `time` gets, from Step(dt) or SkipIdleFrames alike;
    // moves `time` on to that frame. For SkippableFrames answers that count ahead exactly.
    static double nextFrameDelta(double& time, double dt) {
        const double next = time + dt;
        const double delta = next - time > 0 ? next - time : 0.0;
        time = next;
        return delta;
    }
    // Real clock: frames until Quit(), at most fpsCap per second; calls idle(seconds) to wait.
    void RunRealtime(double fpsCap, const std::function<void(double)>& idle = {});
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    double time() const { return time_; }
    double deltaTime() const { return deltaTime_; }
    std::uint64_t frameCount() const { return frameCount_; }
    bool isVirtualClock() const { return virtualClock_ != nullptr; }
    bool hasPendingWork() const;

    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return paused_; }

    // --- services of the instance ----------------------------------------------------------
    Log& log() { return log_; }
    Random& random() { return random_; }
    Scheduler& scheduler() { return scheduler_; }
    SettingsStore& settings() { return *settings_; }
    Input& input() { return input_; }
    Audio& audio() { return audio_; }
    Vec2 canvasSize() const { return options_.canvasSize; }
    const EngineOptions& options() const { return options_; }

    // Network clients serviced once per frame while they live.
    void addServiced(std::weak_ptr<FrameServiced> client);
    // Called once per frame at the render step (the window or an offscreen target).
    void setRenderHook(std::function<void()> hook) { renderHook_ = std::move(hook); }
    // Frames are drawn (a render hook is set): work that only shapes the picture can otherwise be
    // done at once instead of spread over frames.
    bool drawsFrames() const { return static_cast<bool>(renderHook_); }

    // A per-app object of type T, made on first use (with Engine& when T takes it) and destroyed
    // with the engine, after the scene objects.
    template <class T>
    T& Instance();
    template <class T>
    T* FindInstance() const;

    // Find-or-create singletons keep their cached component here, under one lock per engine.
    std::recursive_mutex& singletonLock() { return singletonMutex_; }
    SlotId& singletonSlot(std::type_index type) { return singletons_[type]; }

private:
    friend class SceneObject;
    friend class Component;

    // Inline: an object's activity changes thousands of times a match, and each change comes
    // here for each of its components; most find only the OnEnable or OnDisable call to make.
    void activate(Component& c) {
        if (c.awoken_) {
            if (c.destroyed_) return;
        } else {
            awake(c);
        }
        if (c.enabled_ && !c.enableCalled_ && c.object_->activeInHierarchy_) {
            c.enableCalled_ = true;
            guarded("OnEnable", c, [&] { c.OnEnable(); });
        }
        listForFrames(c);
    }
    void deactivate(Component& c) {
        if (c.enableCalled_) {
            c.enableCalled_ = false;
            guarded("OnDisable", c, [&] { c.OnDisable(); });
        }
        // Sequences stop with their object; a merely disabled component keeps them.
        if (c.scheduled_ && !c.object_->activeInHierarchy_) scheduler_.stopAllOf(c.id_);
    }
    // A component's first activation: once each.
    [[gnu::noinline]] void awake(Component& c);
    void registerComponent(Component& c);
    // Most calls (every activation) find nothing to list: that answer is inline.
    void listForFrames(Component& c) {
        if (!listedActive(c)) return;
        if ((!c.started_ && !c.listedToStart_) ||
            (c.started_ && c.hasUpdate_ && !c.updatesOff_ && !c.listedToUpdate_))
            putOnFrameList(c);
    }
    void putOnFrameList(Component& c);
    void unlist(Component& c);
    void updateComponents();
    // Component::isActiveAndEnabled, inline for the frame lists' walks.
    static bool listedActive(const Component& c) {
        return c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy();
    }
    void advanceFrameClock();
    // Frame's work once it is allowed to run: inline in Frame and in Step, which steps most frames.
    void runFrame();
    // Idle as SkipIdleFrames means it; frames caps the frames the listed Updates can sit out.
    bool frameLoopIdle(double& due, std::uint64_t& frames, double dt) const;
    // Every frame ends with this; most have nothing to destroy, so that answer is inline.
    void flushDestroys() {
        if (!pendingObjectDestroys_.empty() || !pendingComponentDestroys_.empty() || deadInCreationOrder_ > 64)
            flushPendingDestroys();
    }
    void flushPendingDestroys();
    void destroyObjectNow(SceneObject& object);
    void finalizeComponent(Component& c);
    void loadPendingScene();
    void destroyEverything();
    // Runs call; an exception is logged with what and where, and goes no further.
    template <class F>
    void guarded(const char* what, std::string_view where, F&& call);
    template <class F>
    void guarded(const char* what, Component& c, F&& call);
    // The log line of a failed call, from inside its catch: out of line, so that the callers of
    // guarded (activation, the frame lists' walks) keep the small frames of their normal path.
    [[gnu::cold, gnu::noinline]] void reportFailure(const char* what, std::string_view where);
    // True (and logged) when a frame is running.
    bool refuseInFrame(const char* what) { return inFrame_ && refuseRunningFrame(what); }
    bool refuseRunningFrame(const char* what);
    std::vector<ObjectId>& rootsOf(const SceneObject& root);
    // forEachInDrawOrder's walk from one object, calling visit directly: Find walks most of the
    // scene, and a call through std::function per object and per step down added up.
    template <class F>
    void walkDrawOrder(ObjectId id, F& visit, bool includeInactive) const;
    template <class F>
    void walkAllInDrawOrder(F& visit, bool includeInactive) const;

    EngineOptions options_;
    Log log_;
    Random random_;
    std::unique_ptr<Clock> clock_;
    VirtualClock* virtualClock_ = nullptr;
    Scheduler scheduler_;
    std::unique_ptr<SettingsStore> settings_;
    Input input_;
    Audio audio_;

    SlotTable<std::unique_ptr<SceneObject>> objects_;
    SlotTable<Component*> components_;
    std::vector<SlotId> creationOrder_;
    std::uint64_t nextCreationIndex_ = 0;
    // The components a frame visits, by creation index: active and enabled ones not started yet,
    // and started ones that have an Update. One that turns inactive or disabled leaves its list at
    // the next pass and comes back when activated.
    // Sorted by creation index, like toUpdate_: nearly every entry is a component just made, put
    // at the end, and the frame's pass takes them all; the pass clears the ones it visits and
    // compacts the list once at its end.
    struct StartEntry {
        std::uint64_t index;
        SlotId id;  // none: taken during the pass
    };
    std::vector<StartEntry> toStart_;
    // Counts every entry put on or taken off toStart_, so the pass can tell a Start changed it.
    std::uint64_t startChanges_ = 0;
    bool walkingStart_ = false;
    // Sorted by creation index. Few components update, so a flat list is cheaper to keep than a
    // tree; the pass drops entries by clearing them and compacts the list once at its end. An
    // entry holds the component itself: a component leaves the list before it is freed
    // (finalizeComponent unlists it), so the frame's walks need no lookup by id.
    struct UpdateEntry {
        std::uint64_t index;
        Component* component;  // null: dropped during the pass
    };
    std::vector<UpdateEntry> toUpdate_;
    // The first entry of toUpdate_ at or after the creation index.
    std::vector<UpdateEntry>::iterator updateEntryAt(std::uint64_t index);
    // Counts every entry put on or taken off toUpdate_, so a walk can tell the list changed.
    std::uint64_t listChanges_ = 0;
    std::size_t deadInCreationOrder_ = 0;
    std::vector<ObjectId> sceneRoots_;
    std::vector<ObjectId> persistentRoots_;
    std::vector<ObjectId> pendingObjectDestroys_;
    std::vector<SlotId> pendingComponentDestroys_;

    std::unordered_map<std::string, SceneBuilder> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    bool hasPendingScene_ = false;

    std::vector<std::weak_ptr<FrameServiced>> serviced_;
    std::function<void()> renderHook_;

    double time_ = 0;
    double deltaTime_ = 0;
    std::uint64_t frameCount_ = 0;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool inFrame_ = false;

    std::recursive_mutex singletonMutex_;
    std::unordered_map<std::type_index, SlotId> singletons_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> instances_;
    std::vector<std::type_index> instanceOrder_;
    // Instance<T> by the type's number (instanceTypeNumber<T>), ahead of the hashed map (which
    // hashes the type's name): the game asks for its state objects thousands of times a match.
    std::vector<void*> instanceLookups_;
    static std::size_t nextInstanceTypeNumber();
    template <class T>
    static std::size_t instanceTypeNumber() {
        static const std::size_t number = nextInstanceTypeNumber();
        return number;
    }
    void rememberInstance(std::size_t number, void* object);
    // Instance's first lookup of a type: out of line, so that the lookups after it are inline.
    template <class T>
    [[gnu::noinline]] T& findOrMakeInstance(std::size_t number);
    bool closingInstances_ = false;  // the per-app objects are being destroyed

    // SceneObject::SetAsFirstSiblings's working lists, kept so that a call allocates nothing.
    std::vector<std::uint32_t> siblingMarks_;
    std::uint32_t siblingRound_ = 0;
    std::vector<ObjectId> siblingFront_;
};

// --- templates ---------------------------------------------------------------------------------

// Inline: the guard costs nothing until something throws.
template <class F>
[[gnu::always_inline]] inline void Engine::guarded(const char* what, std::string_view where, F&& call) {
    try {
        call();
    } catch (...) {
        reportFailure(what, where);
    }
}

template <class F>
[[gnu::always_inline]] inline void Engine::guarded(const char* what, Component& c, F&& call) {
    try {
        call();
    } catch (...) {
        reportFailure(what, c.object_->name());
    }
}

template <class T, class... Args>
T& SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    attach(std::move(component));
    return ref;
}

template <class T>
inline T* SceneObject::GetComponent() const {
    const std::type_info* type = &typeid(T);
    if (firstLookup_.type == type) return static_cast<T*>(firstLookup_.found);
    for (const TypeLookup& lookup : lookups_)
        if (lookup.type == type) return static_cast<T*>(lookup.found);
    return findComponent<T>();
}

template <class T>
T* SceneObject::findComponent() const {
    const std::type_info* type = &typeid(T);
    T* found = nullptr;
    for (const auto& c : components_)
        if (!c->isDestroyed())
            if (auto* t = dynamic_cast<T*>(c.get())) {
                found = t;
                break;
            }
    if (!firstLookup_.type) {
        firstLookup_ = {type, found};
    } else {
        // Objects asked for more than one type are asked for a few: room for them at once.
        if (lookups_.empty()) lookups_.reserve(4);
        lookups_.push_back({type, found});
    }
    return found;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (!c->isDestroyed())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (ObjectId id : children_)
        if (auto* child = engine_->resolve(id))
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
Ref<T>::Ref(T* component) {
    const Component* c = nullptr;
    if constexpr (std::is_base_of_v<Component, T>)
        c = component;
    else
        c = dynamic_cast<const Component*>(component);
    if (c) {
        engine_ = &c->engine();
        id_ = c->id();
    }
}

// Inline: the game dereferences its handles to squares, pawns and the table tens of thousands of
// times a match, and the lookup is a few instructions; an interface's cast stays out of line.
template <class T>
[[gnu::always_inline]] inline T* Ref<T>::get() const {
    if (!engine_) return nullptr;
    Component* c = engine_->resolveComponent(id_);
    if constexpr (std::is_base_of_v<Component, T>)
        return static_cast<T*>(c);
    else
        return c ? c->template castTo<T>() : nullptr;
}

template <class T>
[[gnu::noinline]] T* Component::castTo() {
    const std::type_info* type = &typeid(T);
    for (const CastLookup& known : casts_)
        if (known.type == type) return static_cast<T*>(known.cast);
    T* cast = dynamic_cast<T*>(this);
    casts_.push_back({type, cast});
    return cast;
}

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
    for (SlotId id : creationOrder_) {
        Component* c = resolveComponent(id);
        if (!c || c->isDestroyed() || c->gameObject().isDestroyed()) continue;
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
        if (auto* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (SlotId id : creationOrder_) {
        Component* c = resolveComponent(id);
        if (!c || c->isDestroyed() || c->gameObject().isDestroyed()) continue;
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    return out;
}

template <class T>
inline T& Engine::Instance() {
    const std::size_t number = instanceTypeNumber<T>();
    if (number < instanceLookups_.size())
        if (void* object = instanceLookups_[number]) return *static_cast<T*>(object);
    return findOrMakeInstance<T>(number);
}

template <class T>
T& Engine::findOrMakeInstance(std::size_t number) {
    auto key = std::type_index(typeid(T));
    auto it = instances_.find(key);
    if (it != instances_.end()) {
        rememberInstance(number, it->second.get());
        return *static_cast<T*>(it->second.get());
    }
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, Engine&>)
        made = std::make_shared<T>(*this);
    else
        made = std::make_shared<T>();
    T& ref = *made;
    instances_[key] = std::move(made);
    instanceOrder_.push_back(key);
    rememberInstance(number, &ref);
    return ref;
}

template <class T>
T* Engine::FindInstance() const {
    auto it = instances_.find(std::type_index(typeid(T)));
    return it == instances_.end() ? nullptr : static_cast<T*>(it->second.get());
}

inline SceneObject* ObjectRef::get() const { return engine_ ? engine_->resolve(id_) : nullptr; }

}  // namespace ludo
