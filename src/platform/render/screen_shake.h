// Vibration on the desktop: the whole picture shakes for a moment. Game code asks for it through
// the engine's ScreenShakeSlot (engine.Instance<ScreenShakeSlot>().Shake()), which does nothing
// until a window or offscreen app has put itself in, so headless matches and tests need no double.
#pragma once

#include <cmath>

#include "platform/engine/geometry.h"

namespace ludo {

class ScreenShake {
public:
    virtual ~ScreenShake() = default;
    // Starts (or restarts) a short shake; safe to call from any component on the engine thread.
    virtual void Shake() = 0;
};

// The engine's way to reach the app's shake without knowing the app.
class ScreenShakeSlot {
public:
    void set(ScreenShake* target) { target_ = target; }
    ScreenShake* get() const { return target_; }
    void Shake() {
        if (target_) target_->Shake();
    }

private:
    ScreenShake* target_ = nullptr;
};

// The offset of a shake over time: a decaying wobble on both axes, the same for the same times
// (no random source, so captures of a shake are reproducible).
class ShakeMotion {
public:
    static constexpr double kDuration = 0.3;

    void start(double now) { start_ = now; }
    bool active(double now) const { return start_ >= 0 && now - start_ < kDuration; }
    // Offset in target pixels for a shake of the given amplitude; zero outside the shake.
    Vec2 offset(double now, float amplitude) const {
        if (!active(now)) return {};
        const double t = now - start_;
        const double fade = 1.0 - t / kDuration;
        constexpr double kTwoPi = 6.283185307179586;
        return {static_cast<float>(amplitude * fade * std::sin(kTwoPi * 23.0 * t + 0.7)),
                static_cast<float>(amplitude * fade * std::sin(kTwoPi * 29.0 * t + 2.1))};
    }

private:
    double start_ = -1;
};

}  // namespace ludo
