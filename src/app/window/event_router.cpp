/*
 * Translates SDL events into engine input, pause and quit calls through one switch, whose result
 * tells the caller whether the event mattered. Mouse and finger presses share press and release,
 * so the engine sees one pointer: pressed_ records that a press got through and finger_ which
 * finger made it. Motion and release count only after an accepted press. Mouse points pass through
 * windowToPixel_ and then the renderer's canvas mapping; finger positions are scaled by the
 * target's size instead and skip the first step.
 */
#include "app/window/event_router.h"

#include <SDL.h>

namespace ludo {

EventRouter::EventRouter(Engine& engine, SceneRenderer& renderer, std::function<Vec2(Vec2)> windowToPixel)
    : engine_(engine), renderer_(renderer), windowToPixel_(std::move(windowToPixel)) {}

Vec2 EventRouter::windowToCanvas(Vec2 point) const {
    // Without a mapping, window points already are target pixels; calling an empty std::function
    // would throw.
    Vec2 pixel = windowToPixel_ ? windowToPixel_(point) : point;
    return renderer_.targetToCanvas(pixel);
}

bool EventRouter::press(Vec2 pixel) {
    const CanvasMapping map = renderer_.mapping();
    const Vec2 canvas = map.toCanvas(pixel);
    // Tested before the engine or pressed_ is touched, so a press on a bar leaves no trace.
    if (!map.insideCanvas(canvas)) return false;
    engine_.input().pointerDown(canvas);
    pressed_ = true;
    return true;
}

bool EventRouter::release(Vec2 pixel) {
    // A release belongs to a press we passed on; one that started on a bar stays unseen too.
    if (!pressed_) return false;
    pressed_ = false;
    // No insideCanvas test here: a drag may end on a bar, and the engine must still see the
    // pointer go up.
    engine_.input().pointerUp(renderer_.targetToCanvas(pixel));
    return true;
}

bool EventRouter::handle(const SDL_Event& e) {
    auto toPixel = [&](float x, float y) {
        Vec2 p{x, y};
        return windowToPixel_ ? windowToPixel_(p) : p;
    };
    switch (e.type) {
        case SDL_QUIT:
            engine_.Quit();
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touch screens also send mouse events for each finger; the finger events count.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            // A whole window point means its centre.
            Vec2 pixel = toPixel(e.button.x + 0.5f, e.button.y + 0.5f);
            return e.type == SDL_MOUSEBUTTONDOWN ? press(pixel) : release(pixel);
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window, so they scale to the target directly.
            const RenderTarget& target = renderer_.target();
            // On an 800 by 600 target a finger at (0.25, 0.5) gives pixel (200, 300).
            Vec2 pixel{e.tfinger.x * target.width(), e.tfinger.y * target.height()};
            if (e.type == SDL_FINGERDOWN) {
                if (finger_ >= 0) return false;
                // The finger becomes the owner only once its press is accepted; after a touch on a
                // bar finger_ stays -1, so that finger's motion and release match nothing.
                if (!press(pixel)) return false;
                finger_ = static_cast<std::int64_t>(e.tfinger.fingerId);
                return true;
            }
            if (static_cast<std::int64_t>(e.tfinger.fingerId) != finger_) return false;
            finger_ = -1;
            return release(pixel);
        }
        // The mouse is ignored while a finger owns the pointer, or the two would pull it back and
        // forth.
        case SDL_MOUSEMOTION: {
            // Only a held pointer moves anything (a drag that scrolls a list).
            if (!pressed_ || finger_ >= 0 || e.motion.which == SDL_TOUCH_MOUSEID) return false;
            Vec2 pixel = toPixel(e.motion.x + 0.5f, e.motion.y + 0.5f);
            engine_.input().pointerMove(renderer_.targetToCanvas(pixel));
            return true;
        }
        case SDL_FINGERMOTION: {
            if (static_cast<std::int64_t>(e.tfinger.fingerId) != finger_) return false;
            const RenderTarget& target = renderer_.target();
            Vec2 pixel{e.tfinger.x * target.width(), e.tfinger.y * target.height()};
            engine_.input().pointerMove(renderer_.targetToCanvas(pixel));
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            const CanvasMapping map = renderer_.mapping();
            const Vec2 canvas = map.toCanvas(toPixel(e.wheel.mouseX + 0.5f, e.wheel.mouseY + 0.5f));
            // preciseY keeps fractions of a notch; a purely sideways scroll has 0 and is ignored.
            if (!map.insideCanvas(canvas) || e.wheel.preciseY == 0) return false;
            // A flipped wheel reports the opposite sign, so its 1.5 is passed on as -1.5.
            const float notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
            engine_.input().wheel(canvas, notches);
            return true;
        }
        case SDL_TEXTINPUT:
            engine_.input().text(e.text.text);
            return true;
        case SDL_KEYDOWN: {
            // Has no initial value: each case below must set it or return before the call to key.
            Key key;
            const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            const bool command = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
            switch (e.key.keysym.sym) {
                case SDLK_ESCAPE:
                case SDLK_AC_BACK: key = Key::Escape; break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER: key = Key::Enter; break;
                case SDLK_BACKSPACE: key = Key::Backspace; break;
                case SDLK_TAB: key = Key::Tab; break;
                case SDLK_LEFT: key = Key::Left; break;
                case SDLK_RIGHT: key = Key::Right; break;
                case SDLK_SPACE: key = Key::Space; break;
                case SDLK_UP: key = Key::Up; break;
                case SDLK_DOWN: key = Key::Down; break;
                case SDLK_HOME: key = Key::Home; break;
                case SDLK_END: key = Key::End; break;
                case SDLK_DELETE: key = Key::Delete; break;
                // Plain letters return false here, since typed characters arrive as SDL_TEXTINPUT.
                case SDLK_a: if (!command) return false; key = Key::SelectAll; break;
                case SDLK_c: if (!command) return false; key = Key::Copy; break;
                case SDLK_x: if (!command) return false; key = Key::Cut; break;
                case SDLK_v: if (!command) return false; key = Key::Paste; break;
                default: return false;
            }
            // SDL repeats SDL_KEYDOWN while a key is held and repeats are not filtered, so a held
            // Backspace keeps arriving.
            engine_.input().key(key, shift);
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    engine_.Quit();
                    return true;
                // Only hiding the game pauses it; losing the keyboard focus to another window does
                // not (the match goes on while the player looks elsewhere).
                case SDL_WINDOWEVENT_MINIMIZED:
                    engine_.SetApplicationPaused(true);
                    return true;
                // A minimised window can come back maximised, so either event ends the pause.
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    engine_.SetApplicationPaused(false);
                    return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_EXPOSED:
                    // True ends the wait in WindowApp::pumpEvents, though the engine itself gets
                    // nothing.
                    return true;  // draw again at the new size
                default:
                    return false;
            }
        // The mobile counterparts of minimise and restore.
        case SDL_APP_WILLENTERBACKGROUND:
            engine_.SetApplicationPaused(true);
            return true;
        case SDL_APP_DIDENTERFOREGROUND:
            engine_.SetApplicationPaused(false);
            return true;
        default:
            return false;
    }
}

}  // namespace ludo
