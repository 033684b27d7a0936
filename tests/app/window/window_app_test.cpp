// The desktop shell driven by real SDL events: pushed into SDL's queue (the window) or handed to
// the router (offscreen), then through the engine's input routing to the UI elements.
#include "app/window/window_app.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/ui_elements.h"
#include "support/sdl_input.h"

using namespace ludo;

namespace {

EngineOptions portrait(bool realTime = false) {
    EngineOptions o;
    o.canvasSize = {1080, 1920};
    o.realTime = realTime;
    return o;
}

struct Clicks {
    int count = 0;
};

ObjectRef button(Engine& e, Vec2 pos, Vec2 size, int& clicks) {
    auto o = e.CreateObject("button");
    o->rect() = RectTransform::topLeft(pos, size);
    o->AddComponent<Image>().color = Color::rgb(0x30C050);
    o->AddComponent<Button>().onClick.add([&clicks] { ++clicks; });
    return o;
}

// Remembers what the app told the components.
class Recorder : public Component {
public:
    std::vector<bool> pauses;
    std::vector<Key> keys;
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
    void Update() override {
        for (Key k : {Key::Escape, Key::Enter, Key::Backspace, Key::Tab})
            if (engine().input().keyPressedThisFrame(k)) keys.push_back(k);
    }
};

SDL_Event windowEvent(Uint8 what, Uint32 windowId) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = windowId;
    return e;
}

SDL_Event key(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = id;
    return e;
}

class WindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        options.window.width = 800;  // landscape window for a portrait canvas: bars left and right
        options.window.height = 600;
        options.window.vsync = false;
        options.audio = false;
    }
    WindowAppOptions options;
};

}  // namespace

TEST_F(WindowAppTest, PushedMouseClickAtAButtonsPixelClicksItAndBarsAreDead) {
    Engine engine(portrait());
    WindowApp app(engine, options);
    if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
    int clicks = 0;
    button(engine, {440, 860}, {200, 200}, clicks);

    const Uint32 id = SDL_GetWindowID(app.target().window());
    const CanvasMapping map = app.renderer().mapping();
    ASSERT_GT(map.offset().x, 100);  // the canvas really is pillarboxed
    // Window points are pixels on this driver; a high-density window would differ by its scale.
    Vec2 centre = app.renderer().canvasToTarget({540, 960});
    ASSERT_EQ(app.target().windowPointToPixel({10, 10}), (Vec2{10, 10}));
    SDL_Event down = test::mouseButtonEvent(SDL_MOUSEBUTTONDOWN, int(centre.x), int(centre.y), id);
    SDL_Event up = test::mouseButtonEvent(SDL_MOUSEBUTTONUP, int(centre.x), int(centre.y), id);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    ASSERT_TRUE(app.runOnce());
    EXPECT_EQ(clicks, 1);

    // The bars show no scene: a button reaching past the canvas edge is not hit through them,
    // and a release after a press on a bar clicks nothing either.
    int sideClicks = 0;
    button(engine, {-300, 0}, {400, 1920}, sideClicks);
    Vec2 barPoint = app.renderer().canvasToTarget({-150, 960});
    ASSERT_LT(barPoint.x, map.offset().x);
    SDL_Event barDown = test::mouseButtonEvent(SDL_MOUSEBUTTONDOWN, int(barPoint.x), int(barPoint.y), id);
    SDL_Event barUp = test::mouseButtonEvent(SDL_MOUSEBUTTONUP, int(barPoint.x), int(barPoint.y), id);
    SDL_PushEvent(&barDown);
    SDL_PushEvent(&barUp);
    app.runOnce();
    SDL_PushEvent(&barDown);
    SDL_PushEvent(&up);
    app.runOnce();
    EXPECT_EQ(sideClicks, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(engine.input().pointerHeld());
    // The same button is clicked where it is on the canvas.
    Vec2 inside = app.renderer().canvasToTarget({50, 960});
    SDL_Event inDown = test::mouseButtonEvent(SDL_MOUSEBUTTONDOWN, int(inside.x), int(inside.y), id);
    SDL_Event inUp = test::mouseButtonEvent(SDL_MOUSEBUTTONUP, int(inside.x), int(inside.y), id);
    SDL_PushEvent(&inDown);
    SDL_PushEvent(&inUp);
    app.runOnce();
    EXPECT_EQ(sideClicks, 1);

    // The right button and mouse events made up from touches are not clicks.
    SDL_Event right = test::mouseButtonEvent(SDL_MOUSEBUTTONDOWN, int(centre.x), int(centre.y), id, SDL_BUTTON_RIGHT);
    SDL_Event rightUp = test::mouseButtonEvent(SDL_MOUSEBUTTONUP, int(centre.x), int(centre.y), id, SDL_BUTTON_RIGHT);
    SDL_Event touchDown = down, touchUp = up;
    touchDown.button.which = touchUp.button.which = SDL_TOUCH_MOUSEID;
    for (SDL_Event* e : {&right, &rightUp, &touchDown, &touchUp}) SDL_PushEvent(e);
    app.runOnce();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowAppTest, MinimisePausesRestoreResumesFocusLossDoesNot) {
    Engine engine(portrait());
    WindowApp app(engine, options);
    if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
    auto& recorder = engine.CreateObject("recorder")->AddComponent<Recorder>();
    const Uint32 id = SDL_GetWindowID(app.target().window());
    app.runOnce();

    struct Case {
        Uint8 event;
        bool pausedAfter;
    };
    const Case cases[] = {{SDL_WINDOWEVENT_FOCUS_LOST, false}, {SDL_WINDOWEVENT_MINIMIZED, true},
                          {SDL_WINDOWEVENT_FOCUS_GAINED, true}, {SDL_WINDOWEVENT_RESTORED, false},
                          {SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_MAXIMIZED, false}};
    for (const Case& c : cases) {
        SDL_Event e = windowEvent(c.event, id);
        SDL_PushEvent(&e);
        app.runOnce();
        EXPECT_EQ(engine.applicationPaused(), c.pausedAfter) << "window event " << int(c.event);
    }
    EXPECT_EQ(recorder.pauses, (std::vector<bool>{true, false, true, false}));
}

TEST_F(WindowAppTest, QuitEndsTheLoopAndSavesTheSettings) {
    for (bool realTime : {false, true}) {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("ludo-window-app-" + std::to_string(getpid()) + (realTime ? "-rt" : "-vc"));
        std::filesystem::remove_all(dir);
        EngineOptions eo = portrait(realTime);
        eo.dataDir = dir;
        Engine engine(eo);
        WindowApp app(engine, options);
        if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
        app.runOnce();
        // Changed after the last frame: only the save on the way out can write it.
        engine.settings().SetString("lastWords", "goodbye");
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_EQ(app.run(), 0);
        EXPECT_TRUE(engine.quitRequested());

        bool found = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            found |= text.find("goodbye") != std::string::npos;
        }
        EXPECT_TRUE(found) << (realTime ? "real clock" : "virtual clock");
        std::filesystem::remove_all(dir);
    }
}

