#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

using namespace ludo;

namespace {

class Owner : public Component {};

// Sets a flag when destroyed, to see that stopping a sequence runs its destructors.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

// The guard lives in the coroutine frame, so its flag is set both when the body finishes and when
// a suspended frame is destroyed. The second wait counts from the moment the first resumed: 0.5 s
// gives marks at about 0.5 and 1.0.
Sequence waitAndMark(double seconds, std::vector<double>* at, Engine* engine, bool* guardGone) {
    Guard g{guardGone};
    co_await WaitSeconds{seconds};
    at->push_back(engine->time());
    co_await WaitSeconds{seconds};
    at->push_back(engine->time());
}

}  // namespace

TEST(Sequences, WaitSecondsResumesOnTheFirstFrameAtOrAfterTheTime) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<double> at;
    bool gone = false;
    auto id = owner.StartCoroutine(waitAndMark(0.5, &at, &engine, &gone));
    EXPECT_TRUE(engine.scheduler().isRunning(id));
    // Stops at 0.49, one frame short of the first mark; the next run goes on to 1.09 and passes
    // both.
    engine.RunFor(0.49, 0.01);
    EXPECT_TRUE(at.empty());
    engine.RunFor(0.6, 0.01);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0], 0.5, 1e-6);
    EXPECT_NEAR(at[1], 1.0, 1e-6);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(engine.scheduler().isRunning(id));
}

TEST(Sequences, StopOnDeactivateAndDestroyRunsDestructors) {
    for (bool destroy : {false, true}) {
        Engine engine;
        auto obj = engine.CreateObject("o");
        auto& owner = obj->AddComponent<Owner>();
        std::vector<double> at;
        bool gone = false;
        owner.StartCoroutine(waitAndMark(1, &at, &engine, &gone));
        engine.Step(0.1);
        if (destroy)
            engine.Destroy(obj);
        else
            obj->SetActive(false);
        // Destroy takes effect at the end of a frame, so the guard is checked after one more step.
        engine.Step(0.1);
        EXPECT_TRUE(gone) << destroy;
        if (!destroy) obj->SetActive(true);
        // Runs past 1 s and 2 s, when the marks would have been made; reactivating the object must
        // not revive a stopped sequence.
        engine.RunFor(3);
        EXPECT_TRUE(at.empty()) << destroy;
        EXPECT_EQ(engine.scheduler().runningCount(), 0u);
    }
}

TEST(Sequences, DisablingOnlyTheComponentKeepsItsSequences) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<double> at;
    bool gone = false;
    owner.StartCoroutine(waitAndMark(0.1, &at, &engine, &gone));
    owner.setEnabled(false);
    engine.RunFor(0.5);
    EXPECT_EQ(at.size(), 2u);
}

TEST(Sequences, FrameWaitsAndConditionsAndNesting) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<std::string> log;
    bool ready = false;
    // child and parent are named locals because their captures live in the closure, not in the
    // coroutine frame, and must last until the final resume.
    auto child = [&]() -> Sequence {
        log.push_back("child start f" + std::to_string(engine.frameCount()));
        co_await NextFrame{};
        log.push_back("child end f" + std::to_string(engine.frameCount()));
    };
    auto parent = [&]() -> Sequence {
        log.push_back("start f" + std::to_string(engine.frameCount()));
        co_await NextFrame{};
        log.push_back("next f" + std::to_string(engine.frameCount()));
        co_await EndOfFrame{};
        log.push_back("eof f" + std::to_string(engine.frameCount()));
        co_await EndOfFrame{};  // from the end of a frame, the end of the next one
        log.push_back("eof f" + std::to_string(engine.frameCount()));
        // The child starts within the same frame, f2, and the parent goes on in f3, the frame in
        // which the child ends.
        co_await child();
        log.push_back("after child f" + std::to_string(engine.frameCount()));
        co_await WaitUntil{[&] { return ready; }};
        log.push_back("ready f" + std::to_string(engine.frameCount()));
        co_await FixedStep{};
        log.push_back("fixed f" + std::to_string(engine.frameCount()));
    };
    owner.StartCoroutine(parent());
    for (int i = 0; i < 5; ++i) engine.Step(0.01);
    // Five frames have passed with the condition false, so the wait ends in the sixth. The clock
    // then reads 0.06; the next fixed tick is at 0.08, which the frame ending at 0.085 crosses,
    // hence f8.
    ready = true;
    engine.Step(0.01);
    engine.Step(0.005);  // fixed step is 0.02 s: 0.065 s crosses no new tick
    engine.Step(0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"start f0", "next f1", "eof f1", "eof f2",
                                             "child start f2", "child end f3", "after child f3",
                                             "ready f6", "fixed f8"}));
}

