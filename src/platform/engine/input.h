// Input of one engine, in canvas coordinates. The window (or a test) queues events; the engine
// routes them at the start of the next frame: a press goes to the topmost element under the pointer
// that takes pointer input (children drawn later are on top); a release over the same interactable
// element clicks it. A press inside a scroll view that moves further than the view's drag
// threshold scrolls it instead, and then clicks nothing. The wheel scrolls the scroll view under
// the point. Elements of a scroll view outside its viewport are not hit.
//
// Keys and text go to the focused input field: editing and caret keys, Enter (the field lets the
// keyboard go, then submits), Tab and Shift+Tab (focus moves to the next or previous active,
// interactable, editable field in drawing order that a tap at its centre would reach, so not one
// under a popup; wrapping round; the text of the field reached is selected). Escape is the back key. Copy, cut and paste go through the clipboard hooks, an
// in-process clipboard until the window installs the system's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/geometry.h"
#include "platform/engine/handle.h"

namespace ludo {

class Engine;
class InputField;

enum class Key {
    Escape, Enter, Backspace, Tab, Left, Right, Space,
    Up, Down, Home, End, Delete,
    SelectAll, Copy, Cut, Paste,  // the editing commands (Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V)
};

// Where a canvas point falls in a field's text as drawn (a caret position), or none when the field
// was not drawn with text. The renderer provides it; without one a tap puts the caret at the end.
using CaretLocator = std::function<std::optional<std::size_t>(const InputField&, Vec2 canvasPoint)>;

struct Clipboard {
    std::function<std::string()> read;
    std::function<void(const std::string&)> write;
};

class Input {
public:
    // Queued; routed at the start of the next frame.
    void pointerDown(Vec2 canvasPoint);
    void pointerMove(Vec2 canvasPoint);
    void pointerUp(Vec2 canvasPoint);
    void text(const std::string& utf8);
    // shift: held with the key (selects with the caret keys, goes backwards with Tab).
    void key(Key key, bool shift = false);
    // Wheel notches at a point: positive towards the top of the content (away from the player).
    void wheel(Vec2 canvasPoint, float notches);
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
    // The held pointer is scrolling a view (its press clicks nothing).
    bool dragging() const { return dragging_; }

    // The input field that takes text, if any.
    SlotId focusedField() const { return focused_; }
    void clearFocus(Engine& engine);
    // Lets the focused field go and focuses this one (none: just lets go).
    void setFocus(Engine& engine, InputField* field);
    // Moves the focus along the fields in drawing order, by +1 or -1, wrapping round.
    void moveFocus(Engine& engine, int step);

    // Replaces the clipboard hooks; a missing one keeps the in-process clipboard for that side.
    void setClipboard(Clipboard clipboard);
    // A tap on a field puts the caret where the locator says; a second tap on it within
    // doubleTapSeconds selects all its text.
    void setCaretLocator(CaretLocator locator) { caretLocator_ = std::move(locator); }
    double doubleTapSeconds = 0.4;

    // Engine side.
    void route(Engine& engine);
    void endFrame() { pressedKeys_.clear(); }
    // Nothing queued and no key to report: a frame would route nothing.
    bool idle() const { return queue_.empty() && pressedKeys_.empty(); }

private:
    struct Event {
        enum class Kind { Down, Move, Up, Text, Key, Wheel } kind;
        Vec2 point;
        std::string text;
        Key key = Key::Escape;
        bool shift = false;
        float amount = 0;
    };
    SlotId hitTest(Engine& engine, Vec2 point) const;
    void routeKey(Engine& engine, const Event& e);
    void dragTo(Engine& engine, Vec2 point);
    void tapField(Engine& engine, InputField& field, Vec2 point);
    std::string readClipboard() const;
    void writeClipboard(const std::string& text);

    std::vector<Event> queue_;
    std::vector<Key> pressedKeys_;
    Vec2 pointer_;
    bool pointerHeld_ = false;
    SlotId pressed_;  // the element the pointer went down on
    SlotId focused_;
    // A press inside a scroll view: where it began and the view's offset then.
    SlotId dragView_;
    Vec2 dragStart_;
    float dragStartOffset_ = 0;
    bool dragging_ = false;
    std::string localClipboard_;
    Clipboard clipboard_;
    CaretLocator caretLocator_;
    SlotId lastTapField_;
    double lastTapTime_ = -1;
};

}  // namespace ludo
