// Turns SDL events into engine input and app state: pointer presses, moves while held and
// releases (mouse or finger) at canvas points, the wheel at the mouse's point, text, the keys the
// UI uses (with Shift; Ctrl or Cmd with A, C, X, V as select-all, copy, cut, paste), quit, and
// minimise/restore as the application pause. Window points go through the target's point-to-pixel mapping (high-density
// displays) and then through the renderer's canvas mapping, so a letterboxed window hits what it
// shows; a press on a bar is dropped.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/geometry.h"
#include "platform/render/scene_renderer.h"

union SDL_Event;

namespace ludo {

class EventRouter {
public:
    // windowToPixel maps a point in window coordinates to target pixels; identity when absent
    // (an offscreen target has no window). The engine and the renderer must outlive the router.
    EventRouter(Engine& engine, SceneRenderer& renderer, std::function<Vec2(Vec2)> windowToPixel = {});

    // Applies one event. True when it was something the frame must react to (input, quit, pause),
    // false for events the game ignores (motion with nothing held, focus changes, unknown kinds).
    bool handle(const SDL_Event& event);

    // The canvas point of a window point, and whether it lies on the canvas (not on a bar).
    Vec2 windowToCanvas(Vec2 windowPoint) const;

private:
    bool press(Vec2 targetPixel);
    bool release(Vec2 targetPixel);

    Engine& engine_;
    SceneRenderer& renderer_;
    std::function<Vec2(Vec2)> windowToPixel_;
    bool pressed_ = false;      // a press went to the engine and its release has not
    std::int64_t finger_ = -1;  // the finger that owns the pointer; others are ignored
};

}  // namespace ludo
