// The base of every component. The engine calls, in this order:
//   Awake      once, when the object is first active in the hierarchy (at once if it already is)
//   OnEnable   each time the component becomes enabled on an active object
//   Start      once, before the first Update, only while enabled
//   Update     every frame while enabled on an active object
//   OnDisable  each time it stops being enabled-and-active (also before destruction)
//   OnDestroy  once, at the end of the frame it was destroyed in (only if it was awoken)
//   OnApplicationPause(paused) when the app goes to the background and back
// Components are owned by their scene object; keep Ref<T> handles across frames, never pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/scheduler.h"
#include "platform/engine/sequence.h"
#include "platform/engine/signal.h"

namespace ludo {

class Engine;
class SceneObject;
class ObjectRef;

class Component {
public:
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Engine& engine() const { return *engine_; }
    SceneObject& gameObject() const { return *object_; }
    ObjectRef objectRef() const;
    SlotId id() const { return id_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;
    bool isDestroyed() const { return destroyed_; }

    // Ends when the component is destroyed; for bounding the life of outside callbacks.
    std::weak_ptr<void> lifetime() const {
        // Made on first use: most components never hand one out, and a scene makes hundreds.
        if (!alive_ && !lifetimeEnded_) alive_ = std::make_shared<int>(0);
        return alive_;
    }
    // Keeps a listener registration (a Signal, an event, a service) until this component is
    // destroyed; it ends right after OnDestroy.
    void keepConnection(Connection connection) { connections_.emplace_back(std::move(connection)); }

    // Timed sequences owned by this component.
    SequenceId StartCoroutine(Sequence sequence);
    void StopCoroutine(SequenceId id);
    void StopAllCoroutines();

    // Named delayed calls owned by this component.
    void Invoke(const std::string& name, double delaySeconds, std::function<void()> call);
    // A literal name is not made into a string first: the scheduler keeps each name once.
    void Invoke(const char* name, double delaySeconds, std::function<void()> call);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    // Value tweens owned by this component.
    TweenId Tween(TweenParams params);
    void CancelTween(TweenId id);

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Components that do not override Update leave the engine's update list after this first
    // call (so an override must not call this one).
    virtual void Update() { hasUpdate_ = false; }
    // An Update with nothing to do until something changes takes its component off the frame's
    // update list (false) and whatever changes it puts it back (true), in its place in creation
    // order: headless runs can then pass over frames in which nothing updates. Off takes effect
    // before the next Update call (after the current one, when called from it).
    void SetUpdating(bool on) {
        // Inline: most calls find it so already (an Animator's every Play, a paused clock).
        if (updatesOff_ == on) changeUpdating(on);
    }
    // Headless runs pass over idle frames (Engine::SkipIdleFrames). A listed component lets that
    // happen for as many coming frames of dt as this answers (0, the default: its Update must
    // run every frame), and gets UpdateSkippedFrame in each of them instead. An Update that only
    // mirrors state into the picture answers "any number"; one that counts time answers the
    // frames before its next visible effect and counts them in UpdateSkippedFrame.
    static constexpr std::uint64_t kAnyFrames = ~std::uint64_t{0};
    virtual std::uint64_t SkippableFrames(double /*dt*/) const { return 0; }
    virtual void UpdateSkippedFrame() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

private:
    friend class Engine;
    friend class SceneObject;
    template <class>
    friend class Ref;

    // The component as T, for a handle to an interface it may implement (Ref<T>). Its type never
    // changes, so each type's cast (a cross-cast: hundreds of instructions) is made once.
    void changeUpdating(bool on);
    template <class T>
    T* castTo();
    struct CastLookup {
        const std::type_info* type;
        void* cast;  // a T*
    };
    std::vector<CastLookup> casts_;

    Engine* engine_ = nullptr;
    SceneObject* object_ = nullptr;
    SlotId id_;
    std::uint64_t creationIndex_ = 0;  // position in creation order
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran without a matching OnDisable yet
    bool destroyed_ = false;     // destroy requested
    bool hasUpdate_ = true;      // until the base Update runs
    bool updatesOff_ = false;    // SetUpdating(false)
    bool listedToStart_ = false;
    bool listedToUpdate_ = false;
    bool scheduled_ = false;  // has started a sequence, invoke or tween: the scheduler may hold its work
    bool lifetimeEnded_ = false;  // destroyed: lifetime() hands out an ended one
    mutable std::shared_ptr<int> alive_;
    std::vector<ScopedConnection> connections_;
};

}  // namespace ludo
