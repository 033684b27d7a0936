/*
 * Runs an engine frame by frame and shows its scenes in a window or on an offscreen surface. Both
 * shells own a target and an AppCore, through whose hook engine frames reach renderFrame, where
 * the picture is drawn, skipped as unchanged or suppressed. On the real clock WindowApp::runOnce
 * adds the pacing: it waits in pumpEvents, holds the frame cap, runs the frame and notes whether
 * input came, which helps decide the next wait. Cores are destroyed before their targets, to which
 * they hold references.
 */
#include "app/window/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/audio/mixer_audio_sink.h"
#include "platform/engine/settings_store.h"

namespace ludo {

namespace {

// Fixed, so one second of virtual time takes 60 steps on a fast or a slow machine alike.
constexpr double kVirtualStep = 1.0 / 60.0;

}  // namespace

// --- AppCore -------------------------------------------------------------------------------------

AppCore::AppCore(Engine& engine, RenderTarget& target, RendererOptions options,
                 std::function<Vec2(Vec2)> windowToPixel)
    : engine_(engine),
      renderer_(engine, target, std::move(options)),
      events_(engine, renderer_, std::move(windowToPixel)) {
    // The renderer is attached through our own hook so that the shake can move the canvas.
    engine_.setRenderHook([this] { renderFrame(); });
    engine_.Instance<ScreenShakeSlot>().set(this);
}

// The hook captures this, so it must go before the core does. The slot is cleared only while it
// still points here, since a later core may have taken it.
AppCore::~AppCore() {
    engine_.setRenderHook({});
    auto& slot = engine_.Instance<ScreenShakeSlot>();
    if (slot.get() == this) slot.set(nullptr);
}

void AppCore::Shake() { shake_.start(engine_.time()); }

Vec2 AppCore::shakeOffset() const {
    const RenderTarget& t = renderer_.target();
    // 1.2% of the shorter side: 8.64 pixels on a 720 by 1280 target; a 100 pixel side would give
    // 1.2 and is raised to 2.
    const float amplitude = std::max(2.0f, 0.012f * std::min(t.width(), t.height()));
    Vec2 o = shake_.offset(engine_.time(), amplitude);
    return {std::round(o.x), std::round(o.y)};
}

void AppCore::renderFrame() {
    // mustDraw_ and the digest stay as they are, so a redraw asked for meanwhile is still due.
    if (!drawing_) {
        drewLast_ = false;
        return;
    }
    SDL_Renderer* r = renderer_.target().renderer();
    const Vec2 offset = shakeOffset();
    if (skipUnchanged_) {
        // The shake moves the viewport, not the scene, so the offset is mixed in or a shaking but
        // otherwise still scene would be skipped. The factor 31 tells (3, 5) from (5, 3).
        const std::uint64_t digest =
            renderer_.sceneDigest() ^ (std::hash<float>{}(offset.x) * 31 + std::hash<float>{}(offset.y));
        drewLast_ = mustDraw_ || digest != lastDigest_;
        mustDraw_ = false;
        lastDigest_ = digest;
        if (!drewLast_) return;
    } else {
        drewLast_ = true;
    }
    const bool moved = r && (offset.x != 0 || offset.y != 0);
    // Moving the viewport moves everything the renderer draws, bars and clipping included; the
    // clear still covers the whole target, so the uncovered edge shows the bar colour.
    if (moved) {
        SDL_Rect viewport{static_cast<int>(offset.x), static_cast<int>(offset.y),
                          renderer_.target().width(), renderer_.target().height()};
        SDL_RenderSetViewport(r, &viewport);
    }
    renderer_.render();
    // A null rectangle restores the full target; an unmoved frame sets no viewport and would
    // inherit the shift.
    if (moved) SDL_RenderSetViewport(r, nullptr);
}

// --- WindowApp -----------------------------------------------------------------------------------

WindowApp::WindowApp(Engine& engine, WindowAppOptions options)
    : engine_(engine), options_(std::move(options)) {
    target_ = std::make_unique<WindowTarget>(options_.window, engine_.log());
    WindowTarget* window = target_.get();
    core_ = std::make_unique<AppCore>(engine_, *target_, options_.renderer,
                                      [window](Vec2 p) { return window->windowPointToPixel(p); });
    core_->setSkipUnchangedFrames(true);
    engine_.input().setClipboard({[] {
                                      char* text = SDL_GetClipboardText();
                                      std::string out = text ? text : "";
                                      SDL_free(text);
                                      return out;
                                  },
                                  [](const std::string& text) { SDL_SetClipboardText(text.c_str()); }});
    if (options_.audio) {
        audio_ = std::make_shared<MixerAudioSink>(engine_.log());
        engine_.audio().setSink(audio_);
    }
    lastFrame_ = std::chrono::steady_clock::now();
}

// The engine outlives the app, so it must let go of the clipboard functions and the sink first.
WindowApp::~WindowApp() {
    engine_.input().setClipboard({});
    if (audio_) engine_.audio().setSink(nullptr);
    audio_.reset();
    core_.reset();  // textures go before the window's renderer
    target_.reset();
}

bool WindowApp::audioReady() const { return audio_ && audio_->ready(); }

double WindowApp::secondsSinceLastFrame() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastFrame_).count();
}

