// libFuzzer target for the contents of the match events other players send (board events 50–52,
// chat, emoji, 172 and 178). The first byte picks the parser; what a parser accepts must hold
// together with the text it came from, and every refusal names its reason.
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/event_texts.h"

namespace {

// Unlike assert, this still aborts when NDEBUG is defined, and libFuzzer keeps the input that
// caused it.
void require(bool condition) {
    if (!condition) std::abort();
}

void checkChat(std::string_view text) {
    std::string error;
    auto message = ludo::parseChatMessage(text, error);
    // One ';' anywhere is enough to be accepted, even with nothing on either side of it.
    require(message.has_value() == (text.find(';') != std::string_view::npos));
    if (!message) return require(!error.empty());
    require(message->senderId.find(';') == std::string::npos);
    // With no ';' in the sender id, this pins the split to the last one: "a;b;c" must give phrase
    // "a;b" and sender "c".
    require(message->phrase + ";" + message->senderId == text);
}

void checkEmoji(std::string_view text) {
    std::string error;
    auto emoji = ludo::parseEmojiMessage(text, error);
    if (!emoji) return require(!error.empty());
    require(emoji->index >= 0);
    require(emoji->senderId.find(';') == std::string::npos);
    const auto cut = text.find(';');
    // Here the first ';' counts, and the id need only begin what follows it, so "3;bob;x" may
    // yield "bob".
    require(cut != std::string_view::npos && text.substr(cut + 1).substr(0, emoji->senderId.size()) == emoji->senderId);
}

void checkBoardFields(std::uint8_t selector, std::string_view text) {
    // Ranges from 1 to 3; selector 4 asks for 2 fields.
    const std::size_t expected = 1 + selector % 3;
    auto fields = ludo::parseBoardEventFields(std::string(text), expected);
    if (!fields) return;
    require(fields->size() == expected);
    std::size_t separators = 0;
    for (char c : text) separators += c == ';';
    // Empty fields count too: ";;" can only be accepted as three.
    require(separators == expected - 1);
}

// 172 and 178 carry an integer or a text: the selector picks which, and the seat count.
ludo::EventContent contentOf(std::uint8_t selector, std::string_view rest) {
    switch (selector % 3) {
        case 0: return std::monostate{};
        case 1: {
            std::uint32_t bits = 0;
            // Big-endian, from at most four bytes: 01 02 gives 258, FF FF FF FF gives -1, and no
            // bytes give 0.
            for (std::size_t i = 0; i < rest.size() && i < 4; ++i)
                bits = bits << 8 | static_cast<unsigned char>(rest[i]);
            return static_cast<std::int32_t>(bits);
        }
        default: return std::string(rest);
    }
}

void checkTurnSeat(std::uint8_t selector, std::string_view rest) {
    // Dividing by 3 first keeps the seat count independent of the content kind: selector 7 means
    // an integer and 2 seats. With 0 seats, every content must be refused.
    const std::size_t seats = selector / 3 % 6;
    std::string error;
    auto seat = ludo::parseTurnSeat(contentOf(selector, rest), seats, error);
    if (!seat) return require(!error.empty());
    require(*seat >= 0 && static_cast<std::size_t>(*seat) < seats);
}

void checkFinished(std::uint8_t selector, std::string_view rest) {
    std::string error;
    const ludo::EventContent content = contentOf(selector, rest);
    auto id = ludo::parseFinishedPlayerId(content, error);
    // The type alone decides: even an empty string is accepted, while an integer or no content is
    // refused.
    require(id.has_value() == std::holds_alternative<std::string>(content));
    if (!id) return require(!error.empty());
    require(*id == rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t which = data[0], selector = data[1];
    // Chat and emoji need no selector, so that byte starts their text, which is therefore never
    // empty; rest can be.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (which % 5) {
        case 0: checkChat(text); break;
        case 1: checkEmoji(text); break;
        case 2: checkBoardFields(selector, rest); break;
        case 3: checkTurnSeat(selector, rest); break;
        default: checkFinished(selector, rest); break;
    }
    return 0;
}
