/*
 * Queues window events and replays them in arrival order when route() runs, turning pointer events
 * into presses, drags, clicks and focus changes, and keys into edits of the focused field. A press
 * remembers the element it hit and the scroll view around it; later moves may turn it into a drag,
 * and the release decides whether it was a click. Elements are kept between events as SlotIds and
 * resolved again at use, so one that no longer resolves is passed over. Routed keys stay in
 * pressedKeys_ until endFrame(), so code asking keyPressedThisFrame() must run between route() and
 * endFrame().
 */
#include "platform/engine/input.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

void Input::pointerDown(Vec2 p) { queue_.push_back({Event::Kind::Down, p, {}, {}, false, 0}); }
void Input::pointerMove(Vec2 p) { queue_.push_back({Event::Kind::Move, p, {}, {}, false, 0}); }
void Input::pointerUp(Vec2 p) { queue_.push_back({Event::Kind::Up, p, {}, {}, false, 0}); }
void Input::text(const std::string& utf8) {
    queue_.push_back({Event::Kind::Text, {}, utf8, {}, false, 0});
}
void Input::key(Key k, bool shift) { queue_.push_back({Event::Kind::Key, {}, {}, k, shift, 0}); }
void Input::wheel(Vec2 p, float notches) {
    queue_.push_back({Event::Kind::Wheel, p, {}, {}, false, notches});
}

bool Input::keyPressedThisFrame(Key k) const {
    return std::find(pressedKeys_.begin(), pressedKeys_.end(), k) != pressedKeys_.end();
}

void Input::setClipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }

std::string Input::readClipboard() const {
    return clipboard_.read ? clipboard_.read() : localClipboard_;
}

void Input::writeClipboard(const std::string& text) {
    if (clipboard_.write) clipboard_.write(text);
    else localClipboard_ = text;
}

namespace {

bool contains(const SceneObject& o, Vec2 canvasPoint) {
    // Taking the point into the object's own space makes rotation and scale need no case of their
    // own. Edges count as inside: with size 100 by 40, local (100, 40) hits and (100.5, 40)
    // misses.
    Vec2 local = o.toCanvas().inverse().apply(canvasPoint);
    Vec2 size = o.size();
    return local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
}

bool usable(const Component& c) { return !c.isDestroyed() && c.enabled(); }

// The component that takes pointer input on this object: a selectable, else a blocking graphic,
// else a scroll view (so a press on a list's empty space can still drag it).
Component* pointerTarget(SceneObject& o) {
    // Separate passes make the kind of component outrank its place in the list: a background
    // graphic listed before a button still yields the button.
    for (const auto& c : o.components())
        if (usable(*c) && dynamic_cast<Selectable*>(c.get())) return c.get();
    for (const auto& c : o.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && usable(*g) && g->raycastTarget) return g;
    for (const auto& c : o.components())
        if (usable(*c) && dynamic_cast<ScrollRect*>(c.get())) return c.get();
    return nullptr;
}

ScrollRect* usableScrollRect(const SceneObject& o) {
    ScrollRect* s = o.GetComponent<ScrollRect>();
    return s && s->enabled() ? s : nullptr;
}

// The scroll view holding a hit element: on its object or the nearest above it.
ScrollRect* enclosingScrollRect(Engine& engine, SlotId hit) {
    // A hit of none gives a null component, so the loop does not start and the answer is null.
    Component* c = engine.resolveComponent(hit);
    for (SceneObject* o = c ? &c->gameObject() : nullptr; o; o = o->parent().get())
        if (ScrollRect* s = usableScrollRect(*o)) return s;
    return nullptr;
}

// Accepts null and components of other types, answering null for both, so callers can pass
// whatever they found.
InputField* focusable(Component* c) {
    auto* field = dynamic_cast<InputField*>(c);
    if (!field || field->isDestroyed() || !field->isActiveAndEnabled()) return nullptr;
    return field->interactable && !field->readOnly ? field : nullptr;
}

}  // namespace

SlotId Input::hitTest(Engine& engine, Vec2 point) const {
    SlotId top;
    // Each later hit overwrites top, so the element drawn last wins. An object the point misses
    // still returns true, because its children may reach outside its rectangle.
    engine.forEachInDrawOrder([&](SceneObject& o) {
        if (o.isDestroyed()) return false;
        const bool inside = contains(o, point);
        // A scroll view's content outside its viewport cannot be hit.
        if (!inside && usableScrollRect(o)) return false;
        if (Component* target = pointerTarget(o); target && inside) top = target->id();
        return true;
    });
    return top;
}