TEST_F(WindowAppTest, CloseButtonQuitsAndOnlyRelevantEventsEndTheWait) {
    Engine engine(portrait());
    WindowApp app(engine, options);
    if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
    const Uint32 id = SDL_GetWindowID(app.target().window());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    // Moving the mouse or switching focus is no reason to wake the idle loop for a frame.
    EXPECT_FALSE(app.events().handle(motion));
    EXPECT_FALSE(app.events().handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id)));
    EXPECT_TRUE(app.events().handle(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, id)));
    SDL_Event close = windowEvent(SDL_WINDOWEVENT_CLOSE, id);
    SDL_PushEvent(&close);
    EXPECT_TRUE(app.pumpEvents(1.0));
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_FALSE(app.runOnce());
}

// Moves its object one unit a frame while `frames` lasts, as an Update-driven animation does.
class Mover : public Component {
public:
    int frames = 0;
    void Update() override {
        if (frames <= 0) return;
        --frames;
        gameObject().rect().anchoredPosition.x += 1;
    }
};

TEST_F(WindowAppTest, AFrameIsDrawnOnlyWhenTheScreenWouldChange) {
    Engine engine(portrait());
    WindowApp app(engine, options);
    if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
    int clicks = 0;
    ObjectRef box = button(engine, {100, 100}, {200, 200}, clicks);
    auto& mover = box->AddComponent<Mover>();
    const Uint32 id = SDL_GetWindowID(app.target().window());
    auto drawn = [&](int frames) {
        int count = 0;
        for (int i = 0; i < frames; ++i) {
            app.runOnce();
            count += app.drewLastFrame();
        }
        return count;
    };
    EXPECT_EQ(drawn(1), 1);  // the first frame
    EXPECT_EQ(drawn(5), 0);  // nothing changed
    mover.frames = 4;
    EXPECT_EQ(drawn(6), 4);  // every frame that moved it, then none
    box->GetComponent<Image>()->color = Color::rgb(0xC03030);
    EXPECT_EQ(drawn(3), 1);
    // The window system may have dropped the picture: exposed or resized, it is drawn again.
    for (Uint8 what : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        SDL_Event e = windowEvent(what, id);
        SDL_PushEvent(&e);
        EXPECT_EQ(drawn(3), 1) << "window event " << int(what);
    }
}

