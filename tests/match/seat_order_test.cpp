/*
 * Checks the ordering of seat identifiers on pairs that mix digits, underscores, letter case and
 * length.
 */
#include <gtest/gtest.h>

#include "match/seat_order.h"

using namespace ludo;

TEST(SeatOrder, CultureStyleComparisonIsTotalAndSymmetric) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"3C", "A7", -1}, {"A7", "3C", 1}, {"_BOT1", "3C", -1}, {"_BOT1", "_BOT2", -1},
        {"abc", "ABD", -1}, {"abc", "ABC", -1}, {"ABC", "abc", 1}, {"same", "same", 0}, {"ab", "abc", -1},
    };
    for (const auto& c : cases) {
        // Just the sign is compared, so a result of 5 counts the same as 1.
        int r = compareSeatIds(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}
