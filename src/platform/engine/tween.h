// Value tweens: a float from `from` to `to` over `duration` seconds after an optional delay; the
// update callback gets each intermediate value (once per frame, the last exactly `to`), then the
// completion callback runs once.
#pragma once

#include <functional>

#include "platform/engine/geometry.h"

namespace ludo {

enum class Ease { Linear, EaseOutQuad };

float applyEase(Ease ease, float t);

struct TweenParams {
    float from = 0;
    float to = 1;
    double duration = 0;
    double delay = 0;
    Ease ease = Ease::EaseOutQuad;
    std::function<void(float)> onUpdate;
    std::function<void()> onComplete;
    // A point tween (tweenPoint): each value, eased by pointEase, places the point between
    // pointFrom and pointTo. Held here rather than wrapped round onUpdate, which would put the
    // wrapper on the heap for every step of every pawn walk.
    std::function<void(Vec2)> onPoint;
    Vec2 pointFrom, pointTo;
    Ease pointEase = Ease::Linear;
};

// A tween of a point: t runs 0 → 1 and the callback receives the eased point.
inline TweenParams tweenPoint(Vec2 from, Vec2 to, double duration, Ease ease,
                            std::function<void(Vec2)> onUpdate,
                            std::function<void()> onComplete = {}) {
    TweenParams params;
    params.from = 0;
    params.to = 1;
    params.duration = duration;
    params.ease = Ease::Linear;  // easing applied below so the point follows `ease`
    params.onPoint = std::move(onUpdate);
    params.pointFrom = from;
    params.pointTo = to;
    params.pointEase = ease;
    params.onComplete = std::move(onComplete);
    return params;
}

}  // namespace ludo