TEST_F(WindowAppTest, PlayingAheadToACaptureDrawsOnlyTheLastFrame) {
    Engine engine(portrait());
    WindowApp window(engine, options);
    if (!window.valid()) GTEST_SKIP() << "no window under this video driver";
    int clicks = 0;
    ObjectRef moving = button(engine, {0, 0}, {100, 100}, clicks);
    moving->AddComponent<Mover>().frames = 1000000;  // every frame differs
    window.runOnce();
    const auto before = window.renderer().framesDrawn();
    ASSERT_TRUE(window.playAheadTo(engine.time() + 10));
    EXPECT_GE(engine.time(), 10.0);
    EXPECT_EQ(window.renderer().framesDrawn(), before + 1);
    EXPECT_GE(moving->rect().anchoredPosition.x, 600);  // the frames did run
}

TEST(OffscreenApp, PlayingAheadToACaptureDrawsOnlyTheLastFrame) {
    Engine engine(portrait());
    OffscreenApp app(engine, 270, 480);
    ASSERT_TRUE(app.valid());
    int clicks = 0;
    ObjectRef moving = button(engine, {0, 0}, {100, 100}, clicks);
    moving->AddComponent<Mover>().frames = 1000000;
    app.step();
    const auto before = app.renderer().framesDrawn();
    app.playAheadTo(engine.time() + 10);
    EXPECT_GE(engine.time(), 10.0);
    EXPECT_EQ(app.renderer().framesDrawn(), before + 1);
    EXPECT_GE(moving->rect().anchoredPosition.x, 600);
    // The one frame drawn is the last: the mover's place on the capture.
    const Vec2 at = app.renderer().canvasToTarget({moving->rect().anchoredPosition.x + 50, 50});
    EXPECT_EQ(app.target().pixel(static_cast<int>(at.x), static_cast<int>(at.y)), Color::rgb(0x30C050));
}

TEST(OffscreenApp, FingersKeysAndTextReachTheUi) {
    Engine engine(portrait());
    OffscreenApp app(engine, 600, 600);  // pillarboxed: canvas from x = 131 to 468
    ASSERT_TRUE(app.valid());
    int clicks = 0;
    button(engine, {0, 0}, {1080, 400}, clicks);
    auto fieldObject = engine.CreateObject("field");
    fieldObject->rect() = RectTransform::topLeft({0, 1500}, {1080, 400});
    auto& field = fieldObject->AddComponent<InputField>();
    auto& recorder = engine.CreateObject("recorder")->AddComponent<Recorder>();

    auto at = [&](Vec2 canvas) {
        Vec2 p = app.renderer().canvasToTarget(canvas);
        return Vec2{p.x / 600, p.y / 600};
    };
    Vec2 top = at({540, 200}), bottom = at({540, 1700});
    // A second finger while the first is down is ignored; the first one's lift clicks.
    for (SDL_Event e : {finger(SDL_FINGERDOWN, top.x, top.y, 7), finger(SDL_FINGERDOWN, bottom.x, bottom.y, 8),
                        finger(SDL_FINGERUP, bottom.x, bottom.y, 8), finger(SDL_FINGERUP, top.x, top.y, 7)})
        app.events().handle(e);
    app.step();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(field.focused());

    // A finger on the bar does nothing; then a tap focuses the field and typing goes there.
    app.events().handle(finger(SDL_FINGERDOWN, 0.05f, 0.5f, 9));
    app.events().handle(finger(SDL_FINGERUP, 0.05f, 0.5f, 9));
    app.events().handle(finger(SDL_FINGERDOWN, bottom.x, bottom.y, 3));
    app.events().handle(finger(SDL_FINGERUP, bottom.x, bottom.y, 3));
    app.step();
    ASSERT_TRUE(field.focused());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "ab");
    app.events().handle(text);
    app.step();
    EXPECT_EQ(field.text(), "ab");

    for (SDL_Keycode k : {SDLK_BACKSPACE, SDLK_RETURN, SDLK_TAB, SDLK_ESCAPE}) {
        SDL_Event e = key(k);
        SDL_PushEvent(&e);  // through SDL's own queue this time
        app.step();
    }
    EXPECT_EQ(recorder.keys, (std::vector<Key>{Key::Backspace, Key::Enter, Key::Tab, Key::Escape}));
    EXPECT_EQ(field.text(), "a");
}

