// Address values, payment-page outcomes and dates as the wallet screens write and read them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "wallet/wallet_text.h"

namespace ludo {
namespace {

// Letters, digits and "-._~" stay as they are; other bytes become % and two upper-case hex digits.
// The separators & and = must not survive inside a value, nor a plus, which form decoding would
// read as a space.
TEST(WalletText, PercentEncodingKeepsEachValueWhole) {
    struct Case {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"Asha Rao", "Asha%20Rao"},
        {"a&b=c", "a%26b%3Dc"},
        {"ravi+1@example.com", "ravi%2B1%40example.com"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"\xe0\xa4\x85", "%E0%A4%85"},  // UTF-8 bytes each encoded
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.value), c.encoded) << c.value;
        EXPECT_EQ(percentDecode(c.encoded), c.value) << c.encoded;
    }
    // A % that is not followed by two hex digits is kept literally: here nothing follows it, below
    // "zz" is not hex and "%4" is one digit short.
    EXPECT_EQ(percentDecode("100%"), "100%");
    EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
}

// The message ends before any # and is decoded after the split, so "a%3Db=c" gives "a=b=c". An
// empty message counts as none, just like a missing query or one without an equals sign.
TEST(WalletText, FailedPageMessageIsTheQueryAfterItsFirstEquals) {
    struct Case {
        const char* url;
        const char* message;  // null: none
    } cases[] = {
        {"http://h/FAILED.PHP?msg=Card%20declined", "Card declined"},
        {"http://h/failed.php?msg=a%3Db=c", "a=b=c"},
        {"http://h/failed.php?msg=Payment%20declined#top", "Payment declined"},
        {"http://h/failed.php?msg=", nullptr},
        {"http://h/failed.php", nullptr},
        {"http://h/failed.php?nothing", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = failedPageMessage(c.url);
        if (c.message) {
            // Stops the test here when there is no message, since the next line dereferences the
            // optional.
            ASSERT_TRUE(got.has_value()) << c.url;
            EXPECT_EQ(*got, c.message) << c.url;
        } else {
            EXPECT_FALSE(got.has_value()) << c.url;
        }
    }
}

class Dates : public ::testing::Test {
protected:
    // Runs before each test, so a zone set by one test does not carry over into the next in the
    // same process.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        tzset();
    }
};

TEST_F(Dates, BackendTimesShowInTheLocalesShortDateAndLongTime) {
    const auto moment = parseBackendDateTime("2026-12-24 15:04:01");
    ASSERT_TRUE(moment.has_value());
    EXPECT_EQ(*moment, 1798124641);
    EXPECT_EQ(displayDateTime("2026-12-24 15:04:01", 0), "12/24/26 15:04:01");

    // The local zone applies: the backend writes UTC.
    setenv("TZ", "IST-5:30", 1);
    // POSIX zone strings count westward, so "IST-5:30" lies 5:30 ahead of UTC: 20:00 on the 24th
    // shows as 01:30 on the 25th.
    tzset();
    EXPECT_EQ(displayDateTime("2026-12-24 20:00:00", 0), "12/25/26 01:30:00");
}

// The second argument of displayDateTime is the time shown when the text cannot be parsed.
TEST_F(Dates, TextThatIsNoDateShowsNow) {
    const std::time_t now = 1798124641;
    // February 31 must be refused, not rolled over into March. The last three texts have the 19
    // characters of a valid time, so a length check alone would let their sign or space through.
    for (const char* text : {"", "yesterday", "2026-13-01 00:00:00", "2026-02-31 10:00:00", "2026-12-24",
                             "2026-12-24 15:04:01 extra", "2026-12-24T15:04:01", "-001-12-24 15:04:01",
                             " 2026-12-24 15:04:0", "2026-12-24 15:+4:01"})
        EXPECT_EQ(displayDateTime(text, now), "12/24/26 15:04:01") << text;
}

}  // namespace
}  // namespace ludo
