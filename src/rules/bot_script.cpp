/*
 * Turns random draws into the text a room shares for its bots, and turns such text back into
 * numbers. The writers join values with commas, with a semicolon between dice and delays. The
 * readers cut at the same marks through split and refuse the whole text at the first bad piece, so
 * a caller gets a complete result or none.
 */
#include "rules/bot_script.h"

#include <charconv>
#include <cmath>
#include <set>

#include "platform/engine/parse_number.h"
#include "platform/engine/random.h"

namespace ludo {
namespace {

// Empty pieces are kept: "1,,2" gives three and an empty text gives one, which lets the parsers
// refuse stray separators. The parts are views into text, so text must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

std::string formatScriptFloat(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    if (ec != std::errc{}) return "0";
    return std::string(buffer, end);
}

std::string generateBotMoves(Random& random, bool isFreePlay, float playerTime) {
    const std::vector<int>& table = isFreePlay ? PowerfulComputerMoves : PowerfulBotMoves;
    std::string text;
    bool seen[7] = {};
    for (int i = 0; i < 100; ++i) {
        int face = table[static_cast<std::size_t>(random.range(0, static_cast<int>(table.size())))];
        seen[face] = true;
        text += std::to_string(face);
        if (i < 99) text += ',';
    }
    // Faces the 100 draws missed go on the end, so the dice list can be longer than the delay
    // list; LudoGameController can then find whichever face it plans for.
    for (int face = 1; face <= 6; ++face)
        if (!seen[face]) text += "," + std::to_string(face);
    text += ';';
    const float lower = std::max(playerTime / 10.0f, 1.5f);
    const float upper = playerTime * 0.125f;
    for (int i = 0; i < 100; ++i) {
        text += formatScriptFloat(random.range(lower, upper));
        if (i < 99) text += ',';
    }
    return text;
}

std::optional<BotScript> parseBotMoves(const std::string& text) {
    auto halves = split(text, ';');
    if (halves.size() != 2) return std::nullopt;
    BotScript script;
    for (auto piece : split(halves[0], ',')) {
        auto face = parseNumber<int>(piece);
        if (!face || *face < 1 || *face > 6) return std::nullopt;
        script.diceValues.push_back(*face);
    }
    for (auto piece : split(halves[1], ',')) {
        auto delay = parseNumber<float>(piece);
        // NaN compares false with < 0, so isfinite is what keeps it out.
        if (!delay || !std::isfinite(*delay) || *delay < 0) return std::nullopt;
        script.delays.push_back(*delay);
    }
    return script;
}

std::string generateBotNameIndices(Random& random, int opponentCount) {
    // seen filters repeats while drawn keeps the order. With fewer than 15 opponents the loop
    // never starts and the text is empty, which parseBotNameIndices refuses.
    std::vector<int> drawn;
    std::set<int> seen;
    // The list in use always holds at least 15 names; the bound only guards a misconfiguration.
    for (int tries = 0; drawn.size() < 15 && tries < 100000 && opponentCount >= 15; ++tries) {
        int index = random.range(0, opponentCount);
        if (seen.insert(index).second) drawn.push_back(index);
    }
    std::string text;
    for (std::size_t i = 0; i < drawn.size(); ++i) text += (i ? "," : "") + std::to_string(drawn[i]);
    return text;
}

std::optional<std::vector<int>> parseBotNameIndices(const std::string& text, int opponentCount) {
    std::vector<int> indices;
    for (auto piece : split(text, ',')) {
        auto index = parseNumber<int>(piece);
        if (!index || *index < 0 || *index >= opponentCount) return std::nullopt;
        indices.push_back(*index);
    }
    return indices;
}

}  // namespace ludo