TEST(OffscreenApp, EditingKeysModifiersWheelAndDragReachTheUi) {
    EngineOptions eo;
    eo.canvasSize = {200, 200};
    Engine engine(eo);
    OffscreenApp app(engine, 200, 200);
    ASSERT_TRUE(app.valid());
    auto fieldObject = engine.CreateObject("field");
    fieldObject->rect() = RectTransform::topLeft({0, 0}, {200, 40});
    auto& field = fieldObject->AddComponent<InputField>();
    field.setText("abcd");
    field.ActivateInputField();
    auto withMods = [](SDL_Keycode sym, Uint16 mod) {
        SDL_Event e = key(sym);
        e.key.keysym.mod = mod;
        return e;
    };
    // Shift+Left twice selects "cd", Ctrl+X cuts it, Home, Ctrl+V pastes it in front; a plain
    // "v" is no command (its text comes as text input).
    for (SDL_Event e : {withMods(SDLK_LEFT, KMOD_LSHIFT), withMods(SDLK_LEFT, KMOD_RSHIFT), withMods(SDLK_x, KMOD_LCTRL),
                        key(SDLK_HOME), withMods(SDLK_v, KMOD_RCTRL), key(SDLK_v), key(SDLK_END), key(SDLK_DELETE)})
        app.events().handle(e);
    app.step();
    EXPECT_EQ(field.text(), "cdab");
    EXPECT_EQ(field.caretPosition(), 4u);

    // A list below the field: the wheel at its point and a held drag scroll it; motion with
    // nothing held is ignored.
    auto view = engine.CreateObject("view");
    view->rect() = RectTransform::topLeft({0, 50}, {200, 100});
    auto content = engine.CreateObject("content", view);
    content->rect() = RectTransform::topLeft({0, 0}, {200, 1000});
    auto& scroll = view->AddComponent<ScrollRect>();
    scroll.content = content;
    scroll.wheelStep = 40;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = -2;
    wheel.wheel.mouseX = 100;
    wheel.wheel.mouseY = 100;
    EXPECT_TRUE(app.events().handle(wheel));
    app.step();
    EXPECT_FLOAT_EQ(scroll.scrollOffset(), 80);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 60;
    EXPECT_FALSE(app.events().handle(motion));
    app.events().handle(test::mouseButtonEvent(SDL_MOUSEBUTTONDOWN, 100, 140, 0));
    EXPECT_TRUE(app.events().handle(motion));
    app.events().handle(test::mouseButtonEvent(SDL_MOUSEBUTTONUP, 100, 60, 0));
    app.step();
    EXPECT_FLOAT_EQ(scroll.scrollOffset(), 160);
}

TEST(OffscreenApp, ShakeMovesTheWholePictureForAMoment) {
    EngineOptions eo;
    eo.canvasSize = {200, 200};
    Engine engine(eo);
    OffscreenApp app(engine, 200, 200);
    ASSERT_TRUE(app.valid());
    auto box = engine.CreateObject("box");
    box->rect() = RectTransform::topLeft({80, 80}, {40, 40});
    box->AddComponent<Image>().color = Color::rgb(0xFF0000);
    app.step();
    const Picture still = app.target().snapshot();

    engine.Instance<ScreenShakeSlot>().Shake();  // what game code calls
    int moved = 0;
    for (int i = 0; i < 12; ++i) {  // 0.2 s: inside the shake
        app.step();
        const Picture frame = app.target().snapshot();
        moved += frame.rgba != still.rgba;
        // Moved whole: the box keeps its size wherever it went.
        int red = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) red += frame.get(x, y) == Color::rgb(0xFF0000);
        EXPECT_EQ(red, 40 * 40) << "frame " << i;
    }
    EXPECT_GE(moved, 8);
    app.runFor(0.2);
    EXPECT_EQ(app.target().snapshot().rgba, still.rgba);
}
