// The desktop shell around one engine: a window (or an offscreen surface) with the scene renderer
// drawing at the engine's render step, SDL events routed into the engine, the mixer as the sound
// output, and the screen shake that stands in for vibration.
//
// The loop: pump events → one engine frame → wait. With the real clock frames are capped (60 per
// second by default). A window draws a frame only when it would differ from the last one drawn
// (anything moved, changed colour, text or picture), or after an expose or resize. While frames
// are being drawn, input comes in or work is pending (sequences, tweens, delayed calls, a scene
// load, the shake) the loop runs at the cap, so animation is smooth however it is driven; once
// nothing changes it sleeps in SDL_WaitEventTimeout for up to idleWaitSeconds between frames, so
// an idle window costs next to no CPU, and any input wakes it at once. With the virtual clock
// each iteration steps exactly 1/60 s and never waits, which makes scripted screenshots fast and
// repeatable.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/window/event_router.h"
#include "platform/engine/engine.h"
#include "platform/render/render_target.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/screen_shake.h"

namespace ludo {

class MixerAudioSink;

// What the window app and the offscreen app share: renderer on the engine's render hook, event
// routing and the shake. Registers itself in the engine's ScreenShakeSlot for its lifetime.
class AppCore : public ScreenShake {
public:
    // The engine and the target must outlive the core.
    AppCore(Engine& engine, RenderTarget& target, RendererOptions options,
            std::function<Vec2(Vec2)> windowToPixel = {});
    ~AppCore() override;
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    void Shake() override;
    // The canvas offset of the current frame, in target pixels (zero when not shaking).
    Vec2 shakeOffset() const;
    bool shaking() const { return shake_.active(engine_.time()); }

    SceneRenderer& renderer() { return renderer_; }
    EventRouter& events() { return events_; }

    // With this on, a render step whose frame would look like the last one drawn draws nothing
    // (a window keeps showing it). Off by default: an offscreen target draws every frame.
    void setSkipUnchangedFrames(bool on) { skipUnchanged_ = on; }
    // The next render step draws whatever it finds (the window was exposed or resized).
    void invalidate() { mustDraw_ = true; }
    // Whether the last render step drew: something on screen moved, so more probably follows.
    bool drewLastFrame() const { return drewLast_; }
    // With drawing off the render step does nothing at all (playing ahead to a capture moment).
    void setDrawing(bool on) { drawing_ = on; }

private:
    void renderFrame();

    Engine& engine_;
    SceneRenderer renderer_;
    EventRouter events_;
    ShakeMotion shake_;
    bool skipUnchanged_ = false;
    bool drawing_ = true;
    bool mustDraw_ = true;
    bool drewLast_ = false;
    std::uint64_t lastDigest_ = 0;
};

struct WindowAppOptions {
    WindowOptions window;
    RendererOptions renderer;
    double fpsCap = 60;
    // Longest sleep between frames while nothing on screen moves and nothing is pending; the
    // engine still runs a frame then (drawing nothing), so its components can start something.
    double idleWaitSeconds = 0.1;
    bool audio = true;  // install the mixer as the engine's sound output
};

class WindowApp {
public:
    // Opens the window; check valid(). The engine must outlive the app. A failed window is
    // logged through the engine's log.
    explicit WindowApp(Engine& engine, WindowAppOptions options = {});
    ~WindowApp();
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    bool valid() const { return target_ && target_->valid(); }

    // Loops until the engine quits (window closed, SDL_QUIT, engine.Quit()), then saves the
    // settings. 0 on a clean end, 1 when there was no window to run in.
    int run();
    // One loop iteration; false once the engine has been asked to quit.
    bool runOnce();
    // Handles the events that are queued, waiting up to waitSeconds for one that matters.
    // True when one did (input, quit, pause or a redraw).
    bool pumpEvents(double waitSeconds);

    bool captureToPng(const std::filesystem::path& path) { return core_->renderer().captureToPng(path); }
    // Virtual clock only: plays until engine time `until` as fast as the machine allows, in the
    // usual 1/60 s frames but drawing none of them (the window's events are still handled), then
    // draws one frame. False once the engine has been asked to quit.
    bool playAheadTo(double until);

    WindowTarget& target() { return *target_; }
    SceneRenderer& renderer() { return core_->renderer(); }
    EventRouter& events() { return core_->events(); }
    ScreenShake& shake() { return *core_; }
    // Whether the last frame was drawn (it differed from the one before, or the window needed it).
    bool drewLastFrame() const { return core_->drewLastFrame(); }
    // Whether the mixer opened (false with audio off or no sound device).
    bool audioReady() const;

private:
    double secondsSinceLastFrame() const;

    Engine& engine_;
    WindowAppOptions options_;
    std::unique_ptr<WindowTarget> target_;
    std::shared_ptr<MixerAudioSink> audio_;
    std::unique_ptr<AppCore> core_;
    std::chrono::steady_clock::time_point lastFrame_;
    bool inputLastFrame_ = true;  // draw the first frames at full rate
};

// The same wiring without a window, for headless screenshots and tests: an offscreen target, the
// event router (window points are target pixels) and the shake. No sound output is installed.
class OffscreenApp {
public:
    OffscreenApp(Engine& engine, int width, int height, RendererOptions options = {});
    ~OffscreenApp();
    OffscreenApp(const OffscreenApp&) = delete;
    OffscreenApp& operator=(const OffscreenApp&) = delete;

    bool valid() const { return target_->valid(); }
    // Routes queued SDL events (e.g. pushed with SDL_PushEvent) into the engine, then runs one
    // frame: 1/60 s on the virtual clock, a real frame otherwise.
    void step();
    void runFor(double seconds);
    // Plays until engine time `until` without drawing (1/60 s frames on the virtual clock), then
    // draws one frame: a capture at a late moment costs what the rules cost, not the pictures.
    void playAheadTo(double until);

    bool captureToPng(const std::filesystem::path& path) { return core_->renderer().captureToPng(path); }

    OffscreenTarget& target() { return *target_; }
    SceneRenderer& renderer() { return core_->renderer(); }
    EventRouter& events() { return core_->events(); }
    ScreenShake& shake() { return *core_; }

private:
    Engine& engine_;
    bool eventsStarted_ = false;
    std::unique_ptr<OffscreenTarget> target_;
    std::unique_ptr<AppCore> core_;
};

}  // namespace ludo
