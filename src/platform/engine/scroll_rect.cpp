#include "platform/engine/scroll_rect.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace ludo {

float ScrollRect::maxOffset() const {
    SceneObject* c = content.get();
    if (!c) return 0;
    return std::max(0.0f, c->size().y - gameObject().size().y);
}

void ScrollRect::setScrollOffset(float offset) {
    const float clamped = std::clamp(offset, 0.0f, maxOffset());
    if (SceneObject* c = content.get()) c->rect().anchoredPosition.y = -clamped;
    // Half a unit of slack keeps a fade from flickering on rounding at the ends.
    if (SceneObject* top = topFade.get()) top->SetActive(clamped > 0.5f);
    if (SceneObject* bottom = bottomFade.get()) bottom->SetActive(clamped < maxOffset() - 0.5f);
    if (clamped == offset_) return;
    offset_ = clamped;
    onValueChanged.invoke(offset_);
}

}  // namespace ludo
