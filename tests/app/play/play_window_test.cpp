// A match against the computer played to the end with the mouse, in a real window (run under
// xvfb-run): clicks are SDL mouse events pushed at the window point where the dice or a highlighted
// pawn is drawn, so they take the whole input path (SDL queue, event router, canvas mapping,
// pick of the topmost interactable element). The app runs on the virtual clock: fast and bounded.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/client.h"
#include "app/window/window_app.h"
#include "foundations/game_manager.h"
#include "match/game_gui_controller.h"
#include "platform/engine/ui_elements.h"
#include "rules/ludo_pawn_controller.h"
#include "support/sdl_input.h"

using namespace ludo;

namespace {

class MouseDriver {
public:
    explicit MouseDriver(WindowApp& app) : app_(app) {}

    // Presses and releases the left button over a point of an object (its centre by default).
    void click(ObjectRef object, Vec2 fraction = {0.5f, 0.5f}) {
        const Vec2 size = object->size();
        const Vec2 canvas = object->toCanvas().apply({size.x * fraction.x, size.y * fraction.y});
        const Vec2 pixel = app_.renderer().canvasToTarget(canvas);
        const SDL_Point at =
            test::windowPointOfPixel(app_.target().window(), pixel.x, pixel.y, app_.target().width(), app_.target().height());
        test::pushLeftClick(app_.target().window(), at.x, at.y);
        ++clicks;
    }
    int clicks = 0;

private:
    WindowApp& app_;
};

bool inside(SceneObject& o, Vec2 canvas) {
    const Vec2 local = o.toCanvas().inverse().apply(canvas);
    const Vec2 size = o.size();
    return local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
}

// Where on the pawn a player can see it and tap it: a point that no pawn drawn later covers
// (pawns sharing a square overlap). Empty when it is hidden entirely.
std::optional<Vec2> visiblePoint(Engine& engine, ObjectRef pawn) {
    const std::vector<ObjectRef> pawns = engine.FindGameObjectsWithTag("Pawn");  // in drawing order
    const auto self = std::find(pawns.begin(), pawns.end(), pawn);
    for (Vec2 f : {Vec2{0.5f, 0.5f}, Vec2{0.2f, 0.5f}, Vec2{0.8f, 0.5f}, Vec2{0.5f, 0.2f}, Vec2{0.5f, 0.8f},
                   Vec2{0.15f, 0.15f}, Vec2{0.85f, 0.15f}, Vec2{0.15f, 0.85f}, Vec2{0.85f, 0.85f}}) {
        const Vec2 canvas = pawn->toCanvas().apply({pawn->size().x * f.x, pawn->size().y * f.y});
        bool covered = false;
        for (auto it = self + 1; it != pawns.end() && !covered; ++it) covered = inside(**it, canvas);
        if (!covered) return f;
    }
    return std::nullopt;
}

bool tappable(ObjectRef o) {
    if (!o || !o->activeInHierarchy()) return false;
    auto* b = o->GetComponent<Button>();
    return b && b->interactable && b->isActiveAndEnabled();
}

}  // namespace

TEST(PlayWindow, AMatchAgainstTheComputerIsPlayedToTheResultWithTheMouse) {
    EngineOptions eo;  // virtual clock: one runOnce is 1/60 s, no waiting
    eo.seed = 5;
    Engine engine(eo);
    WindowAppOptions options;
    options.window.width = 360;
    options.window.height = 640;
    options.window.vsync = false;
    options.audio = false;
    WindowApp app(engine, options);
    if (!app.valid()) GTEST_SKIP() << "no window under this video driver";
    ClientOptions client;
    client.table.seats = 2;
    WireClient(engine, client);
    StartOfflineMatch(engine, client.table);
    MouseDriver mouse(app);
    GameManager& gm = GameManager::Instance(engine);

    int diceClicks = 0, pawnClicks = 0;
    int diceHits = 0, pawnHits = 0;  // what the buttons themselves saw
    bool listening = false;
    double nextClick = 0;
    auto table = [&gm]() { return gm.gameGUIController.get(); };
    // A match of two seats ends within a few hundred seconds of game time; the bound is generous.
    while (engine.time() < 3600 && !(table() && table()->FinishWindowActive)) {
        ASSERT_TRUE(app.runOnce());
        if (!listening && table() && !gm.playerObjects.empty()) {
            listening = true;
            const auto& mine = *gm.playerObjects[static_cast<std::size_t>(gm.myPlayerIndex)];
            mine.dice->GetComponent<Button>()->onClick.add([&] { ++diceHits; });
            for (ObjectRef pawn : mine.pawns) pawn->GetComponent<Button>()->onClick.add([&] { ++pawnHits; });
        }
        if (!table() || !gm.isMyTurn || engine.time() < nextClick) continue;
        const auto& seat = *gm.playerObjects[static_cast<std::size_t>(gm.myPlayerIndex)];
        std::vector<std::pair<ObjectRef, Vec2>> pawns;
        for (ObjectRef pawn : seat.pawns)
            if (auto* p = pawn ? pawn->GetComponent<LudoPawnController>() : nullptr; p && p->highlight->activeSelf() && tappable(pawn))
                if (auto at = visiblePoint(engine, pawn)) pawns.emplace_back(pawn, *at);
        if (!pawns.empty()) {
            const auto& [pawn, at] = pawns[static_cast<std::size_t>(pawnClicks) % pawns.size()];
            mouse.click(pawn, at);
            ++pawnClicks;
        } else if (tappable(seat.dice)) {
            mouse.click(seat.dice);
            ++diceClicks;
        } else {
            continue;
        }
        nextClick = engine.time() + 0.2;  // a human's pause, and time for the click to land
    }
    ASSERT_TRUE(table() && table()->FinishWindowActive) << "no result after " << engine.time() << " s";
    EXPECT_GT(diceClicks, 5);
    EXPECT_GT(pawnClicks, 3);
    // Each click reached the button under it, through SDL and the canvas mapping.
    EXPECT_EQ(diceHits, diceClicks);
    EXPECT_EQ(pawnHits, pawnClicks);

    // The result window's Home button leads to the menu, whose Quit ends the app.
    for (int i = 0; i < 30; ++i) app.runOnce();
    ObjectRef home = engine.Find("HomeButton");
    ASSERT_TRUE(home);
    mouse.click(home);
    for (int i = 0; i < 5 && engine.activeSceneName() != "MenuScene"; ++i) app.runOnce();
    EXPECT_EQ(engine.activeSceneName(), "MenuScene");
    app.runOnce();
    ObjectRef quit = engine.Find("Quit");
    ASSERT_TRUE(quit);
    mouse.click(quit);
    app.runOnce();
    EXPECT_TRUE(engine.quitRequested());
}
