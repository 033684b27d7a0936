// The parsers of the event contents other players send: what each accepts, and the reason it gives
// for what it refuses.
#include <gtest/gtest.h>

#include "rules/event_texts.h"

using namespace ludo;

namespace {

// One table row serves accepted and refused texts. When accepted is false, first is unused and
// sender holds the expected error.
struct TextCase {
    const char* text;
    bool accepted;
    const char* first;   // phrase, or the emoji index as text
    const char* sender;  // or the refusal's reason
};

}  // namespace

// Splitting at the last semicolon lets a phrase contain semicolons itself: "Well played; again;p2"
// keeps the first one in the phrase. An empty phrase or sender is still accepted, and only a text
// with no semicolon at all is refused.
TEST(EventTexts, ChatMessageSplitsAtTheLastSemicolon) {
    const TextCase cases[] = {
        {"Hello;p1", true, "Hello", "p1"},
        {"Well played; again;p2", true, "Well played; again", "p2"},
        {";p3", true, "", "p3"},
        {"Hello;", true, "Hello", ""},
        {";", true, "", ""},
        {"Hello", false, "", "no sender"},
        {"", false, "", "no sender"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto message = parseChatMessage(c.text, error);
        // ASSERT ends the test on a mismatch, so the branches below can rely on message agreeing
        // with the expected outcome.
        ASSERT_EQ(message.has_value(), c.accepted) << c.text;
        if (message) {
            EXPECT_EQ(message->phrase, c.first) << c.text;
            EXPECT_EQ(message->senderId, c.sender) << c.text;
        } else {
            EXPECT_EQ(error, c.sender) << c.text;
        }
    }
}

// Unlike a chat message, this one is cut at the first semicolon and the sender ends at the next,
// so "0;p2;extra;more" gives p2 and ignores the rest. The index must be plain digits: a sign, a
// blank or a trailing letter refuses it, and so does 99999999999, which does not fit in an int.
TEST(EventTexts, EmojiMessageTakesAnIndexAndTheSenderUpToTheNextSemicolon) {
    const TextCase cases[] = {
        {"3;p1", true, "3", "p1"},
        {"0;p2;extra;more", true, "0", "p2"},
        {"12;", true, "12", ""},
        {"999999;p1", true, "999999", "p1"},  // past the emoji the table has: clamped by the table
        {"3", false, "", "no sender"},
        {"", false, "", "no sender"},
        {";p1", false, "", "bad emoji index"},
        {"-1;p1", false, "", "bad emoji index"},
        {"+1;p1", false, "", "bad emoji index"},
        {"1x;p1", false, "", "bad emoji index"},
        {" 1;p1", false, "", "bad emoji index"},
        {"99999999999;p1", false, "", "bad emoji index"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto emoji = parseEmojiMessage(c.text, error);
        ASSERT_EQ(emoji.has_value(), c.accepted) << c.text;
        if (emoji) {
            EXPECT_EQ(std::to_string(emoji->index), c.first) << c.text;
            EXPECT_EQ(emoji->senderId, c.sender) << c.text;
        } else {
            EXPECT_EQ(error, c.sender) << c.text;
        }
    }
}

// The seat must be below the number of seats, so 3 is valid at a table of four and 4 is not, and
// with no seats even 0 is refused. Text is not converted: "1" fails although it reads as a valid
// seat.
TEST(EventTexts, TurnSeatIsAnIntegerBelowTheSeatCount) {
    struct Case {
        EventContent content;
        std::size_t seats;
        std::optional<int> seat;
    };
    const Case cases[] = {
        {std::int32_t{0}, 2, 0},
        {std::int32_t{3}, 4, 3},
        {std::int32_t{4}, 4, std::nullopt},
        {std::int32_t{-1}, 4, std::nullopt},
        {std::int32_t{0}, 0, std::nullopt},
        {std::string("1"), 4, std::nullopt},
        {std::monostate{}, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        // On failure the printed index tells which kind of content was held, since the content may
        // be a number, text or nothing.
        EXPECT_EQ(parseTurnSeat(c.content, c.seats, error), c.seat) << c.content.index() << " / " << c.seats;
        // On success the error text must stay empty.
        EXPECT_EQ(error, c.seat ? "" : "content is not a seat index");
    }
}

// An empty text is an accepted id and differs from no result, which is kept for content of another
// type. Numbers are not turned into text.
TEST(EventTexts, FinishedPlayerIdIsTheContentText) {
    struct Case {
        EventContent content;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {std::string("p1"), "p1"},
        {std::string(), ""},  // matches no sender: dropped by the table's sender check
        {std::int32_t{1}, std::nullopt},
        {std::monostate{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(parseFinishedPlayerId(c.content, error), c.id) << c.content.index();
        EXPECT_EQ(error, c.id ? "" : "content is not text");
    }
}