// The fixed-step clock counts its ticks only when read; whenever it is read, the count must be the
// one of counting every frame as it began (the same sums, so the same rounding).
TEST(Sequences, FixedStepTicksAreTheSameHoweverOftenTheyAreRead) {
    struct Case {
        const char* name;
        double fixedStep;
        std::vector<double> deltas;  // repeated to make the frames
        int frames;
    };
    const std::vector<Case> cases = {
        {"headless quarter seconds", 0.02, {0.25}, 3000},
        {"sixty a second", 0.02, {1.0 / 60.0}, 2000},
        // A new delta every frame: more runs than are kept queued.
        {"uneven frames", 0.02, {0.016, 0.017, 0.033, 0.25, 0.0, 0.0199999999}, 1000},
        {"coarse fixed step", 0.5, {0.1, 0.3}, 500},
        {"no fixed step", 0.0, {0.25, 0.01}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        Scheduler everyFrame(log, c.fixedStep), sometimes(log, c.fixedStep), atTheEnd(log, c.fixedStep);
        double accumulator = 0;
        std::uint64_t expected = 0;
        double now = 0;
        for (int f = 1; f <= c.frames; ++f) {
            const double delta = c.deltas[static_cast<std::size_t>(f) % c.deltas.size()];
            now += delta;
            accumulator += delta;
            while (c.fixedStep > 0 && accumulator + 1e-9 >= c.fixedStep) {
                accumulator -= c.fixedStep;
                ++expected;
            }
            for (Scheduler* s : {&everyFrame, &sometimes, &atTheEnd}) s->setClock(now, f, delta);
            ASSERT_EQ(everyFrame.fixedTicks(), expected) << "frame " << f;
            if (f % 97 == 0) {
                ASSERT_EQ(sometimes.fixedTicks(), expected) << "frame " << f;
            }
        }
        EXPECT_EQ(sometimes.fixedTicks(), expected);
        EXPECT_EQ(atTheEnd.fixedTicks(), expected);
    }
}

TEST(Sequences, ExceptionEndsOnlyThatSequenceWithAnErrorLine) {
    Engine engine;
    LogCapture capture(engine.log());
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    bool gone = false, otherRan = false;
    auto failing = [&]() -> Sequence {
        Guard g{&gone};
        co_await NextFrame{};
        // Unwinding destroys the guard. The exception must not escape from RunFor, or the other
        // sequence would not get to its 0.1 s.
        throw std::runtime_error("boom");
    };
    auto other = [&]() -> Sequence {
        co_await WaitSeconds{0.1};
        otherRan = true;
    };
    owner.StartCoroutine(failing());
    owner.StartCoroutine(other());
    engine.RunFor(0.2);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(otherRan);
    EXPECT_TRUE(capture.contains(LogLevel::Error, "boom"));
}

TEST(Sequences, SequenceMayStopItselfAndDeactivateItsOwnObject) {
    Engine engine;
    auto obj = engine.CreateObject("o");
    auto& owner = obj->AddComponent<Owner>();
    int after = 0;
    auto body = [&]() -> Sequence {
        co_await NextFrame{};
        // This stops the sequence while its own code is running, when a coroutine frame may not be
        // destroyed; the body goes on to its next wait and is not resumed from there.
        obj->SetActive(false);
        co_await NextFrame{};
        ++after;
    };
    owner.StartCoroutine(body());
    engine.RunFor(0.2);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(engine.scheduler().runningCount(), 0u);
}

// What a sequence does to the others while the frame's pass runs: one it stops later in the
// order does not run again, one it starts runs up to its first wait at once and is resumed from
// the next frame on, after the ones started before it.
TEST(Sequences, StartingAndStoppingOthersDuringThePass) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<std::string> log;
    auto ticker = [&](std::string name) -> Sequence {
        for (;;) {
            log.push_back(name + " f" + std::to_string(engine.frameCount()));
            co_await NextFrame{};
        }
    };
    SequenceId later;
    auto boss = [&]() -> Sequence {
        co_await NextFrame{};
        log.push_back("boss f" + std::to_string(engine.frameCount()));
        owner.StopCoroutine(later);
        owner.StartCoroutine(ticker("new"));
        co_await NextFrame{};
        log.push_back("boss f" + std::to_string(engine.frameCount()));
    };
    owner.StartCoroutine(boss());
    later = owner.StartCoroutine(ticker("later"));
    engine.Step();
    engine.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"later f0", "boss f1", "new f1", "boss f2", "new f2"}));
    EXPECT_EQ(engine.scheduler().runningCount(), 1u);
}

