/*
 * Checks that seeded random sequences repeat and stay within their bounds, and that a log capture
 * keeps messages the print level would hide.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/engine/log.h"
#include "platform/engine/random.h"

using namespace ludo;

TEST(Random, SameSeedSameSequenceAndRangesKeepTheirBounds) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int va = a.range(0, 1000);
        EXPECT_EQ(va, b.range(0, 1000));
        // Single draws may coincide between seeds, so one difference in a hundred is enough.
        differs |= va != c.range(0, 1000);
    }
    EXPECT_TRUE(differs);

    Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 5000; ++i) {
        int v = r.range(-1000, 1000);
        ASSERT_GE(v, -1000);
        ASSERT_LT(v, 1000);
        // The integer upper bound is exclusive, so 1 to 7 gives 1 through 6; the float checks
        // allow the upper bound itself.
        int d = r.range(1, 7);
        seen.insert(d);
        float f = r.range(1.25f, 1.5f);
        ASSERT_GE(f, 1.25f);
        ASSERT_LE(f, 1.5f);
        float g = r.range(1.5f, 1.25f);  // bounds in either order
        ASSERT_GE(g, 1.25f);
        ASSERT_LE(g, 1.5f);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.range(5, 5), 5);
    // An empty or reversed integer range returns its first argument.
    EXPECT_EQ(r.range(5, 2), 5);
}

TEST(Log, CaptureSeesEveryLevelEvenBelowThePrintLevel) {
    Log log("test");
    log.setPrintLevel(LogLevel::Error);
    LogCapture capture(log);
    log.info("==============>LOGIN");
    log.warning("SAVE: coins - 10");
    log.error("bad");
    EXPECT_EQ(capture.lines().size(), 3u);
    // A match needs both the level and a part of the text.
    EXPECT_TRUE(capture.contains(LogLevel::Info, "LOGIN"));
    EXPECT_FALSE(capture.contains(LogLevel::Error, "LOGIN"));
    EXPECT_EQ(capture.count(LogLevel::Warning), 1u);
}
