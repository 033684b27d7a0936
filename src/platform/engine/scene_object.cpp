/*
 * Keeps the scene's object tree: parent and child links, sibling order, effective activity and
 * rectangles in canvas space. Links are ids resolved through the engine at each use, so an id
 * whose object is gone is skipped or reads as no parent. An object and its siblings share one
 * ordered list, held by the parent or, for roots, by the engine, and the reordering code edits
 * that list in place. Activity flows down from an object to its components and then its children,
 * while sizes and transforms are worked out by climbing to the canvas.
 */
#include "platform/engine/scene_object.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/engine/engine.h"

namespace ludo {

void staleHandleDereferenced(const char* kind, SlotId id) {
    std::fprintf(stderr,
                 "ludo: a handle to %s that is gone (or none) was dereferenced (slot %u, generation "
                 "%u); test the handle before using it\n",
                 kind, id.index, id.generation);
    std::abort();
}


SceneObject::SceneObject(Engine& engine, ObjectId id, std::string name)
    : engine_(&engine), id_(id), name_(std::move(name)) {}

// Defined here because the header only declares Component, and destroying the owned components
// needs the complete type.
SceneObject::~SceneObject() = default;

// Takes ownership and returns a reference that outlasts growth of the vector, since only the
// owning pointers move. The back pointers are set before the engine sees the component, so its
// callbacks can already reach the object.
Component& SceneObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.engine_ = engine_;
    c.object_ = this;
    // Objects carry a few components: room for them at once instead of growing one by one.
    if (components_.empty()) components_.reserve(4);
    components_.push_back(std::move(component));
    // Cached lookups include "not found" answers, which the new component may have made wrong;
    // they go before any callback can ask.
    forgetLookups();
    engine_->registerComponent(c);
    if (activeInHierarchy_) engine_->activate(c);
    return c;
}

// Watchers are woken after the refresh, even if an inactive parent leaves the effective state as
// it was.
void SceneObject::changeActiveSelf(bool active) {
    activeSelf_ = active;
    refreshActivity();
    for (std::size_t i = 0; i < activeWatchers_.size(); ++i)
        if (Component* c = engine_->resolveComponent(activeWatchers_[i])) c->SetUpdating(true);
}

void SceneObject::wakeOnActiveChange(const Component& component) {
    if (std::find(activeWatchers_.begin(), activeWatchers_.end(), component.id()) == activeWatchers_.end())
        activeWatchers_.push_back(component.id());
}

void SceneObject::refreshActivity() {
    SceneObject* p = engine_->resolve(parent_);
    bool now = activeSelf_ && (!p || p->activeInHierarchy_);
    // Stopping here spares the whole subtree: children depend on this object only through the
    // effective state. Switching an object off under an inactive parent, for example, calls
    // nothing.
    if (now == activeInHierarchy_) return;
    // Stored before the callbacks run, so a nested change compares against the new state. If one
    // flips it back, the nested call has handled all components and the loop below stops.
    activeInHierarchy_ = now;
    // Parents before children both ways; a callback may flip the state again, so re-check.
    for (std::size_t i = 0; i < components_.size() && activeInHierarchy_ == now; ++i) {
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        if (now)
            engine_->activate(c);
        else
            engine_->deactivate(c);
    }
    if (!children_.empty()) refreshChildren();
}

void SceneObject::refreshChildren() {
    // The children there now (callbacks may add or move some), kept on the stack unless there are
    // many.
    constexpr std::size_t kFewKids = 16;
    const std::size_t kidCount = children_.size();
    std::array<ObjectId, kFewKids> few;
    std::vector<ObjectId> many;
    const ObjectId* kids = few.data();
    if (kidCount > kFewKids) {
        many = children_;
        kids = many.data();
    } else {
        std::copy(children_.begin(), children_.end(), few.begin());
    }
    // Ids rather than pointers, because one child's callbacks may destroy a later one. A child
    // moved away meanwhile just recomputes from its new parent.
    for (std::size_t i = 0; i < kidCount; ++i)
        if (SceneObject* child = engine_->resolve(kids[i])) child->refreshActivity();
}

std::vector<ObjectId>& SceneObject::siblings() {
    if (SceneObject* p = engine_->resolve(parent_)) return p->children_;
    return engine_->rootsOf(*this);
}

void SceneObject::setParent(ObjectRef parent) {
    SceneObject* newParent = parent.get();
    // Starts at the new parent itself, so an object is also refused as its own parent. A cycle
    // would make the climbs in size and toCanvas endless.
    for (SceneObject* p = newParent; p; p = engine_->resolve(p->parent_))
        if (p == this) {
            engine_->log().error("setParent: \"" + name_ + "\" cannot be its own ancestor");
            return;
        }
    // Must come before parent_ and persistent_ change, as the current list is found through them.
    std::erase(siblings(), id_);
    if (newParent) {
        parent_ = newParent->id_;
        newParent->children_.push_back(id_);
    } else {
        parent_ = {};
        // A persistent root given no parent thus returns to the scene's roots and loses its
        // persistence.
        engine_->sceneRoots_.push_back(id_);
        persistent_ = false;
    }
    refreshActivity();
}

