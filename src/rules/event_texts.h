// The contents of the room events other players send to the table: board events 50–52, chat
// phrases, emoji, the next turn (172) and a finish (178). The bytes come from other clients, so
// each parser refuses what a well-behaved client never sends and names the reason in `error`; it
// never throws. Whether the content speaks for the sender's own seat is the caller's check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/room_service.h"

namespace ludo {

// Splits board-event content into decimal integer fields ("6;2" -> {6, 2}); none when a field is
// empty or not a decimal integer, or the count differs from `expected`.
std::optional<std::vector<int>> parseBoardEventFields(const std::string& content, std::size_t expected);

struct ChatMessageText {
    std::string phrase;
    std::string senderId;
};

// "phrase;senderId": the sender's id follows the last ";", so a phrase may itself hold ";".
std::optional<ChatMessageText> parseChatMessage(std::string_view text, std::string& error);

struct EmojiMessageText {
    int index = 0;
    std::string senderId;
};

// "index;senderId": a non-negative decimal emoji index, then the sender's id up to the next ";"
// (anything after it is ignored). An index past the emoji the table has is the caller's to clamp.
std::optional<EmojiMessageText> parseEmojiMessage(std::string_view text, std::string& error);

// The seat whose turn ends (172): an integer seat index below `seats`.
std::optional<int> parseTurnSeat(const EventContent& content, std::size_t seats, std::string& error);

// The id of the player who finished (178): the content's text.
std::optional<std::string> parseFinishedPlayerId(const EventContent& content, std::string& error);

}  // namespace ludo
