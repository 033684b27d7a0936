// Input of one engine, in canvas coordinates. The window (or a test) queues events; the engine
// routes them at the start of the next frame: a press goes to the topmost element under the pointer
// that takes pointer input (children drawn later are on top); a release over the same interactable
// element clicks it. Text goes to the focused input field. Escape is the back key.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/geometry.h"
#include "platform/engine/handle.h"

namespace ludo {

class Engine;

enum class Key { Escape, Enter, Backspace, Tab, Left, Right, Space };

class Input {
public:
    // Queued; routed at the start of the next frame.
    void pointerDown(Vec2 canvasPoint);
    void pointerUp(Vec2 canvasPoint);
    void text(const std::string& utf8);
    void key(Key key);
    // A press and release at one point: what a tap or a mouse click is.
    void tap(Vec2 canvasPoint) {
        pointerDown(canvasPoint);
        pointerUp(canvasPoint);
    }

    // During the frame after the key was queued.
    bool keyPressedThisFrame(Key key) const;
    bool backPressed() const { return keyPressedThisFrame(Key::Escape); }
    Vec2 pointerPosition() const { return pointer_; }
    bool pointerHeld() const { return pointerHeld_; }

    // The input field that takes text, if any.
    SlotId focusedField() const { return focused_; }
    void clearFocus(Engine& engine);

    // Engine side.
    void route(Engine& engine);
    void endFrame() { pressedKeys_.clear(); }
    // Nothing queued and no key to report: a frame would route nothing.
    bool idle() const { return queue_.empty() && pressedKeys_.empty(); }

private:
    struct Event {
        enum class Kind { Down, Up, Text, Key } kind;
        Vec2 point;
        std::string text;
        Key key = Key::Escape;
    };
    SlotId hitTest(Engine& engine, Vec2 point) const;

    std::vector<Event> queue_;
    std::vector<Key> pressedKeys_;
    Vec2 pointer_;
    bool pointerHeld_ = false;
    SlotId pressed_;  // the element the pointer went down on
    SlotId focused_;
};

}  // namespace ludo
