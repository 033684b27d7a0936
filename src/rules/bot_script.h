// The shared bot script (room property "bt") and the bot name indices ("indices"): written once by
// the room's creator, read by every client, so that every client plays the bots identically.
// Numbers are written and read with "." decimals whatever the machine's locale.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ludo {

class Random;

// Dice weighting: a draw picks one entry uniformly.
inline const std::vector<int> PowerfulBotMoves{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6, 6};
inline const std::vector<int> PowerfulComputerMoves{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6};

// 100 dice from the table of the table kind (free: computer weighting), every face at least once,
// ";", 100 think delays between max(playerTime / 10, 1.5) and playerTime × 0.125.
std::string generateBotMoves(Random& random, bool isFreePlay, float playerTime);

struct BotScript {
    std::vector<int> diceValues;
    std::vector<float> delays;
};

// The script in "bt", or nothing when any part of it is not a valid script (then the caller keeps
// its previous script whole): exactly one ";", dice 1–6, finite non-negative delays.
std::optional<BotScript> parseBotMoves(const std::string& text);

// 15 distinct indices from 0 to opponentCount − 1 in the order drawn, joined by ",".
std::string generateBotNameIndices(Random& random, int opponentCount);
// The indices in "indices", or nothing when the text is not such a list.
std::optional<std::vector<int>> parseBotNameIndices(const std::string& text, int opponentCount);

// A float as the script writes it: "." decimal point, up to 7 significant digits.
std::string formatScriptFloat(float value);

}  // namespace ludo
