/*
 * Fills the shared GameManager in one pass, so the match scene can start without a room. The reset
 * comes first because the later steps write on top of it. Random draws follow a fixed order (own
 * picture if missing, bot script, name indices, opponents' pictures, first turn); reordering them
 * changes the table a given generator state produces.
 */
#include "match/offline_table.h"

#include <set>

#include "foundations/static_strings.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "platform/engine/settings_store.h"
#include "rules/bot_script.h"

namespace ludo {

void PrepareOfflineTable(Engine& engine, const OfflineTableOptions& options) {
    GameManager& gm = GameManager::Instance(engine);
    Random& random = engine.random();
    gm.resetAllData();
    gm.offlineMode = true;
    gm.isFreePlay = true;
    gm.BetAmount = 0;
    // Any count other than 4 becomes 2, so 3 gives one computer opponent.
    const int seats = options.seats == 4 ? 4 : 2;
    gm.requiredPlayers = seats;
    gm.MyGameType = seats == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    gm.MyGameMode = options.mode;
    gm.colorSelection = options.color;
    if (gm.PlayFabId.empty()) gm.PlayFabId = "Player";
    if (gm.nameMy.empty()) {
        std::string stored = engine.settings().GetString(StaticStrings::Username);
        gm.nameMy = stored.empty() ? "You" : stored;
    }
    auto* store = StaticGameVariablesController::Find(engine);
    std::set<const Picture*> taken;
    // The step limit ends the search once all pictures are taken: after n steps the index is back
    // at the draw, and that picture is used twice.
    auto randomAvatar = [&]() -> PicturePtr {
        if (!store || store->avatars.empty()) return nullptr;
        const std::size_t n = store->avatars.size();
        std::size_t i = static_cast<std::size_t>(random.range(0, static_cast<int>(n)));
        // One draw per seat; a picture another seat has passes on to the next free one.
        for (std::size_t step = 0; step < n && taken.count(store->avatars[i].get()); ++step) i = (i + 1) % n;
        taken.insert(store->avatars[i].get());
        return store->avatars[i];
    };
    // The local picture is claimed before opponents draw, so they avoid it while others remain.
    if (!gm.avatarMy) gm.avatarMy = randomAvatar();
    else taken.insert(gm.avatarMy.get());

    auto script = parseBotMoves(generateBotMoves(random, true, gm.playerTime));
    if (script) {
        gm.botDiceValues = script->diceValues;
        gm.botDelays = script->delays;
    }
    auto indices = parseBotNameIndices(generateBotNameIndices(random, gm.GetOpponentCount()), gm.GetOpponentCount());
    gm.JoinedBotIndices = indices.value_or(std::vector<int>{});
    for (int slot = 0; slot < seats - 1; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        gm.opponentsIDs[i] = "_BOT" + std::to_string(slot);
        // Without a parsed index the slot number serves; the modulo wraps large indices, so
        // ComputerNames must not be empty.
        const int nameIndex = i < gm.JoinedBotIndices.size() ? gm.JoinedBotIndices[i] : slot;
        gm.opponentsNames[i] = gm.ComputerNames[static_cast<std::size_t>(nameIndex) % gm.ComputerNames.size()];
        gm.opponentsAvatars[i] = randomAvatar();
    }
    gm.firstPlayerInGame = random.range(0, seats);
    gm.readyPlayersCount = 1;
    gm.GameScene = "GameScene";
}

}  // namespace ludo
