#include <gtest/gtest.h>

#include "platform/engine/engine.h"

using namespace ludo;

namespace {
class Marker : public Component {
public:
    explicit Marker(int* destroyed) : destroyed_(destroyed) {}

protected:
    void OnDestroy() override { ++*destroyed_; }

private:
    int* destroyed_;
};
}  // namespace

TEST(Scenes, LoadTakesEffectAtTheEndOfTheFrameAndKeepsSurvivors) {
    Engine engine;
    int destroyed = 0;
    engine.RegisterScene("Menu", [&](Engine& e) {
        e.CreateObject("menu-root")->AddComponent<Marker>(&destroyed);
    });
    engine.RegisterScene("Game", [](Engine& e) { e.CreateObject("game-root"); });
    engine.LoadScene("Menu");
    EXPECT_EQ(engine.activeSceneName(), "");
    engine.Step();
    EXPECT_EQ(engine.activeSceneName(), "Menu");

    auto keeper = engine.CreateObject("keeper");
    auto keeperChild = engine.CreateObject("keeper-child", keeper);
    keeperChild->DontDestroyOnLoad();  // marks the whole tree from its root
    auto menuRoot = engine.Find("menu-root");
    engine.LoadScene("Game");
    engine.Step();
    EXPECT_EQ(engine.activeSceneName(), "Game");
    EXPECT_FALSE(menuRoot);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(keeper);
    EXPECT_TRUE(keeperChild);
    EXPECT_TRUE(keeper->survivesSceneLoad());
    EXPECT_TRUE(engine.Find("game-root"));

    // Reloading the same scene rebuilds it.
    auto gameRoot = engine.Find("game-root");
    engine.LoadScene("Game");
    engine.Step();
    EXPECT_FALSE(gameRoot);
    EXPECT_TRUE(engine.Find("game-root"));
}

TEST(Scenes, UnknownSceneIsLoggedAndNothingChanges) {
    Engine engine;
    LogCapture capture(engine.log());
    auto o = engine.CreateObject("stay");
    engine.LoadScene("Nowhere");
    engine.Step();
    EXPECT_TRUE(o);
    EXPECT_TRUE(capture.contains(LogLevel::Error, "Nowhere"));
}

TEST(VirtualClock, StepRunForAndRunUntilAdvanceOnlyVirtualTime) {
    Engine engine;
    engine.RunFor(10.0, 0.5);
    EXPECT_DOUBLE_EQ(engine.time(), 10.0);
    EXPECT_EQ(engine.frameCount(), 20u);
    int frames = 0;
    EXPECT_TRUE(engine.RunUntil([&] { return ++frames > 3; }, 1.0));
    EXPECT_FALSE(engine.RunUntil([] { return false; }, 2.0, 0.1));
    EXPECT_NEAR(engine.time(), 10.0 + 3 / 60.0 + 2.0, 1e-9);
    EXPECT_NEAR(engine.deltaTime(), 0.1, 1e-9);
}