bool WindowApp::pumpEvents(double waitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    bool relevant = false;
    SDL_Event e;
    auto handle = [&](const SDL_Event& event) {
        // The window system may have lost what the window showed.
        if (event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
             event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN))
            core_->invalidate();
        // The |= always calls the router; a short-circuiting || would drop the events after the
        // first that mattered.
        relevant |= core_->events().handle(event);
    };
    for (;;) {
        while (SDL_PollEvent(&e)) handle(e);
        if (relevant || engine_.quitRequested()) break;
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        // Rounded up, since 0.4 ms cut to 0 would return at once and spin. An event that does not
        // matter leads to a new, shorter wait.
        if (SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>(std::ceil(left * 1000))))) handle(e);
    }
    return relevant;
}

bool WindowApp::runOnce() {
    if (engine_.quitRequested()) return false;
    if (engine_.isVirtualClock()) {
        pumpEvents(0);
        if (engine_.quitRequested()) return false;
        engine_.Step(kVirtualStep);
        return !engine_.quitRequested();
    }
    const double frameTime = options_.fpsCap > 0 ? 1.0 / options_.fpsCap : 0;
    const bool busy = inputLastFrame_ || core_->drewLastFrame() || engine_.hasPendingWork() || core_->shaking();
    const double since = secondsSinceLastFrame();
    // With a 60 fps cap, 0.1 s idle wait and 4 ms since the last frame, a busy loop waits about
    // 12.7 ms and an idle one 96 ms.
    const double wait = std::max(0.0, (busy ? frameTime : std::max(frameTime, options_.idleWaitSeconds)) - since);
    const bool input = pumpEvents(wait);
    if (engine_.quitRequested()) return false;
    // Input ends the wait early; the cap still holds.
    const double early = frameTime - secondsSinceLastFrame();
    if (early > 0) SDL_Delay(static_cast<Uint32>(std::ceil(early * 1000)));
    // Stamped before the frame runs, so the frame's own work counts towards the next wait.
    lastFrame_ = std::chrono::steady_clock::now();
    engine_.Frame();
    inputLastFrame_ = input;
    return !engine_.quitRequested();
}

bool WindowApp::playAheadTo(double until) {
    core_->setDrawing(false);
    int frames = 0;
    // The tolerance absorbs rounding: sixty added steps may fall a hair short of 1.0 and would
    // otherwise cost one more frame.
    while (engine_.time() + 1e-9 < until && !engine_.quitRequested()) {
        // Now and then, so the window stays responsive (and closable) while it plays ahead.
        if (++frames % 60 == 0) pumpEvents(0);
        engine_.Step(kVirtualStep);
    }
    core_->setDrawing(true);
    core_->invalidate();
    // On the virtual clock runOnce advances one more step, so from time 0 an until of 1.0 is drawn
    // at about 1.017.
    return runOnce();
}

int WindowApp::run() {
    if (!valid()) {
        engine_.log().error("window app: no window to run in");
        return 1;
    }
    SDL_StartTextInput();
    while (runOnce()) {
    }
    SDL_StopTextInput();
    if (!engine_.settings().Save()) engine_.log().warning("window app: settings not saved on exit");
    return 0;
}

// --- OffscreenApp --------------------------------------------------------------------------------

OffscreenApp::OffscreenApp(Engine& engine, int width, int height, RendererOptions options)
    : engine_(engine) {
    // The event queue, so tools and tests can push SDL events as a window would get them.
    eventsStarted_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    target_ = std::make_unique<OffscreenTarget>(width, height, engine_.log());
    core_ = std::make_unique<AppCore>(engine_, *target_, std::move(options));
}

OffscreenApp::~OffscreenApp() {
    core_.reset();
    target_.reset();
    if (eventsStarted_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void OffscreenApp::step() {
    SDL_Event e;
    if (eventsStarted_)
        while (SDL_PollEvent(&e)) core_->events().handle(e);
    if (engine_.isVirtualClock())
        engine_.Step(kVirtualStep);
    else
        engine_.Frame();
}

void OffscreenApp::playAheadTo(double until) {
    core_->setDrawing(false);
    while (engine_.time() + 1e-9 < until && !engine_.quitRequested()) step();
    // No invalidate is needed: this core never skips unchanged frames.
    core_->setDrawing(true);
    step();
}

void OffscreenApp::runFor(double seconds) {
    // Rounded to whole steps and at least one: 0.1 s is 6 steps, 0.01 s (0.6 of a step) is 1.
    const int steps = std::max(1, static_cast<int>(std::lround(seconds / kVirtualStep)));
    for (int i = 0; i < steps && !engine_.quitRequested(); ++i) step();
}

}  // namespace ludo
