#include "platform/engine/input.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void Input::pointerDown(Vec2 p) { queue_.push_back({Event::Kind::Down, p, {}, {}}); }
void Input::pointerUp(Vec2 p) { queue_.push_back({Event::Kind::Up, p, {}, {}}); }
void Input::text(const std::string& utf8) { queue_.push_back({Event::Kind::Text, {}, utf8, {}}); }
void Input::key(Key k) { queue_.push_back({Event::Kind::Key, {}, {}, k}); }

bool Input::keyPressedThisFrame(Key k) const {
    return std::find(pressedKeys_.begin(), pressedKeys_.end(), k) != pressedKeys_.end();
}

namespace {

bool contains(const SceneObject& o, Vec2 canvasPoint) {
    Vec2 local = o.toCanvas().inverse().apply(canvasPoint);
    Vec2 size = o.size();
    return local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
}

// The component that takes pointer input on this object: a selectable, else a blocking graphic.
Component* pointerTarget(SceneObject& o) {
    for (const auto& c : o.components()) {
        if (c->isDestroyed() || !c->enabled()) continue;
        if (dynamic_cast<Selectable*>(c.get())) return c.get();
    }
    for (const auto& c : o.components()) {
        if (c->isDestroyed() || !c->enabled()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->raycastTarget) return c.get();
    }
    return nullptr;
}

}  // namespace

SlotId Input::hitTest(Engine& engine, Vec2 point) const {
    SlotId top;
    engine.forEachInDrawOrder([&](SceneObject& o) {
        if (o.isDestroyed()) return false;
        if (Component* target = pointerTarget(o); target && contains(o, point)) top = target->id();
        return true;
    });
    return top;
}

void Input::clearFocus(Engine& engine) {
    if (auto* field = dynamic_cast<InputField*>(engine.resolveComponent(focused_))) field->endEdit();
    focused_ = {};
}

void Input::route(Engine& engine) {
    std::vector<Event> events = std::move(queue_);
    queue_.clear();
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Kind::Down: {
                pointer_ = e.point;
                pointerHeld_ = true;
                pressed_ = hitTest(engine, e.point);
                break;
            }
            case Event::Kind::Up: {
                pointer_ = e.point;
                pointerHeld_ = false;
                SlotId released = hitTest(engine, e.point);
                SlotId pressed = std::exchange(pressed_, {});
                if (released.isNone() || released != pressed) {
                    if (released.isNone()) clearFocus(engine);
                    break;
                }
                Component* target = engine.resolveComponent(released);
                if (focused_ != released) clearFocus(engine);
                if (auto* field = dynamic_cast<InputField*>(target)) {
                    field->focus();
                    if (field->focused()) focused_ = field->id();
                } else if (auto* button = dynamic_cast<Button*>(target)) {
                    button->Click();
                } else if (auto* toggle = dynamic_cast<Toggle*>(target)) {
                    toggle->Click();
                }
                break;
            }
            case Event::Kind::Text:
                if (auto* field = dynamic_cast<InputField*>(engine.resolveComponent(focused_)))
                    field->typeText(e.text);
                break;
            case Event::Kind::Key:
                pressedKeys_.push_back(e.key);
                if (auto* field = dynamic_cast<InputField*>(engine.resolveComponent(focused_))) {
                    if (e.key == Key::Backspace) field->backspace();
                    if (e.key == Key::Enter || e.key == Key::Tab) clearFocus(engine);
                }
                break;
        }
    }
}

}  // namespace ludo
