#include "scenes/pop_in.h"

#include "platform/engine/tween.h"

namespace ludo::ui {

void PopIn::OnEnable() {
    ObjectRef self = objectRef();
    self->rect().scale = {fromScale, fromScale};
    TweenParams params;
    params.from = fromScale;
    params.to = 1.0f;
    params.duration = seconds;
    params.ease = Ease::EaseOutQuad;
    params.onUpdate = [self](float s) {
        if (self) self->rect().scale = {s, s};
    };
    tween_ = Tween(std::move(params));
}

void PopIn::OnDisable() {
    // Hidden mid-way: the next show starts over from the full motion, never from a half scale.
    CancelTween(tween_);
    gameObject().rect().scale = {1, 1};
}

}  // namespace ludo::ui
