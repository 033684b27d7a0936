/*
 * Runs engines by hand and checks what a frame does to scenes and to the virtual clock. The scene
 * tests queue a load, take one Step, then ask handles and Find what went and what stayed. The
 * clock tests advance time through Step, RunFor and RunUntil, or play one timeline twice through
 * playTo, stepped and skipped, and compare the recorded times and frame numbers exactly. Each test
 * builds its own engines, so no clock or object carries over.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

using namespace ludo;

namespace {
// Counts destructions through a pointer it does not own, so the counter must still exist when
// OnDestroy runs.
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
    // The handle is taken before the load because it turns false once its object is destroyed.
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
    // The old and new root share a name, so Find alone could not tell a rebuild from a kept
    // object; the old handle turning false does.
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
    // The condition is tested before each frame: three false tests run three frames of 1/60 s, and
    // the fourth test ends the wait. The next call gives up after 2.0 s, so the clock reads 10 +
    // 0.05 + 2.0 = 12.05.
    EXPECT_TRUE(engine.RunUntil([&] { return ++frames > 3; }, 1.0));
    EXPECT_FALSE(engine.RunUntil([] { return false; }, 2.0, 0.1));
    EXPECT_NEAR(engine.time(), 10.0 + 3 / 60.0 + 2.0, 1e-9);
    EXPECT_NEAR(engine.deltaTime(), 0.1, 1e-9);
}

namespace {
// Waits on the clock only: a timed sequence, then a delayed call. Records when each ran.
class Timed : public Component {
public:
    std::vector<std::pair<double, std::uint64_t>> ran;

protected:
    void Start() override {
        // self is passed as a parameter because a coroutine keeps its parameters in its own frame;
        // a capture would sit in the temporary lambda, gone by the first resume.
        StartCoroutine([](Timed* self) -> Sequence {
            co_await WaitSeconds{1.3};
            self->note();
            self->Invoke("later", 0.7, [self] { self->note(); });
        }(this));
    }

private:
    void note() { ran.emplace_back(engine().time(), engine().frameCount()); }
};

struct ClockRun {
    std::vector<std::pair<double, std::uint64_t>> ran;
    double time;
    std::uint64_t frames, skipped = 0;
};

ClockRun playTo(double end, bool skip, const std::function<void(Engine&)>& extra = {}) {
    Engine engine;
    auto& timed = engine.CreateObject("timed")->AddComponent<Timed>();
    if (extra) extra(engine);
    ClockRun run;
    // Sums of 0.1 can land a hair below end, and the tolerance stops such a sum from playing one
    // more frame.
    while (engine.time() + 1e-9 < end) {
        if (skip) run.skipped += engine.SkipIdleFrames(0.1, end);
        // A skip may itself reach end; stepping then would run a frame past it.
        if (engine.time() + 1e-9 >= end) break;
        engine.Step(0.1);
    }
    run.ran = timed.ran;
    run.time = engine.time();
    run.frames = engine.frameCount();
    return run;
}

// The empty Update is enough to rule out skipping, since a frame passed over would be a missed
// call.
class EveryFrame : public Component {
protected:
    void Update() override {}
};

}  // namespace

TEST(VirtualClock, SkippingIdleFramesGivesTheSameTimesAsSteppingEveryFrame) {
    const ClockRun stepped = playTo(3.0, false);
    const ClockRun skipped = playTo(3.0, true);
    ASSERT_EQ(stepped.ran.size(), 2u);
    EXPECT_EQ(skipped.ran, stepped.ran);  // same clock readings to the bit, same frame numbers
    EXPECT_EQ(skipped.time, stepped.time);
    EXPECT_EQ(skipped.frames, stepped.frames);
    EXPECT_GT(skipped.skipped, 20u);

    // Anything that needs frames keeps every frame.
    const ClockRun updating = playTo(3.0, true, [](Engine& e) { e.CreateObject("u")->AddComponent<EveryFrame>(); });
    EXPECT_EQ(updating.skipped, 0u);
    EXPECT_EQ(updating.ran, stepped.ran);
    const ClockRun waitingOnFrames = playTo(3.0, true, [](Engine& e) {
        auto& c = e.CreateObject("w")->AddComponent<Timed>();
        c.StartCoroutine([]() -> Sequence {
            for (;;) co_await NextFrame{};
        }());
    });
    EXPECT_EQ(waitingOnFrames.skipped, 0u);

    // An animator counts its state through passed-over frames and ends it on the same frame.
    auto animated = [](bool skip) {
        std::vector<std::pair<double, std::uint64_t>> ended;
        const ClockRun run = playTo(3.0, skip, [&ended](Engine& e) {
            auto& anim = e.CreateObject("a")->AddComponent<Animator>();
            // At 0.1 s per frame, 2.35 falls between two frames, so both runs must settle on the
            // same later one.
            anim.AddState("long", 2.35);
            anim.onStateEnd.add([&e, &ended](const std::string&) { ended.emplace_back(e.time(), e.frameCount()); });
            anim.Play("long");
        });
        return std::pair{run, ended};
    };
    const auto [animStepped, endStepped] = animated(false);
    const auto [animSkipped, endSkipped] = animated(true);
    ASSERT_EQ(endStepped.size(), 1u);
    EXPECT_EQ(endSkipped, endStepped);
    EXPECT_EQ(animSkipped.ran, animStepped.ran);
    EXPECT_GT(animSkipped.skipped, 10u);
}

TEST(VirtualClock, SkipIdleFramesIsRefusedOnTheRealClockAndInsideAFrame) {
    EngineOptions options;
    options.realTime = true;
    Engine real(options);
    EXPECT_EQ(real.SkipIdleFrames(0.1, 10), 0u);

    Engine engine;
    // Starts at 1 so that the 0 below proves the nested call ran and was refused.
    std::uint64_t inner = 1;
    engine.CreateObject("o")->AddComponent<Timed>().Invoke("nested", 0, [&] { inner = engine.SkipIdleFrames(0.1, 10); });
    engine.Step(0.1);
    EXPECT_EQ(inner, 0u);
}