ObjectRef SceneObject::child(int index) const {
    if (index < 0 || index >= childCount()) return {};
    return {engine_, children_[static_cast<std::size_t>(index)]};
}

ObjectRef SceneObject::findChild(const std::string& name) const {
    for (ObjectId id : children_)
        if (SceneObject* c = engine_->resolve(id); c && c->name_ == name) return c->ref();
    return {};
}

int SceneObject::siblingIndex() const {
    auto& list = const_cast<SceneObject*>(this)->siblings();
    auto it = std::find(list.begin(), list.end(), id_);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void SceneObject::SetAsFirstSibling() { SetSiblingIndex(0); }
// Any index past the end is clamped to the last place.
void SceneObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// With siblings A B C D E and objects {B, D}, the front becomes D B, then A C are appended; the
// scan ends at D, so E is never touched and the result is D B A C E.
void SceneObject::SetAsFirstSiblings(const std::vector<SceneObject*>& objects) {
    if (objects.empty()) return;
    const SceneObject& first = *objects.front();
    Engine& engine = *first.engine_;
    auto& list = objects.front()->siblings();
    // Live objects have distinct slot indices: a mark per index tells the moved ones. The marks
    // and the new front are the engine's, kept between calls; a mark is this call's round number,
    // so nothing needs clearing.
    std::uint32_t top = 0;
    bool shared = true;
    for (SceneObject* o : objects) {
        // The same parent (and, for roots, the same root list) is the same sibling list.
        shared = shared && o->parent_ == first.parent_ && o->persistent_ == first.persistent_;
        top = std::max(top, o->id_.index);
    }
    if (shared) {
        std::vector<std::uint32_t>& marks = engine.siblingMarks_;
        if (marks.size() <= top) marks.resize(top + 1, 0);
        // When the round number wraps to 0, old marks could match a coming round, and 0 itself
        // means unmarked: the marks are wiped and counting restarts at 1.
        if (++engine.siblingRound_ == 0) {
            std::fill(marks.begin(), marks.end(), 0);
            engine.siblingRound_ = 1;
        }
        const std::uint32_t round = engine.siblingRound_;
        for (SceneObject* o : objects) {
            if (marks[o->id_.index] == round) {
                shared = false;  // listed twice
                break;
            }
            marks[o->id_.index] = round;
        }
        if (shared) {
            // Only the stretch up to the last moved one changes: the moved ones last-moved first,
            // then the others of that stretch in their order.
            std::vector<ObjectId>& front = engine.siblingFront_;
            front.clear();
            for (auto it = objects.rbegin(); it != objects.rend(); ++it) front.push_back((*it)->id_);
            std::size_t found = 0, end = 0;
            for (; end < list.size() && found < objects.size(); ++end) {
                const ObjectId id = list[end];
                if (id.index <= top && marks[id.index] == round)
                    ++found;
                else
                    front.push_back(id);
            }
            // All found means front holds exactly as many ids as the stretch scanned, so the copy
            // fits. Otherwise the list is still unchanged for the one-by-one path below.
            if (found == objects.size()) {
                std::copy(front.begin(), front.end(), list.begin());
                return;
            }
        }
    }
    for (SceneObject* o : objects) o->SetAsFirstSibling();
}

void SceneObject::SetSiblingIndex(int index) {
    auto& list = siblings();
    const auto from = std::find(list.begin(), list.end(), id_);
    // Past this check the list has at least one entry, so size() - 1 below cannot wrap around.
    if (from == list.end()) return;
    const auto to = list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                       static_cast<std::size_t>(std::max(index, 0)), list.size() - 1));
    // The entries in between shift by one, in one move.
    if (to < from)
        std::move_backward(to, from, from + 1);
    else if (from < to)
        std::move(from + 1, to + 1, from);
    *to = id_;
}

Vec2 SceneObject::size() const {
    SceneObject* p = engine_->resolve(parent_);
    return rect_.size(p ? p->size() : engine_->canvasSize());
}

// Maps through this object's parent first, then through each ancestor up to the canvas.
Affine SceneObject::toCanvas() const {
    SceneObject* p = engine_->resolve(parent_);
    Vec2 parentSize = p ? p->size() : engine_->canvasSize();
    Affine local = rect_.toParent(parentSize);
    return p ? local.then(p->toCanvas()) : local;
}

// Persistence belongs to a whole tree: called on a nested object, this moves its topmost ancestor,
// with everything under it.
void SceneObject::DontDestroyOnLoad() {
    SceneObject* root = this;
    while (SceneObject* p = engine_->resolve(root->parent_)) root = p;
    if (root->persistent_) return;
    std::erase(engine_->sceneRoots_, root->id_);
    engine_->persistentRoots_.push_back(root->id_);
    root->persistent_ = true;
}

}  // namespace ludo

namespace ludo {

bool SceneObject::survivesSceneLoad() const {
    const SceneObject* root = this;
    while (SceneObject* p = engine_->resolve(root->parent_)) root = p;
    return root->persistent_;
}

}  // namespace ludo
