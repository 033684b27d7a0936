/*
 * Pins down how the engine behaves when code running inside it misbehaves: starting a frame within
 * a frame, throwing from a callback, or using a handle whose target is gone. Probe lets a test
 * plant a lambda in a component's callbacks, and LogCapture shows what the engine reported about
 * it. Objects are removed in two moves, Destroy and then a Step, and the handle checks come after
 * that Step. Turner and ITurn serve the test of handles typed by an interface.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/engine.h"

using namespace ludo;

namespace {

// Runs whatever a test gives it at each callback.
class Probe : public Component {
public:
    std::function<void()> onStart, onUpdate, onDestroy;
    int updates = 0;

protected:
    void Start() override {
        if (onStart) onStart();
    }
    void Update() override {
        // Counted before the hook runs, so an Update that throws is still counted.
        ++updates;
        if (onUpdate) onUpdate();
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }
};

// Not derived from Component, so a Ref to it has to work from an interface that knows nothing of
// the engine.
class ITurn {
public:
    virtual ~ITurn() = default;
    virtual int turn() = 0;
};

class Turner : public Component, public ITurn {
public:
    int turn() override { return 7; }
};

}  // namespace

TEST(ErrorPolicy, AFrameStartedDuringAFrameIsRefusedAndNamesTheDeferredWay) {
    Engine engine;
    LogCapture capture(engine.log());
    auto& probe = engine.CreateObject("reentrant")->AddComponent<Probe>();
    // Starts true so that the false seen later must come from the refused RunUntil.
    bool untilResult = true;
    probe.onUpdate = [&] {
        engine.Frame();
        engine.Step(1.0);
        engine.RunFor(5.0);
        untilResult = engine.RunUntil([] { return false; }, 5.0);
    };
    engine.Step(0.5);
    // Four nested calls give four errors, and none of them moves the clock: one frame and 0.5 s,
    // with nothing of the 1.0 or 5.0 added.
    EXPECT_EQ(engine.frameCount(), 1u);
    EXPECT_DOUBLE_EQ(engine.time(), 0.5);
    EXPECT_FALSE(untilResult);
    EXPECT_EQ(capture.count(LogLevel::Error), 4u);
    EXPECT_TRUE(capture.contains(LogLevel::Error, "Step refused: a frame is running; use a delayed call (Invoke)"));

    // The refusal leaves the engine able to run the next frame, and the deferred way works.
    int deferred = 0;
    probe.onUpdate = [&] { probe.Invoke("later", 0, [&] { ++deferred; }); };
    engine.Step(0.5);
    EXPECT_EQ(engine.frameCount(), 2u);
    // The call was scheduled with delay 0 during Update and has run by the time the same Step
    // returns.
    EXPECT_EQ(deferred, 1);
}

TEST(ErrorPolicy, AThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    Engine engine;
    LogCapture capture(engine.log());
    auto& thrower = engine.CreateObject("thrower")->AddComponent<Probe>();
    auto& next = engine.CreateObject("next")->AddComponent<Probe>();
    thrower.onStart = [] { throw std::runtime_error("start failed"); };
    thrower.onUpdate = [] { throw std::runtime_error("update failed"); };
    thrower.onDestroy = [] { throw std::runtime_error("destroy failed"); };
    int calls = 0;
    // Both calls are due at once and are queued in this order, so the good one runs only if the
    // failure of the bad one is contained.
    thrower.Invoke("bad", 0, [] { throw std::runtime_error("call failed"); });
    thrower.Invoke("good", 0, [&] { ++calls; });

    engine.Step();
    engine.Step();
    EXPECT_EQ(thrower.updates, 2) << "a throwing Update is called again on the next frame";
    EXPECT_EQ(next.updates, 2) << "the components after it still update";
    EXPECT_EQ(calls, 1) << "the delayed calls after a throwing one still run";
    EXPECT_TRUE(capture.contains(LogLevel::Error, "Start failed on \"thrower\": start failed"));
    EXPECT_TRUE(capture.contains(LogLevel::Error, "Update failed on \"thrower\": update failed"));
    EXPECT_TRUE(capture.contains(LogLevel::Error, "delayed call \"bad\" failed: call failed"));

    // A throwing OnDestroy still leaves the component gone and the engine consistent.
    Ref<Probe> ref = &thrower;
    // Destroying thrower also ends its updates, while next goes on from 2 to 4 over the two steps
    // below.
    engine.Destroy(thrower.gameObject().ref());
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_TRUE(capture.contains(LogLevel::Error, "OnDestroy failed on \"thrower\": destroy failed"));
    engine.Step();
    EXPECT_EQ(next.updates, 4);
}

TEST(Handles, AnInterfaceHandleFindsItsComponentAndReadsAsNoneOnceGone) {
    Engine engine;
    auto object = engine.CreateObject("turner");
    Ref<ITurn> turn = &object->AddComponent<Turner>();
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->turn(), 7);
    engine.Destroy(object);
    engine.Step();
    EXPECT_FALSE(turn);
    EXPECT_EQ(turn.get(), nullptr);
}

// The suite name ends in DeathTest, which makes googletest run it before the ordinary suites.
TEST(HandlesDeathTest, DereferencingAHandleThatIsGoneStopsWithAMessage) {
    // This style starts the test program afresh for each death check instead of only forking,
    // which is sound even when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Engine engine;
    ObjectRef object = engine.CreateObject("gone");
    Ref<Probe> probe = &object->AddComponent<Probe>();
    engine.Destroy(object);
    engine.Step();
    EXPECT_DEATH((void)object->name(), "handle to an object that is gone");
    EXPECT_DEATH((void)probe->updates, "handle to a component that is gone");
    // A handle that was never set gets a different message from one whose target has gone.
    EXPECT_DEATH((void)ObjectRef()->name(), "test the handle before using it");
}
