/*
 * Parses the text or integer carried by room events into typed values. Each function checks the
 * shape of one kind of content and hands back nothing on a mismatch; the chat, emoji, turn and
 * finish parsers also fill error, which is left untouched on success.
 */
#include "rules/event_texts.h"

#include "platform/engine/parse_number.h"

namespace ludo {
std::optional<std::vector<int>> parseBoardEventFields(const std::string& content, std::size_t expected) {
    std::vector<int> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = content.find(';', start);
        // A trailing ";" leaves start at the end of content, so the field is empty and the number
        // parse refuses it: "6;2;" fails instead of passing as two fields.
        std::string_view field(content.data() + start, (end == std::string::npos ? content.size() : end) - start);
        auto value = parseNumber<int>(field);
        if (!value) return std::nullopt;
        out.push_back(*value);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (out.size() != expected) return std::nullopt;
    return out;
}

std::optional<ChatMessageText> parseChatMessage(std::string_view text, std::string& error) {
    const auto cut = text.rfind(';');
    if (cut == std::string_view::npos) {
        error = "no sender";
        return std::nullopt;
    }
    // "hi;there;id7" gives phrase "hi;there" and sender "id7".
    return ChatMessageText{std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
}

std::optional<EmojiMessageText> parseEmojiMessage(std::string_view text, std::string& error) {
    const auto cut = text.find(';');
    if (cut == std::string_view::npos) {
        error = "no sender";
        return std::nullopt;
    }
    auto index = parseNumber<int>(text.substr(0, cut));
    if (!index || *index < 0) {
        error = "bad emoji index";
        return std::nullopt;
    }
    std::string_view id = text.substr(cut + 1);
    // Without a second ";" find gives npos and substr keeps the whole rest; "3;id7;x" gives index
    // 3 and sender "id7".
    return EmojiMessageText{*index, std::string(id.substr(0, id.find(';')))};
}

std::optional<int> parseTurnSeat(const EventContent& content, std::size_t seats, std::string& error) {
    const auto* seat = std::get_if<std::int32_t>(&content);
    if (!seat || *seat < 0 || static_cast<std::size_t>(*seat) >= seats) {
        error = "content is not a seat index";
        return std::nullopt;
    }
    return *seat;
}

std::optional<std::string> parseFinishedPlayerId(const EventContent& content, std::string& error) {
    const auto* id = std::get_if<std::string>(&content);
    if (!id) {
        error = "content is not text";
        return std::nullopt;
    }
    return *id;
}

}  // namespace ludo