// An ended sequence's place is used again for the next one: the old id must not reach it.
TEST(Sequences, AnEndedSequencesIdDoesNotReachTheNextOneInItsPlace) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    auto once = []() -> Sequence { co_await NextFrame{}; };
    int ticks = 0;
    auto ticker = [&]() -> Sequence {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    };
    const SequenceId ended = owner.StartCoroutine(once());
    engine.Step();
    engine.Step();
    ASSERT_FALSE(engine.scheduler().isRunning(ended));
    const SequenceId next = owner.StartCoroutine(ticker());
    EXPECT_EQ(next.index, ended.index);  // the case under test: the same place
    owner.StopCoroutine(ended);
    EXPECT_FALSE(engine.scheduler().isRunning(ended));
    EXPECT_TRUE(engine.scheduler().isRunning(next));
    engine.Step();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(engine.scheduler().runningCount(), 1u);
}

TEST(DelayedCalls, InvokeCancelAndIsInvokingAndOwnerDestroyCancels) {
    Engine engine;
    auto obj = engine.CreateObject("o");
    auto& owner = obj->AddComponent<Owner>();
    std::vector<std::string> ran;
    // The later call is queued first, so the order in ran comes from the delays and not from the
    // order of the calls.
    owner.Invoke("late", 0.5, [&] { ran.push_back("late"); });
    owner.Invoke("early", 0.2, [&] { ran.push_back("early"); });
    owner.Invoke("gone", 0.3, [&] { ran.push_back("gone"); });
    EXPECT_TRUE(owner.IsInvoking("gone"));
    owner.CancelInvoke("gone");
    EXPECT_FALSE(owner.IsInvoking("gone"));
    engine.RunFor(0.6);
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));

    owner.Invoke("never", 0.1, [&] { ran.push_back("never"); });
    engine.Destroy(obj);
    engine.RunFor(0.5);
    EXPECT_EQ(ran.size(), 2u);
}

// Names are matched by their text whatever they were passed as: a literal, a string, a reused
// buffer, and past the count of names the scheduler keeps once (80 distinct long ones here).
TEST(DelayedCalls, NamesMatchByTextHoweverTheyWerePassed) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<std::string> ran;
    char buffer[32];
    for (int i = 0; i < 80; ++i) {
        std::snprintf(buffer, sizeof buffer, "a long delayed call name %02d", i);
        owner.Invoke(buffer, 0.1 * (i % 3 + 1), [&ran, i] { ran.push_back(std::to_string(i)); });
    }
    owner.Invoke("sendFinishTurnWithDelay", 0.2, [&] { ran.push_back("literal"); });
    owner.Invoke(std::string("sendFinishTurnWithDelay"), 0.2, [&] { ran.push_back("string"); });
    for (int i : {3, 70}) {
        std::snprintf(buffer, sizeof buffer, "a long delayed call name %02d", i);
        EXPECT_TRUE(owner.IsInvoking(buffer));
        owner.CancelInvoke(buffer);
        EXPECT_FALSE(owner.IsInvoking(buffer));
    }
    EXPECT_TRUE(owner.IsInvoking("a long delayed call name 79"));
    EXPECT_TRUE(owner.IsInvoking("sendFinishTurnWithDelay"));
    EXPECT_FALSE(owner.IsInvoking("sendFinishTurnWithDela"));
    owner.CancelInvoke(std::string("sendFinishTurnWithDelay"));
    EXPECT_FALSE(owner.IsInvoking("sendFinishTurnWithDelay"));
    engine.RunFor(0.5);
    EXPECT_EQ(ran.size(), 78u);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "3") + std::count(ran.begin(), ran.end(), "70"), 0);

    // The error line names the failing call, kept name or own copy alike.
    LogCapture capture(engine.log());
    owner.Invoke("a long delayed call name 05", 0, [] { throw std::runtime_error("five"); });
    owner.Invoke(std::string("one more name past the kept ones"), 0, [] { throw std::runtime_error("more"); });
    engine.Step();
    EXPECT_EQ(capture.count(LogLevel::Error), 2u);
    EXPECT_TRUE(capture.contains(LogLevel::Error, "delayed call \"a long delayed call name 05\" failed: five"));
    EXPECT_TRUE(capture.contains(LogLevel::Error, "delayed call \"one more name past the kept ones\" failed: more"));
}

