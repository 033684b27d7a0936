// The splash waits its time and then loads the scene it names.
#include <gtest/gtest.h>

#include "lobby/splash_scene.h"

namespace ludo {
namespace {

TEST(SplashScene, LoadsTheNamedSceneAfterItsTime) {
    Engine engine;
    int built = 0;
    engine.RegisterScene("Next", [&](Engine&) { ++built; });
    engine.RegisterScene("First", [](Engine& e) {
        auto& splash = e.CreateObject("Splash")->AddComponent<SplashScene>();
        splash.changeTime = 1.5;
        splash.mainMenuScene = "Next";
    });
    engine.LoadScene("First");
    engine.RunFor(1.4, 0.1);
    EXPECT_EQ(engine.activeSceneName(), "First");
    EXPECT_EQ(built, 0);
    engine.RunFor(0.3, 0.1);
    EXPECT_EQ(engine.activeSceneName(), "Next");
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(engine.Find("Splash"));
}

}  // namespace
}  // namespace ludo
