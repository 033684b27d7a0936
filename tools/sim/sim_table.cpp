/*
 * Keeps one client's view of whose turn it is and moves it on from two sides: the board's calls to
 * SendFinishTurn and FinishedGame, and match events through onMatchEvent. Both sides use nextSeat
 * to pick the seat, then SetTurn to start its turn. While handOver is false, those two calls are
 * only recorded and events are ignored. The owner must fill active before play, since turns pass
 * only to seats marked there.
 */
#include "tools/sim/sim_table.h"

#include "foundations/enums.h"
#include "foundations/game_manager.h"
#include "platform/engine/parse_number.h"
#include "platform/engine/ui_elements.h"
#include "rules/update_player_timer.h"

namespace ludo {

void SimTable::Awake() {
    if (auto channel = engine().Instance<BoardServices>().channel)
        subscription_ = channel->subscribe(
            [this](std::uint8_t code, const std::string& content, int) { onMatchEvent(code, content); });
}

// Null when current is out of range or the seat has no timer; PauseTimers and restartTimer then
// just record the call.
UpdatePlayerTimer* SimTable::currentTimer() const {
    auto& seats = GameManager::Instance(engine()).playerObjects;
    if (current < 0 || current >= static_cast<int>(seats.size()) || !seats[current]->timer) return nullptr;
    return seats[current]->timer->GetComponent<UpdatePlayerTimer>();
}

void SimTable::PauseTimers() {
    calls.emplace_back("PauseTimers");
    if (auto* t = currentTimer()) t->Pause();
}

void SimTable::restartTimer() {
    calls.emplace_back("restartTimer");
    if (auto* t = currentTimer()) t->restartTimer();
}

SoundSource* SimTable::myTurnSource() { return turnSound.get(); }

void SimTable::checkForEndingGame() {
    calls.emplace_back("checkForEndingGame");
    if (GameManager::Instance(engine()).isMyTurn) ++missedTurns;
}

int SimTable::activeCount() const {
    int n = 0;
    for (bool a : active) n += a ? 1 : 0;
    return n;
}

void SimTable::nextSeat(int from) {
    auto& gm = GameManager::Instance(engine());
    const int count = static_cast<int>(gm.playerObjects.size());
    // The search wraps and tries from itself last: with four seats, from 2 and only 0 and 2
    // active, it skips 3 and picks 0. If none is active, current stays as it was.
    for (int k = 1; k <= count; ++k) {
        int s = (from + k) % count;
        if (s < static_cast<int>(active.size()) && active[s]) {
            current = s;
            break;
        }
    }
    gm.currentPlayer = gm.playerObjects[current];
}

void SimTable::SetTurn() {
    auto& gm = GameManager::Instance(engine());
    if (current < 0 || current >= static_cast<int>(gm.playerObjects.size())) return;
    gm.currentPlayer = gm.playerObjects[current];
    for (std::size_t s = 0; s < gm.playerObjects.size(); ++s)
        if (ObjectRef timer = gm.playerObjects[s]->timer) timer->SetActive(static_cast<int>(s) == current);
    if (current == myIndex) {
        gm.isMyTurn = true;
        if (gm.miniGame) gm.miniGame->setMyTurn();
    } else {
        gm.isMyTurn = false;
        if (gm.currentPlayer->isBot && gm.miniGame) gm.miniGame->BotTurn(true);
    }
}

void SimTable::SendFinishTurn() {
    calls.emplace_back("SendFinishTurn");
    if (!handOver || over || activeCount() < 2) return;
    auto& gm = GameManager::Instance(engine());
    // A bot's turn passes on locally, with no NextPlayerTurn sent and no setOpponentTurn call.
    if (gm.currentPlayer && gm.currentPlayer->isBot) {
        nextSeat(current);
        SetTurn();
        return;
    }
    if (auto channel = engine().Instance<BoardServices>().channel)
        channel->send(eventCode(EnumPhoton::NextPlayerTurn), std::to_string(myIndex));
    nextSeat(myIndex);
    SetTurn();
    if (gm.miniGame) gm.miniGame->setOpponentTurn();
}

void SimTable::FinishedGame() {
    calls.emplace_back("FinishedGame");
    if (!handOver) return;
    auto& gm = GameManager::Instance(engine());
    // Read before SetTurn replaces currentPlayer, because the last check below concerns the seat
    // that finished, not the one now to move.
    const bool bot = gm.currentPlayer && gm.currentPlayer->isBot;
    const int done = current;
    if (done < static_cast<int>(active.size())) active[done] = false;
    // Sent ahead of the end check, so the finish that ends the game is announced too.
    if (!bot)
        if (auto channel = engine().Instance<BoardServices>().channel)
            channel->send(eventCode(EnumPhoton::FinishedGame), std::to_string(done));
    if (activeCount() < 2) {
        over = true;
        return;
    }
    nextSeat(done);
    SetTurn();
    if (!bot && gm.miniGame) gm.miniGame->setOpponentTurn();
}

void SimTable::onMatchEvent(std::uint8_t code, const std::string& content) {
    if (!handOver || over) return;
    const bool next = code == eventCode(EnumPhoton::NextPlayerTurn);
    const bool finished = code == eventCode(EnumPhoton::FinishedGame);
    if (!next && !finished) return;
    const int seat = parseNumber<int>(content).value_or(-1);
    // Only the seat to move can hand over, which drops repeats: with seats 0 and 1 active and
    // current 0, a first "0" moves the turn to 1 and a second no longer matches.
    if (seat < 0 || seat >= static_cast<int>(active.size()) || seat != current) return;
    if (finished) {
        active[seat] = false;
        if (activeCount() < 2) {
            over = true;
            return;
        }
    } else if (!active[seat]) {
        return;
    }
    nextSeat(seat);
    SetTurn();
}

}  // namespace ludo
