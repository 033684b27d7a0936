// A vertical scroll view. Its object is the viewport; `content` is a child anchored at the
// viewport's top (pivot at its top edge) and as tall as what it holds. The offset says how far the
// content is moved up: 0 shows its top, maxOffset() its bottom, and nothing moves it past either
// end. Input scrolls it by the mouse wheel and by dragging a pointer that went down inside it (a
// press that moves less than dragThreshold is still a tap on what it hit). The renderer clips the
// viewport's descendants to its rectangle, and input ignores them outside it.
//
// Nothing here runs per frame: the offset is applied when it changes. After changing the content's
// or the viewport's size, call refresh() so the offset is clamped again.
#pragma once

#include "platform/engine/scene_object.h"
#include "platform/engine/signal.h"
#include "platform/engine/ui_element_base.h"

namespace ludo {

class ScrollRect : public Component {
public:
    ObjectRef content;
    float wheelStep = 120;     // layout units per wheel notch
    float dragThreshold = 24;  // layout units a press moves before it is a drag
    // Optional: shown only while there is more content past that edge (an edge fade).
    ObjectRef topFade, bottomFade;
    Signal<float> onValueChanged;  // the new offset

    float scrollOffset() const { return offset_; }
    float maxOffset() const;
    void setScrollOffset(float offset);
    void scrollBy(float delta) { setScrollOffset(offset_ + delta); }
    void refresh() { setScrollOffset(offset_); }

protected:
    void Start() override { refresh(); }

private:
    float offset_ = 0;
};

}  // namespace ludo
