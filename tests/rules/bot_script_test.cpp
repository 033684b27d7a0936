/*
 * Checks the texts that script a bot's dice and waiting times, and the lists of indices used to
 * pick bot names. Most tests generate a text from a seeded random source, parse it back and check
 * the parsed values, so generator and parser are held to one format. A bot script is a
 * comma-separated list of dice values, a semicolon, then a comma-separated list of delays. The
 * parsers return either the whole result or nothing, which the malformed inputs check.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <set>

#include "platform/engine/random.h"
#include "rules/bot_script.h"

using namespace ludo;

TEST(BotScript, GeneratedScriptHasEveryFaceAndDelaysInRange) {
    for (bool free : {false, true}) {
        for (std::uint64_t seed = 1; seed <= 50; ++seed) {
            Random random(seed);
            std::string text = generateBotMoves(random, free, 10.0f);
            ASSERT_EQ(std::count(text.begin(), text.end(), ';'), 1);
            auto script = parseBotMoves(text);
            ASSERT_TRUE(script) << text;
            // The dice list may hold up to six entries more than the 100 delays, so its length is
            // a range while the delay count is exact.
            EXPECT_GE(script->diceValues.size(), 100u);
            EXPECT_LE(script->diceValues.size(), 106u);
            std::set<int> faces(script->diceValues.begin(), script->diceValues.end());
            EXPECT_EQ(faces, (std::set<int>{1, 2, 3, 4, 5, 6}));
            ASSERT_EQ(script->delays.size(), 100u);
            for (float d : script->delays) {
                EXPECT_GE(d, 1.25f);
                EXPECT_LE(d, 1.5f);
            }
        }
    }
}

TEST(BotScript, WeightingFollowsTheTableKind) {
    Random random(9);
    int sixesPaid = 0, sixesFree = 0, draws = 0;
    for (int i = 0; i < 200; ++i) {
        auto paid = parseBotMoves(generateBotMoves(random, false, 10.0f));
        auto free = parseBotMoves(generateBotMoves(random, true, 10.0f));
        for (int k = 0; k < 100; ++k) {
            // Counting stops at the first 100 values because a script can be longer. That keeps
            // the count in step with the 100 added to draws.
            sixesPaid += paid->diceValues[static_cast<std::size_t>(k)] == 6;
            sixesFree += free->diceValues[static_cast<std::size_t>(k)] == 6;
        }
        draws += 100;
    }
    // A six is due in about 23.8% of rolls at a paid table and 21.1% at a free one, against 16.7%
    // for an even die. With 20,000 draws the standard deviation is about 0.3%, so a tolerance of
    // 1% leaves room for chance and still tells the two tables apart.
    EXPECT_NEAR(static_cast<double>(sixesPaid) / draws, 5.0 / 21, 0.01);
    EXPECT_NEAR(static_cast<double>(sixesFree) / draws, 4.0 / 19, 0.01);
}

TEST(BotScript, ScriptIsWrittenWithDotDecimalsWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    std::string saved = previous ? previous : "C";
    // Both locales write a decimal comma, which would clash with the list separator. If neither is
    // installed, this block is skipped and the format checks below still run.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        Random random(3);
        std::string text = generateBotMoves(random, false, 10.0f);
        EXPECT_NE(text.find("1."), std::string::npos);
        EXPECT_TRUE(parseBotMoves(text));
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // At most six decimals are written, and trailing zeros are left out.
    EXPECT_EQ(formatScriptFloat(1.3333334f), "1.333333");
    EXPECT_EQ(formatScriptFloat(1.5f), "1.5");
}

TEST(BotScript, MalformedScriptsAreRejectedWhole) {
    // Among these are a missing and a repeated semicolon, a face of 7, empty entries, a negative
    // delay and "nan", which a plain float conversion would accept.
    const char* bad[] = {"", "1,2,3", "1,2;1.5;2", "1,7;1.5", "1,x;1.5", "1,2;1.5,abc", "1,,2;1.5",
                         "1,2;-1", "1,2;nan", "1,2;1.5,"};
    for (const char* text : bad) EXPECT_FALSE(parseBotMoves(text)) << text;
    auto ok = parseBotMoves("6,1;1.25,1.5");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->diceValues, (std::vector<int>{6, 1}));
    EXPECT_EQ(ok->delays, (std::vector<float>{1.25f, 1.5f}));
}

TEST(BotNameIndices, FifteenDistinctInRangeAndParsedBack) {
    for (int count : {30, 93}) {
        Random random(static_cast<std::uint64_t>(count));
        std::string text = generateBotNameIndices(random, count);
        auto indices = parseBotNameIndices(text, count);
        ASSERT_TRUE(indices);
        ASSERT_EQ(indices->size(), 15u);
        std::set<int> distinct(indices->begin(), indices->end());
        EXPECT_EQ(distinct.size(), 15u);
        // The set is sorted, so its last element is the largest index, and checking that one
        // covers the upper bound for all fifteen.
        EXPECT_LT(*distinct.rbegin(), count);
    }
    EXPECT_FALSE(parseBotNameIndices("1,2,x", 30));
    // With 30 names the valid indices are 0 to 29, so 30 is the first one out of range.
    EXPECT_FALSE(parseBotNameIndices("1,30", 30));
    EXPECT_FALSE(parseBotNameIndices("", 30));
}