// A tween's callbacks may cancel a tween later in the order (it gets no more updates) and start
// new ones (they begin counting on the next frame, as any tween does).
TEST(Tweens, CancellingAndStartingOthersFromACallback) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<std::string> log;
    auto params = [&](std::string name, double duration) {
        TweenParams p;
        p.duration = duration;
        p.ease = Ease::Linear;
        p.onUpdate = [&log, &engine, name](float v) {
            log.push_back(name + " " + std::to_string(static_cast<int>(v * 100)) + " f" +
                          std::to_string(engine.frameCount()));
        };
        return p;
    };
    TweenId victim;
    TweenParams first = params("first", 0.2);
    first.onComplete = [&] { owner.CancelTween(victim); owner.Tween(params("new", 0.1)); };
    owner.Tween(first);
    victim = owner.Tween(params("victim", 0.4));
    for (int i = 0; i < 5; ++i) engine.Step(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"first 50 f2", "victim 25 f2", "first 100 f3",
                                             "new 100 f5"}));
    EXPECT_FALSE(engine.scheduler().isTweening(victim));
}

TEST(Tweens, EaseOutQuadReachesTheEndAndCompletesOnce) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<float> values;
    int completed = 0;
    TweenParams params;
    params.from = 0;
    params.to = 10;
    params.duration = 0.25;
    params.ease = Ease::EaseOutQuad;
    params.onUpdate = [&](float v) { values.push_back(v); };
    params.onComplete = [&] { ++completed; };
    owner.Tween(params);
    engine.Step(0.05);  // the tween starts counting on the next frame
    EXPECT_TRUE(values.empty());
    // Five frames cover the 0.25 s; the other five would reveal an update or a completion too
    // many.
    for (int i = 0; i < 10; ++i) engine.Step(0.05);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_NEAR(values[0], 10 * (1 - 0.8f * 0.8f), 1e-4);  // ease-out-quad at t = 0.2
    EXPECT_FLOAT_EQ(values.back(), 10);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(applyEase(Ease::Linear, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(applyEase(Ease::EaseOutQuad, 0.5f), 0.75f);
}

// A tween's place is used again once it ended, but not while its own callback still runs: one
// that cancels itself and starts another keeps its callback (and what it holds) to the end.
TEST(Tweens, AnEndedTweensPlaceIsUsedAgainOnlyOnceItsCallbacksAreOver) {
    Engine engine;
    auto& owner = engine.CreateObject("o")->AddComponent<Owner>();
    std::vector<std::string> log;
    auto linear = [](double duration) {
        TweenParams p;
        p.duration = duration;
        p.ease = Ease::Linear;
        return p;
    };

    // Ended by completing: the next tween takes its place, and the old id stays ended.
    TweenParams first = linear(0.1);
    first.onComplete = [&] { log.push_back("first done"); };
    const TweenId ended = owner.Tween(first);
    engine.Step(0.1);
    engine.Step(0.1);
    ASSERT_FALSE(engine.scheduler().isTweening(ended));
    TweenParams second = linear(0.2);
    second.onUpdate = [&](float v) { log.push_back("second " + std::to_string(static_cast<int>(v * 100))); };
    const TweenId next = owner.Tween(second);
    EXPECT_EQ(next.index, ended.index);  // the case under test: the same place
    owner.CancelTween(ended);
    EXPECT_TRUE(engine.scheduler().isTweening(next));
    engine.Step(0.1);
    engine.Step(0.1);
    engine.Step(0.1);
    EXPECT_FALSE(engine.scheduler().isTweening(next));

    // Cancelled by its own update, which then starts another and goes on using what it holds.
    TweenId self, started;
    TweenParams selfEnding = linear(0.5);
    const std::string held(40, 'x');  // longer than a string holds inline
    selfEnding.onUpdate = [&, held](float) {
        owner.CancelTween(self);
        started = owner.Tween(linear(0.1));
        log.push_back("held " + std::to_string(held.size()));
    };
    self = owner.Tween(selfEnding);
    engine.Step(0.1);
    engine.Step(0.1);
    EXPECT_NE(started.index, self.index);
    EXPECT_FALSE(engine.scheduler().isTweening(self));
    EXPECT_TRUE(engine.scheduler().isTweening(started));
    EXPECT_EQ(log, (std::vector<std::string>{"first done", "second 50", "second 100", "held 40"}));
}
