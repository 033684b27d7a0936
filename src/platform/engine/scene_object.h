// Scene objects: a name, a tag, an active flag (effective activity follows the parents), ordered
// children (sibling order is drawing order: first drawn first), a layout rectangle and owned
// components. Objects are owned by the engine; hold ObjectRef handles, which read as none once the
// object is destroyed.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/rect_transform.h"

namespace ludo {

class Component;
class Engine;
class SceneObject;

using ObjectId = SlotId;

// Dereferencing (-> or *) a handle that reads as none is a bug in the caller: the program stops
// with this message rather than going on with a null object. Test the handle first (if (ref)).
[[noreturn]] void staleHandleDereferenced(const char* kind, SlotId id);

class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(Engine* engine, ObjectId id) : engine_(engine), id_(id) {}

    // Null when the handle is none or its object is gone. Defined inline in engine.h, which every
    // user of a handle includes: a handle is read on every step of the game.
    inline SceneObject* get() const;
    SceneObject* operator->() const { return live(); }
    SceneObject& operator*() const { return *live(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

private:
    SceneObject* live() const {
        SceneObject* o = get();
        if (!o) staleHandleDereferenced("an object", id_);
        return o;
    }
    Engine* engine_ = nullptr;
    ObjectId id_;
};

// A safe handle to a component of type T. T may also be an interface a component implements
// (Ref<IMiniGame>): the handle then finds the component and casts it to T.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* component);  // NOLINT: implicit from a live component
    template <class U>
    Ref(const Ref<U>& other) : engine_(other.engine_), id_(other.id_) {
        static_assert(std::is_base_of_v<T, U>);
    }

    // Null when the handle is none or its component is gone.
    T* get() const;
    T* operator->() const { return live(); }
    T& operator*() const { return *live(); }
    explicit operator bool() const { return get() != nullptr; }
    SlotId id() const { return id_; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }

private:
    T* live() const {
        T* c = get();
        if (!c) staleHandleDereferenced("a component", id_);
        return c;
    }
    template <class U>
    friend class Ref;
    Engine* engine_ = nullptr;
    SlotId id_;
};

class SceneObject {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    Engine& engine() const { return *engine_; }
    ObjectId id() const { return id_; }
    ObjectRef ref() const { return {engine_, id_}; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(const std::string& tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Inline: the game asks for the state an object already has about as often as for a change.
    void SetActive(bool active) {
        if (activeSelf_ != active) changeActiveSelf(active);
    }
    // Switches the component's updates back on (Component::SetUpdating) whenever this object's own
    // active state changes: a component that shows it can rest until then instead of polling it.
    void wakeOnActiveChange(const Component& component);

    // Parent and children. A parent of none makes the object a root of its scene.
    ObjectRef parent() const { return {engine_, parent_}; }
    void setParent(ObjectRef parent);
    const std::vector<ObjectId>& childIds() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    ObjectRef child(int index) const;
    ObjectRef findChild(const std::string& name) const;  // direct children only
    int siblingIndex() const;
    void SetAsFirstSibling();
    void SetAsLastSibling();
    // As SetAsFirstSibling on each object in turn (the last one ends up first), in one pass over
    // the sibling list when they all share it.
    static void SetAsFirstSiblings(const std::vector<SceneObject*>& objects);
    void SetSiblingIndex(int index);

    RectTransform& rect() { return rect_; }
    const RectTransform& rect() const { return rect_; }
    // Size of this object's rectangle and its mapping into canvas space.
    Vec2 size() const;
    Affine toCanvas() const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Survives scene loads (moves the object, as a root, to the persistent scene).
    void DontDestroyOnLoad();
    bool survivesSceneLoad() const;
    bool isDestroyed() const { return destroyRequested_; }

private:
    friend class Engine;
    friend class Component;
    SceneObject(Engine& engine, ObjectId id, std::string name);

    Component& attach(std::unique_ptr<Component> component);
    void changeActiveSelf(bool active);
    void refreshActivity();  // recompute activeInHierarchy for this subtree
    // Out of line: most objects whose activity changes have no children, and their refresh then
    // keeps no list of them.
    [[gnu::noinline]] void refreshChildren();
    std::vector<ObjectId>& siblings();

    Engine* engine_;
    ObjectId id_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    bool destroyRequested_ = false;
    ObjectId parent_;
    std::vector<ObjectId> children_;
    std::vector<SlotId> activeWatchers_;  // components woken by SetActive
    RectTransform rect_;
    std::vector<std::unique_ptr<Component>> components_;
    // GetComponent<T> answers by type (found or not), cleared whenever a component is added or
    // marked destroyed: the casts run once per type rather than on every lookup. The first type
    // asked is answered from the object itself: most objects are asked for that one alone.
    struct TypeLookup {
        const std::type_info* type;
        void* found;  // a T*
    };
    mutable TypeLookup firstLookup_{nullptr, nullptr};
    mutable std::vector<TypeLookup> lookups_;  // the types asked after the first
    void forgetLookups() {
        firstLookup_.type = nullptr;
        lookups_.clear();
    }
    // GetComponent<T> when the type is not looked up yet: out of line, so that the answered
    // lookups are inline at the caller.
    template <class T>
    [[gnu::noinline]] T* findComponent() const;
};

}  // namespace ludo
