// The turn clock: countdown, pause and refill, the one warning per clock, expiry.
#include "rules_fixture.h"

namespace ludo::test {
namespace {

constexpr int B = -1;

// Counts since the engine was created, so the tests compare running totals and not the warnings of
// one turn.
int warnings(Client& c) { return c.played("timerWarning"); }

TEST(TurnClock, WarnsAtAQuarterLeftOncePerClock) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{20, B, B, B}, {B, B, B, B}}));
    c->table().SetTurn();
    auto& clock = *c->match.board.timers[0];
    // A turn lasts 10 s, so 7.4 s leave 0.26 of the clock, just above the quarter. The next 0.2 s
    // bring it to 0.24 and set off the warning.
    c->run(7.4);
    EXPECT_EQ(warnings(*c), 0);
    EXPECT_NEAR(clock.fill(), 0.26, 0.01);
    c->run(0.2);
    EXPECT_EQ(warnings(*c), 1);
    clock.restartTimer();
    // The restarted clock drops below a quarter again after 7.5 s, yet the total stays at 1.
    c->run(8.0);
    EXPECT_EQ(warnings(*c), 1) << "the flag is never cleared";
}

TEST(TurnClock, RollPausesAndTheDiceEndRefills) {
    // Two movable pawns are needed: with just one, the roll would move it at once and there would
    // be no choice to time.
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{20, 30, B, B}, {B, B, B, B}}));
    c->table().SetTurn();
    auto& clock = *c->match.board.timers[0];
    c->run(6.0);
    c->roll(2);
    EXPECT_TRUE(clock.paused);
    const float atRoll = clock.fill();
    // The dice is still rolling after 0.3 s and has stopped by 0.6 s, so the two checks fall on
    // either side of its end.
    c->run(0.3);
    EXPECT_FLOAT_EQ(clock.fill(), atRoll) << "paused while the dice rolls";
    c->run(0.3);
    EXPECT_FALSE(clock.paused);
    // The tolerance of 0.02 is 0.2 s of a 10 s turn and covers the time already counted since the
    // refill.
    EXPECT_NEAR(clock.fill(), 1.0, 0.02) << "a fresh turn length to choose a pawn";
}

TEST(TurnClock, LocalExpiryEndsTheTurnOnce) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{20, B, B, B}, {B, B, B, B}}));
    c->table().SetTurn();
    c->run(10.2);
    EXPECT_EQ(c->count("checkForEndingGame"), 1);
    EXPECT_EQ(c->count("SendFinishTurn"), 1);
    c->run(2.0);
    EXPECT_EQ(c->count("checkForEndingGame"), 1) << "a clock left at zero expires once";
    EXPECT_EQ(c->table().missedTurns, 1);
}

TEST(TurnClock, RemoteExpiryOnlyAppliesTheMissedTurnCheck) {
    // A remote human and a bot are treated alike: expiry runs the check, but this client sends no
    // finish for them and its own missed turns stay at 0.
    for (const char* opponent : {"BBB", "_BOT1"}) {
        auto config = twoSeats(MyGameMode::Classic, {{20, B, B, B}, {B, B, B, B}}, opponent);
        config.firstTurn = 1;
        config.botDelays = {60.0f};  // the bot does not act within the test
        auto c = makeClient(config);
        c->table().SetTurn();
        c->run(10.5);
        EXPECT_EQ(c->count("checkForEndingGame"), 1) << opponent;
        EXPECT_EQ(c->count("SendFinishTurn"), 0) << opponent;
        EXPECT_EQ(c->table().missedTurns, 0) << opponent;
    }
}

// Headless runs pass over frames where only the clock counts: it must read the same, to the bit,
// and warn and run out on the same frame as when every frame is stepped.
TEST(TurnClock, PassedOverFramesCountDownAsSteppedFrames) {
    struct Run {
        Engine engine;
        UpdatePlayerTimer* clock;
        Run() {
            ObjectRef o = engine.CreateObject("clock");
            o->AddComponent<Image>();
            clock = &o->AddComponent<UpdatePlayerTimer>();
        }
    } stepped, skipping;
    // At 0.1 s a frame, a 10 s turn takes about 100 frames. The frames compared lie close around
    // the warning near 75 and the end near 100, where a rounding difference would show first.
    const double dt = 0.1;
    std::uint64_t skipped = 0;
    for (std::uint64_t frame : {20u, 74u, 76u, 77u, 101u, 102u, 103u, 140u}) {
        while (stepped.engine.frameCount() < frame) stepped.engine.Step(dt);
        Engine& e = skipping.engine;
        while (e.frameCount() < frame) {
            // The limit lies one frame short of the target, so the target frame itself is stepped:
            // from frame 0 to 20 it is 19 frames, or 1.9 s. The loop condition keeps the unsigned
            // difference at 1 or more, so subtracting 1 cannot wrap.
            skipped += e.SkipIdleFrames(dt, e.time() + static_cast<double>(frame - e.frameCount() - 1) * dt);
            // The skip may pass over fewer frames than allowed, or none; the step then guarantees
            // progress.
            if (e.frameCount() < frame) e.Step(dt);
        }
        EXPECT_EQ(stepped.clock->fill(), skipping.clock->fill()) << "frame " << frame;
        EXPECT_EQ(stepped.clock->timeSoundsStarted, skipping.clock->timeSoundsStarted) << "frame " << frame;
        EXPECT_EQ(stepped.engine.time(), e.time());
        // Both clocks restart after the comparison at frame 101, so the later frames compare a
        // second countdown.
        if (frame == 101) skipping.clock->restartTimer(), stepped.clock->restartTimer();
    }
    EXPECT_TRUE(skipping.clock->timeSoundsStarted);
    // Without this check the test would also pass if no frame were ever skipped.
    EXPECT_GT(skipped, 50u);
}

TEST(TurnClock, HidingRefillsAndStopsTheCountdown) {
    auto c = makeClient(twoSeats(MyGameMode::Classic));
    c->table().SetTurn();
    auto& clock = *c->match.board.timers[0];
    c->run(5.0);
    clock.gameObject().SetActive(false);
    EXPECT_FLOAT_EQ(clock.fill(), 1.0f);
    // This is longer than a full turn, so a hidden clock that still counted would have expired.
    c->run(11.0);
    EXPECT_EQ(c->count("checkForEndingGame"), 0);
}

}  // namespace
}  // namespace ludo::test