void Input::clearFocus(Engine& engine) {
    // focused_ is emptied before endEdit() runs, so whatever that sets off already sees no focused
    // field.
    SlotId was = std::exchange(focused_, {});
    if (auto* field = dynamic_cast<InputField*>(engine.resolveComponent(was))) field->endEdit();
}

void Input::setFocus(Engine& engine, InputField* field) {
    // Focusing the field that already has the keyboard must not end its edit and begin another.
    if (field && field->id() == focused_ && field->focused()) return;
    clearFocus(engine);
    // Checked after the old field let go: a field that cannot be edited leaves nothing focused.
    if (!focusable(field)) return;
    field->focus();
    // focus() may decline, so the id is recorded only once the field says it has the keyboard.
    if (field->focused()) focused_ = field->id();
}

void Input::moveFocus(Engine& engine, int step) {
    std::vector<InputField*> fields;
    engine.forEachInDrawOrder([&](SceneObject& o) {
        if (o.isDestroyed()) return false;
        for (const auto& c : o.components())
            if (InputField* f = focusable(c.get())) fields.push_back(f);
        return true;
    });
    // Only fields a tap could reach: none under a popup's dim or scrolled out of a list.
    std::erase_if(fields, [&](InputField* f) {
        const SceneObject& o = f->gameObject();
        const Vec2 size = o.size();
        // The centre is tested as a tap would be: a 200 by 40 field is probed at its local (100,
        // 20) and dropped if anything else answers there.
        return hitTest(engine, o.toCanvas().apply({size.x * 0.5f, size.y * 0.5f})) != f->id();
    });
    if (fields.empty()) return;
    const auto n = static_cast<long>(fields.size());
    long at = -1;
    for (long i = 0; i < n; ++i)
        if (fields[static_cast<std::size_t>(i)]->id() == focused_) at = i;
    // With nothing focused, forward starts at the first field and backward at the last. The second
    // % n is needed because % keeps a negative sign: with 3 fields, stepping back from 0 gives -1,
    // then 2, then 2.
    long next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    InputField* field = fields[static_cast<std::size_t>(next)];
    setFocus(engine, field);
    if (field->focused()) field->selectAll();
}

void Input::dragTo(Engine& engine, Vec2 point) {
    auto* view = dynamic_cast<ScrollRect*>(engine.resolveComponent(dragView_));
    if (!view || !view->isActiveAndEnabled()) return;
    // Measured from the press, not from the previous move, so rounding does not build up over a
    // long drag.
    const float dy = point.y - dragStart_.y;
    if (!dragging_) {
        // The threshold is in the view's own units, as its layout is.
        const Affine m = view->gameObject().toCanvas();
        // The hypotenuse is how long one of the view's vertical units is on the canvas. At scale
        // 2, moving 10 canvas units counts as 5. The lower bound prevents a division by zero for a
        // view scaled to nothing.
        const float unitsPerCanvas = 1.0f / std::max(1e-6f, std::hypot(m.c, m.d));
        if (std::fabs(dy) * unitsPerCanvas < view->dragThreshold) return;
        dragging_ = true;
        pressed_ = {};  // the press scrolls; it clicks nothing
    }
    const Affine m = view->gameObject().toCanvas();
    // Content follows the pointer: starting at offset 50 and scale 2, dragging down by 20 gives 50
    // - 10 = 40. The distance covered before the threshold is included.
    view->setScrollOffset(dragStartOffset_ - dy / std::max(1e-6f, std::hypot(m.c, m.d)));
}

void Input::tapField(Engine& engine, InputField& field, Vec2 point) {
    // Decided before setFocus(), which would make field.focused() true for a first tap as well. A
    // field that lost the focus between two taps starts counting afresh.
    const bool second = lastTapField_ == field.id() && field.focused() &&
                        engine.time() - lastTapTime_ <= doubleTapSeconds;
    setFocus(engine, &field);
    if (!field.focused()) return;
    lastTapField_ = field.id();
    lastTapTime_ = engine.time();
    if (second) {
        field.selectAll();
        lastTapField_ = {};  // a third tap places the caret again
        return;
    }
    // Without a locator, or when it has no answer, the caret stays where it is.
    if (caretLocator_)
        if (std::optional<std::size_t> at = caretLocator_(field, point)) field.moveCaretTo(*at);
}

