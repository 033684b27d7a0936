/*
 * Turns a MatchConfig into a playable board. Callers speak in seat numbers, while the board stores
 * pawns, dice, timers and locks by screen position, and seatPosition links the two. The set-up
 * fills the engine's GameManager first, then the board and its SimTable, then one player object
 * per seat. One engine frame follows, and pawns and joints are put down only after it.
 */
#include "tools/sim/match_setup.h"

#include <set>

#include "foundations/game_manager.h"
#include "platform/engine/ui_elements.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/update_player_timer.h"

namespace ludo {

// With three seats and local seat 2, seat 0 gives ((0 - 2) % 4 + 4) % 4 = 2, seat 1 gives 3 and
// seat 2 gives 0. Adding 4 lifts the negative remainder that C++ yields for seats before the local
// one.
int screenPosition(int seat, int localSeat, int count) {
    if (count == 2) return seat == localSeat ? 0 : 2;
    // Counting the walk step modulo the seat count would seat three players differently on each
    // client (seat 0 two positions behind seat 2 on one board, one on another); counting it
    // around the four positions keeps every board the same picture turned.
    return ((seat - localSeat) % 4 + 4) % 4;
}

// Null for a seat or index out of range, which is how setUpMatch skips a joint that names no real
// pawn.
LudoPawnController* Match::pawn(int seat, int index) const {
    if (seat < 0 || seat >= static_cast<int>(seatPosition.size()) || index < 0 || index > 3) return nullptr;
    return board.pawns[seatPosition[seat]][index].get();
}

GameDiceController* Match::dice(int seat) const {
    if (seat < 0 || seat >= static_cast<int>(seatPosition.size())) return nullptr;
    return board.dice[seatPosition[seat]].get();
}

Match setUpMatch(Engine& engine, const MatchConfig& config) {
    Match match;
    match.engine = &engine;
    auto& gm = GameManager::Instance(engine);
    gm.MyGameMode = config.mode;
    gm.needToKillOpponentToEnterHome = config.mode != MyGameMode::Classic;
    gm.isFreePlay = !config.paid;
    gm.BetAmount = config.bet;
    gm.botDiceValues = config.botDice;
    gm.botDelays = config.botDelays;
    // Seats are appended below and looked up by seat number, so the list must start empty.
    gm.playerObjects.clear();

    GameBoardOptions options;
    options.diceTestEntry = config.diceTestEntry;
    match.board = BuildGameBoard(engine, options);
    auto& table = match.board.gameGui->AddComponent<SimTable>();
    table.turnSound = &match.board.gameGui->AddComponent<SoundSource>();
    table.turnSound->clip = "myTurn";
    match.table = &table;

    const int count = static_cast<int>(config.seats.size());
    match.myIndex = config.localSeat;
    table.myIndex = config.localSeat;
    table.handOver = config.handOver;
    table.active.assign(count, true);
    table.current = config.firstTurn;

    std::set<int> used;
    for (int s = 0; s < count; ++s) {
        auto seat = std::make_shared<PlayerObject>(engine, config.seats[s], config.seats[s], nullptr);
        int p = screenPosition(s, config.localSeat, count);
        used.insert(p);
        match.seatPosition.push_back(p);
        seat->dice = match.board.dice[p]->objectRef();
        seat->timer = match.board.timers[p]->objectRef();
        seat->homeLockObjects = match.board.homeLocks[p];
        for (int i = 0; i < 4; ++i) seat->pawns[i] = match.board.pawns[p][i]->objectRef();
        if (s < static_cast<int>(config.canEnterHome.size())) seat->canEnterHome = config.canEnterHome[s];
        gm.playerObjects.push_back(seat);
    }
    // Pawns carry the seat number, not the screen position they are stored under.
    for (int s = 0; s < count; ++s)
        for (int i = 0; i < 4; ++i) match.board.pawns[match.seatPosition[s]][i]->setPlayerIndex(s);
    // Two seats use positions 0 and 2, so the pawns at 1 and 3 are hidden.
    if (count < 4)
        for (int p = 0; p < 4; ++p)
            if (!used.count(p))
                for (auto& pawn : match.board.pawns[p]) pawn->gameObject().SetActive(false);
    if (gm.needToKillOpponentToEnterHome)
        for (auto& seat : gm.playerObjects)
            if (seat->homeLockObjects) seat->homeLockObjects->SetActive(!seat->canEnterHome);
    // With seats present, firstTurn must be a valid seat index.
    gm.currentPlayer = gm.playerObjects.empty() ? nullptr : gm.playerObjects[config.firstTurn];
    gm.isMyTurn = false;
    gm.diceShot = false;

    engine.Step();  // every component runs its first-run set-up

    for (int s = 0; s < count && s < static_cast<int>(config.pawns.size()); ++s)
        for (int i = 0; i < 4; ++i) match.pawn(s, i)->PlaceAt(config.pawns[s][i]);
    // Joints come after placement, when both pawns already stand on their squares.
    for (const auto& j : config.joints) {
        auto* main = match.pawn(j.seat, j.main);
        auto* other = match.pawn(j.seat, j.other);
        if (main && other) main->JoinWith(*other);
    }
    // The number of pawns on a square is final only now, so each occupied square is laid out once
    // more with its full count.
    for (auto& square : match.board.squares)
        if (auto* sq = square.get(); sq && sq->count() > 0) sq->livePawns().front()->RepositionPawns(sq->count(), sq->livePawns().front()->currentPosition);
    return match;
}

}  // namespace ludo