void Input::routeKey(Engine& engine, const Event& e) {
    // Recorded before any field sees it, so game code can also ask about keys that a field uses.
    pressedKeys_.push_back(e.key);
    auto* field = dynamic_cast<InputField*>(engine.resolveComponent(focused_));
    if (field && !field->isActiveAndEnabled()) {
        clearFocus(engine);  // a hidden field takes no keys
        field = nullptr;
    }
    // Handled ahead of the field check, so Tab can give focus when no field has it.
    if (e.key == Key::Tab) {
        moveFocus(engine, e.shift ? -1 : 1);
        return;
    }
    if (!field) return;
    switch (e.key) {
        case Key::Backspace: field->backspace(); break;
        case Key::Delete: field->deleteForward(); break;
        case Key::Left:
            // A plain arrow collapses a selection to its edge instead of stepping: with 2 to 5
            // selected, Left goes to 2 and Right to 5. With shift the selection is extended.
            if (field->hasSelection() && !e.shift) field->moveCaretTo(field->selectionStart());
            else field->moveCaretBy(-1, e.shift);
            break;
        case Key::Right:
            if (field->hasSelection() && !e.shift) field->moveCaretTo(field->selectionEnd());
            else field->moveCaretBy(1, e.shift);
            break;
        case Key::Up:
        case Key::Home: field->moveCaretTo(0, e.shift); break;
        case Key::Down:
        case Key::End: field->moveCaretTo(field->length(), e.shift); break;
        case Key::SelectAll: field->selectAll(); break;
        case Key::Copy:
            // An empty result leaves the clipboard's earlier content in place.
            if (std::string s = field->copy(); !s.empty()) writeClipboard(s);
            break;
        case Key::Cut:
            if (std::string s = field->cut(); !s.empty()) writeClipboard(s);
            break;
        case Key::Paste: field->typeText(readClipboard()); break;
        case Key::Enter: {
            // Held as a Ref because ending the edit runs listeners, which may destroy the field;
            // it is looked up again before submit().
            Ref<InputField> submitted = field;
            clearFocus(engine);
            if (InputField* f = submitted.get()) f->submit();
            break;
        }
        default: break;
    }
}

void Input::route(Engine& engine) {
    if (queue_.empty()) return;  // most frames: nothing came in
    // Events queued by handlers during routing land in the emptied queue_ and wait for the next
    // route(), so they do not disturb this loop.
    std::vector<Event> events = std::move(queue_);
    queue_.clear();
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Kind::Down: {
                pointer_ = e.point;
                pointerHeld_ = true;
                pressed_ = hitTest(engine, e.point);
                dragging_ = false;
                dragView_ = {};
                // Noted even when the press hit a button inside the view, so a drag can begin on
                // top of it.
                if (ScrollRect* view = enclosingScrollRect(engine, pressed_)) {
                    dragView_ = view->id();
                    dragStart_ = e.point;
                    dragStartOffset_ = view->scrollOffset();
                }
                break;
            }
            case Event::Kind::Move:
                pointer_ = e.point;
                if (pointerHeld_) dragTo(engine, e.point);
                break;
            case Event::Kind::Up: {
                pointer_ = e.point;
                // The release point counts as a last move, so a press and a distant release with
                // no move between them still scroll.
                if (pointerHeld_) dragTo(engine, e.point);
                pointerHeld_ = false;
                dragView_ = {};
                // A finished drag stops here, leaving the focus as it was.
                if (std::exchange(dragging_, false)) break;
                SlotId released = hitTest(engine, e.point);
                SlotId pressed = std::exchange(pressed_, {});
                // Releasing over a different element clicks nothing and keeps the focus; releasing
                // over no element lets it go.
                if (released.isNone() || released != pressed) {
                    if (released.isNone()) clearFocus(engine);
                    break;
                }
                Component* target = engine.resolveComponent(released);
                if (auto* field = dynamic_cast<InputField*>(target)) {
                    tapField(engine, *field, e.point);
                } else {
                    // The edit ends before the click runs, so a click handler finds the field's
                    // edit already finished.
                    if (focused_ != released) clearFocus(engine);
                    if (auto* button = dynamic_cast<Button*>(target)) button->Click();
                    else if (auto* toggle = dynamic_cast<Toggle*>(target)) toggle->Click();
                }
                break;
            }
            case Event::Kind::Text:
                if (auto* field = dynamic_cast<InputField*>(engine.resolveComponent(focused_)))
                    if (field->isActiveAndEnabled()) field->typeText(e.text);
                break;
            case Event::Kind::Key:
                routeKey(engine, e);
                break;
            case Event::Kind::Wheel:
                // Uses the event's own point and leaves pointer_ alone. One notch up with a
                // wheelStep of 40 scrolls by -40, towards the top.
                if (ScrollRect* view = enclosingScrollRect(engine, hitTest(engine, e.point)))
                    if (view->isActiveAndEnabled()) view->scrollBy(-e.amount * view->wheelStep);
                break;
        }
    }
}

}  // namespace ludo
