/*
 * Runs one match at the table, from seating the players to opening the result window. setUp builds
 * the seat list, maps seats to screen positions and starts a coroutine that gives the first turn
 * once enough players are ready. A turn ends through SendFinishTurn or a network event; both step
 * on with setCurrentPlayerIndex and then call SetTurn. Finishes and departures lower
 * ActivePlayersInRoom, and CheckPlayersIfShouldFinishGame decides from that count whether the
 * match is over. Seat indexes follow the shared sorted list, while screen positions are counted
 * from the local player, so the two must not be mixed.
 */
#include "match/game_gui_controller.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "ads/ad_placements.h"
#include "foundations/api_records.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "match/chat_window_controller.h"
#include "match/game_finish_window_controller.h"
#include "match/player_avatar_controller.h"
#include "match/seat_order.h"
#include "platform/engine/parse_number.h"
#include "platform/services/services.h"
#include "rules/event_texts.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/update_player_timer.h"

namespace ludo {
namespace {

using PawnColor = GameManager::PawnColor;

void show(ObjectRef o, bool on) {
    if (SceneObject* object = o.get()) object->SetActive(on);
}

void setLabel(ObjectRef o, const std::string& text) {
    if (o)
        if (auto* label = o->GetComponent<Label>()) label->text = text;
}

// The general decimal format with up to 15 significant digits (135, 90, 22.5).
std::string generalNumber(double value) {
    // to_chars writes no terminating zero, so the string is built from the start and end pointers.
    // Fifteen digits in general format fit easily in 64 bytes.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

}  // namespace

// === set-up ==================================================================================

int prizeAfterFee(int pot) {
    // nearbyint rounds in the default mode: to nearest, halves to the even neighbour.
    return static_cast<int>(std::nearbyint(static_cast<float>(pot) * 0.9f));
}

bool GameGUIController::offline() const { return GameManager::Instance(engine()).offlineMode; }

// Seats are identified by room nickname, so this is also the local seat's id. It is empty at a
// table that just watches bots.
std::string GameGUIController::localNickname() const { return myId; }

LudoGameController* GameGUIController::board() const {
    return GameManager::Instance(engine()).ludoController.get();
}

// Gives null for a seat out of range as well as for a seat without a panel, so callers may pass an
// unchecked index but must test the result.
PlayerAvatarController* GameGUIController::seatPanel(int seat) const {
    if (seat < 0 || seat >= static_cast<int>(playerObjects.size())) return nullptr;
    const SceneObject* panel = playerObjects[static_cast<std::size_t>(seat)]->AvatarObject.get();
    return panel ? panel->GetComponent<PlayerAvatarController>() : nullptr;
}

void GameGUIController::Awake() {
    auto room = engine().Instance<Services>().room;
    // Without a room service there is nothing to listen to, and setUp then treats the match as
    // offline.
    if (!room) return;
    // The callbacks hold the table by handle, so an event that arrives after the table is gone
    // finds null and does nothing.
    Ref<GameGUIController> self = this;
    eventToken_ = room->addEventHandler([self](std::uint8_t code, const EventContent& content, int sender) {
        if (auto* table = self.get()) table->OnEvent(code, content, sender);
    });
    RoomCallbacks callbacks;
    callbacks.onPlayerLeft = [self](const Player& player) {
        if (auto* table = self.get()) table->OnPlayerLeftRoom(player.nickName);
    };
    callbackToken_ = room->addCallbacks(std::move(callbacks));
}

void GameGUIController::OnDestroy() {
    eventToken_.reset();
    callbackToken_.reset();
    GameManager& gm = GameManager::Instance(engine());
    // Cleared only while it still points here: another table may have registered itself in the
    // meantime, and its entry must stay.
    if (gm.gameGUIController.get() == this) gm.gameGUIController = {};
}

void GameGUIController::OnEnable() {
    // Paired with the removal in OnDisable, so hiding and showing the table again does not leave
    // two listeners behind.
    MyEventManager::Instance(engine()).OnInternetConnectionChecked.AddListener(
        this, &GameGUIController::OnInternetConnectionChecked);
}

void GameGUIController::OnDisable() {
    // At shutdown the event holder may already be gone.
    if (engine().FindObjectOfType<MyEventManager>(true))
        MyEventManager::Instance(engine()).OnInternetConnectionChecked.RemoveListener(
            this, &GameGUIController::OnInternetConnectionChecked);
}

void GameGUIController::Start() { setUp(); }

// Turns the board so that the chosen colour lies at position 0, the local player's place, and
// tints the four positions to match. With Red chosen the positions run Red, Green, Yellow, Blue
// and the board turns by 90 degrees.
void GameGUIController::layOutColours() {
    GameManager& gm = GameManager::Instance(engine());
    // Own colour first, then the fixed cycle Blue → Red → Green → Yellow.
    std::array<PawnColor, 4> order;
    float turn;  // clockwise on screen
    switch (gm.colorSelection) {
        case PawnColor::Blue: order = {PawnColor::Blue, PawnColor::Red, PawnColor::Green, PawnColor::Yellow}; turn = 180; break;
        case PawnColor::Red: order = {PawnColor::Red, PawnColor::Green, PawnColor::Yellow, PawnColor::Blue}; turn = 90; break;
        case PawnColor::Green: order = {PawnColor::Green, PawnColor::Yellow, PawnColor::Blue, PawnColor::Red}; turn = 0; break;
        default: order = {PawnColor::Yellow, PawnColor::Blue, PawnColor::Red, PawnColor::Green}; turn = 270; break;
    }
    if (ludoBoard) ludoBoard->rect().rotationZ = turn;
    for (std::size_t i = 0; i < 4; ++i) {
        Color tint = order[i] == PawnColor::Blue  ? colorBlue
                     : order[i] == PawnColor::Red ? colorRed
                     : order[i] == PawnColor::Green ? colorGreen
                                                    : colorYellow;
        if (auto* panel = Players[i].get()) panel->setSeatColor(tint);
        // The pin pictures are stored by colour (0 blue, 1 red, 2 green, 3 yellow), not by
        // position, so the colour has to be turned back into an index.
        const std::size_t pin = order[i] == PawnColor::Blue ? 0 : order[i] == PawnColor::Red ? 1 : order[i] == PawnColor::Green ? 2 : 3;
        for (ObjectRef o : playersPawnsColors[i].objectsArray)
            if (o)
                if (auto* image = o->GetComponent<Image>()) image->picture = pinSprites[pin];
        for (ObjectRef o : playersPawnsMultiple[i].objectsArray)
            if (o)
                if (auto* image = o->GetComponent<Image>()) image->color = tint;
    }
}

// The order of the steps matters: the seats are sorted (the same on every client) before the local
// seat is found and the seats take their positions, and the ready count is complete before the wait.
void GameGUIController::setUp() {
    AdsMatchStarted(engine());
    GameManager& gm = GameManager::Instance(engine());
    auto room = engine().Instance<Services>().room;
    const bool isOffline = offline() || !room;
    resetTableState();
    if (!isOffline) room->raiseEvent(eventCode(EnumPhoton::ReadyToPlay), std::int32_t{0});
    layOutColours();
    placeBid(isOffline);
    collectSeats();
    sortSeats();
    showPot();
    choosePanelsInUse();
    findLocalSeat();
    seatPlayersAtPositions();
    chooseFirstPlayer();
    computePrizes(isOffline);
    applyHomeRule();
    countReadyPlayers(isOffline);
    // Players found absent in the step before have already lowered the active count, so the match
    // can be over before its first turn.
    CheckPlayersIfShouldFinishGame();
    // The coroutine waits a tenth of a second before it first looks at the count, so the first
    // turn falls after the rest of this set-up.
    StartCoroutine(waitForPlayersToStart());
    gm.gameGUIController = this;
    show(betAmountObj, !gm.isFreePlay);
    show(tableInfoObj, !gm.isFreePlay);
}

// The windows of a finished match start hidden; a private table starts with two players.
void GameGUIController::resetTableState() {
    GameManager& gm = GameManager::Instance(engine());
    requiredToStart = gm.requiredPlayers;
    show(RibbonEffect, false);
    show(GameFinishWindow, false);
    if (gm.MyGameType == MyGameType::Private) requiredToStart = 2;
}

// The match is named by its room; an online seat stakes its entry fee through the backend client.
void GameGUIController::placeBid(bool isOffline) {
    GameManager& gm = GameManager::Instance(engine());
    auto room = engine().Instance<Services>().room;
    // This name is also stored in the win report and compared again in
    // OnInternetConnectionChecked, so it must stay unchanged for the whole match.
    gameid = isOffline ? std::string("offline") : (room->currentRoom() ? room->currentRoom()->name : std::string());
    if (isOffline) return;
    // The loaded player record is preferred; the manager's own values stand in when there is none.
    std::string userId = gm.myPlayerData ? gm.myPlayerData->GetUserID() : gm.GetUserID();
    std::string userName = gm.myPlayerData ? gm.myPlayerData->GetUserName() : gm.GetPlayerName();
    engine().log().info("=====> " + userId + "===" + userName);
    APIMakeBid(std::to_string(gm.BetAmount), userId, gameid, gm.getGameTypeString());
}

// The local player first (unless the table only watches bots), then the matched opponents.
void GameGUIController::collectSeats() {
    GameManager& gm = GameManager::Instance(engine());
    // A provisional value until chooseFirstPlayer sets the real one; listeners told here must not
    // take it as the starting seat.
    currentPlayerIndex = 0;
    seatFactsChanged.invoke();
    if (auto* store = StaticGameVariablesController::Find(engine())) emojiSprites = store->emoji;
    myId = gm.PlayFabId;
    // A table without a local player (the simulator watching bots) has no own seat.
    const bool spectator = myId.empty();
    if (!spectator) {
        // A player whose own picture never loaded (none stored, or its download failed) still
        // gets a face at the table: a built-in one no opponent shows.
        PicturePtr mine = gm.avatarMy;
        if (auto* store = StaticGameVariablesController::Find(engine()); !mine && store)
            for (const PicturePtr& spare : store->avatars)
                if (spare && std::find(gm.opponentsAvatars.begin(), gm.opponentsAvatars.end(), spare) == gm.opponentsAvatars.end()) {
                    mine = spare;
                    break;
                }
        // The local player goes to the front of both lists so that index 0 matches the first entry
        // of PlayersIDs below. This changes the manager's own lists, so running the step twice for
        // one match would seat the player's name and picture twice.
        gm.opponentsAvatars.insert(gm.opponentsAvatars.begin(), mine);
        gm.opponentsNames.insert(gm.opponentsNames.begin(), gm.nameMy);
    }
    avatars = gm.opponentsAvatars;
    names = gm.opponentsNames;
    PlayersIDs.clear();
    if (!spectator) PlayersIDs.push_back(myId);
    for (const auto& id : gm.opponentsIDs)
        if (!id.empty()) PlayersIDs.push_back(id);
    playerObjects.clear();
    // A seat exists for each id. A name or picture missing from the shorter lists becomes an empty
    // one instead of costing the player the seat.
    for (std::size_t i = 0; i < PlayersIDs.size(); ++i)
        playerObjects.push_back(std::make_shared<PlayerObject>(
            engine(), i < names.size() ? names[i] : std::string(), PlayersIDs[i],
            i < avatars.size() ? avatars[i] : nullptr));
}

// Bubble sort, as many passes as seats, so every client gets the same seat list.
void GameGUIController::sortSeats() {
    // Equal ids are not swapped, and as many passes as seats is enough for the worst order: C, B,
    // A becomes B, A, C after the first pass and A, B, C after the second. Seat indexes are fixed
    // from here on; the network events carry them, so nothing may reorder the list later.
    const std::size_t seats = playerObjects.size();
    for (std::size_t pass = 0; pass < seats; ++pass)
        for (std::size_t j = 1; j < seats; ++j)
            if (compareSeatIds(playerObjects[j - 1]->id, playerObjects[j]->id) > 0)
                std::swap(playerObjects[j - 1], playerObjects[j]);
}

// Every seat stakes the same entry fee.
void GameGUIController::showPot() {
    GameManager& gm = GameManager::Instance(engine());
    // The seat count is widened before the multiplication so that a large fee does not overflow an
    // int. Four seats at 100 show 400.
    setLabel(betAmount, std::to_string(static_cast<long long>(playerObjects.size()) * gm.BetAmount));
    // Starts at the full seat count. SetFinishGame and setPlayerDisconnected lower it from here,
    // and the end-of-match checks rely on it.
    ActivePlayersInRoom = static_cast<int>(playerObjects.size());
}

void GameGUIController::hidePosition(std::size_t p) {
    if (auto* panel = Players[p].get()) panel->gameObject().SetActive(false);
    // The pawns are separate from the panel, so hiding the panel alone would leave them standing
    // on the board.
    for (ObjectRef pawn : PlayersPawns[p].objectsArray) show(pawn, false);
}

// Two seats use two positions (across the diagonal by default), three and four use all panels.
void GameGUIController::choosePanelsInUse() {
    const std::size_t seats = playerObjects.size();
    ActivePlayers.clear();
    if (seats == 2 && SecondPlayerOnDiagonal) {
        hidePosition(1);
        hidePosition(3);
        // The list is packed for two seats: the opponent's panel is entry 1 although it stands at
        // position 2. seatPlayersAtPositions has to index it by walk step for that reason.
        ActivePlayers = {Players[0], Players[2]};
    } else if (seats == 2) {
        hidePosition(2);
        hidePosition(3);
        ActivePlayers = {Players[0], Players[1]};
    } else {
        // Three seats also keep the full list, so that an entry's index equals its position.
        // findLocalSeat hides the one left over.
        ActivePlayers = {Players[0], Players[1], Players[2], Players[3]};
    }
}

void GameGUIController::findLocalSeat() {
    GameManager& gm = GameManager::Instance(engine());
    const std::size_t seats = playerObjects.size();
    // Stays 0 when no seat carries the local id, as at a table of bots, so the board is then seen
    // from seat 0.
    myIndex = 0;
    for (std::size_t s = 0; s < seats; ++s)
        if (playerObjects[s]->id == gm.PlayFabId) {
            myIndex = static_cast<int>(s);
            break;
        }
    gm.myPlayerIndex = myIndex;
    // With three seats the position nobody takes is the one the missing fourth seat would have.
    if (seats == 3) hidePosition((3 + 4 - static_cast<std::size_t>(myIndex)) % 4);
}

// Walk the seats from the local one; step k sits at position k (the diagonal for two). Each seat
// takes its position's clock, bubble, dice, pawns, home locks and panel.
void GameGUIController::seatPlayersAtPositions() {
    const std::size_t seats = playerObjects.size();
    seatPosition.assign(seats, 0);
    for (std::size_t k = 0; k < seats; ++k) {
        // The walk wraps around the seat list. With four seats and local seat 2, seats 2, 3, 0 and
        // 1 land at positions 0, 1, 2 and 3, so the local player is at position 0 on their own
        // screen.
        const std::size_t seat = (static_cast<std::size_t>(myIndex) + k) % seats;
        std::size_t p = (seats == 2 && SecondPlayerOnDiagonal && k == 1) ? 2 : k;
        // Three seats keep the four-position spacing, so every client sees the same board turned
        // (the walk step alone would space them differently per client and the boards diverge).
        if (seats == 3) p = (seat + 4 - static_cast<std::size_t>(myIndex)) % 4;
        // There are four sets of clocks, dice and pawns, so a seat past the fourth has nothing to
        // take.
        if (p > 3) break;
        PlayerObject& po = *playerObjects[seat];
        seatPosition[seat] = static_cast<int>(p);
        po.timer = PlayersTimers[p];
        po.ChatBubble = PlayersChatBubbles[p];
        po.ChatBubbleText = PlayersChatBubblesText[p];
        po.ChatbubbleImage = PlayersChatBubblesImage[p];
        po.dice = PlayersDices[p];
        for (std::size_t i = 0; i < 4; ++i) {
            // A pawn missing from the scene becomes an empty reference, which the later loops over
            // pawns test for and skip.
            po.pawns[i] = i < PlayersPawns[p].objectsArray.size() ? PlayersPawns[p].objectsArray[i] : ObjectRef{};
            if (po.pawns[i])
                if (auto* pawn = po.pawns[i]->GetComponent<LudoPawnController>())
                    pawn->setPlayerIndex(static_cast<int>(seat));
        }
        po.homeLockObjects = HomeLockObjects[p];
        // Matches how choosePanelsInUse filled the list: by position for three seats, by walk step
        // for two. With four seats the step and the position are the same.
        const std::size_t panelIndex = seats == 3 ? p : k;
        if (panelIndex < ActivePlayers.size())
            if (auto* panel = ActivePlayers[panelIndex].get()) {
                po.AvatarObject = panel->gameObject().ref();
                panel->setName(po.name);
                panel->setAvatar(po.avatar);
                // The local player's panel alone gets the count of misses left, since DiceMiss is
                // raised only on the local turn. With a target of 3 and one miss it answers 2;
                // without a table or board it answers 0.
                if (seat == static_cast<std::size_t>(myIndex)) {
                    Ref<GameGUIController> self = this;
                    panel->remainingMisses = [self]() {
                        auto* t = self.get();
                        auto* b = t ? t->board() : nullptr;
                        return b ? b->DiceMissTarget - b->DiceMiss : 0;
                    };
                }
            }
    }
    seatFactsChanged.invoke();
}

// A first seat out of range (a bad "fp") falls back to seat 0.
void GameGUIController::chooseFirstPlayer() {
    GameManager& gm = GameManager::Instance(engine());
    const int seats = static_cast<int>(playerObjects.size());
    currentPlayerIndex = gm.firstPlayerInGame;
    if (currentPlayerIndex < 0 || currentPlayerIndex >= seats) currentPlayerIndex = 0;
    // The manager shares the same seat objects by pointer, so a change made through either list is
    // seen in both.
    if (seats > 0) gm.currentPlayer = playerObjects[static_cast<std::size_t>(currentPlayerIndex)];
    gm.playerObjects = playerObjects;
    seatFactsChanged.invoke();
}

// The pot less 10 %, rounded half to even in single precision; a private table's pot is the
// room's "pc".
void GameGUIController::computePrizes(bool isOffline) {
    GameManager& gm = GameManager::Instance(engine());
    auto room = engine().Instance<Services>().room;
    // Second place gets nothing in this calculation, and a zero also makes the result window hide
    // the second prize.
    secondPlacePrize = 0;
    // The active count still equals the seat count here, because absent players are taken off
    // later, in countReadyPlayers. Three seats at 100 make a pot of 300; outside two to four seats
    // a single fee stands for the pot.
    firstPlacePrize = (ActivePlayersInRoom >= 2 && ActivePlayersInRoom <= 4) ? gm.BetAmount * ActivePlayersInRoom : gm.BetAmount;
    // A private room without "pc" keeps the pot worked out above, while a value that is not a
    // number makes it 0.
    if (gm.MyGameType == MyGameType::Private && !isOffline && room->currentRoom()) {
        const auto& props = room->currentRoom()->properties;
        if (const PropertyValue* pc = findProperty(props, "pc"))
            firstPlacePrize = parseNumber<int>(propertyText(*pc)).value_or(0);
    }
    // A pot of 300 pays 270. Halves go to the even number: 25 gives 22.5 and pays 22, while 15
    // gives 13.5 and pays 14.
    firstPlacePrize = prizeAfterFee(firstPlacePrize);
    secondPlacePrize = prizeAfterFee(secondPlacePrize);
}

// Master and Quick lock the home column until the seat has captured.
void GameGUIController::applyHomeRule() {
    GameManager& gm = GameManager::Instance(engine());
    const bool homeRule = gm.MyGameMode == MyGameMode::Master || gm.MyGameMode == MyGameMode::Quick;
    for (const auto& po : playerObjects) show(po->homeLockObjects, homeRule);
    gm.needToKillOpponentToEnterHome = homeRule;
}

// Bots are ready at once; an online human who is not in the room is counted ready and marked
// disconnected, so the match does not wait for them.
void GameGUIController::countReadyPlayers(bool isOffline) {
    GameManager& gm = GameManager::Instance(engine());
    // Adds to the count the manager already holds instead of setting it, so players counted before
    // this step are kept.
    for (const auto& po : playerObjects)
        if (po->id.find("_BOT") != std::string::npos) ++gm.readyPlayersCount;
    gm.playerObjects = playerObjects;
    if (isOffline) return;
    const Room* current = engine().Instance<Services>().room->currentRoom();
    for (std::size_t s = 0; s < playerObjects.size(); ++s) {
        const auto& po = playerObjects[s];
        if (po->isBot) continue;
        // Presence is judged by nickname, the same value that serves as the seat id.
        bool present = false;
        if (current)
            for (const auto& [actor, player] : current->players) present |= player.nickName == po->id;
        if (!present) {
            ++gm.readyPlayersCount;
            setPlayerDisconnected(static_cast<int>(s));
        }
    }
}

// Polls ten times a second. requiredToStart is read afresh on each pass, so a player who leaves
// during the wait lowers the number needed and the others are not held up.
Sequence GameGUIController::waitForPlayersToStart() {
    GameManager& gm = GameManager::Instance(engine());
    for (;;) {
        engine().log().info("Waiting for players " + std::to_string(gm.readyPlayersCount) + " - " +
                            std::to_string(requiredToStart));
        co_await WaitSeconds{0.1};
        if (gm.readyPlayersCount >= requiredToStart) break;
    }
    // Has to be set before SetTurn, which ends a stuck match only when this is true. Until then
    // setPlayerDisconnected moves the turn index but gives no turn.
    AllPlayersReady = true;
    seatFactsChanged.invoke();
    SetTurn();
}

void GameGUIController::OnInfoClicked() {
    GameManager& gm = GameManager::Instance(engine());
    const auto seats = static_cast<long long>(playerObjects.size());
    setLabel(PlayerInfoText, std::to_string(seats) + " Players");
    setLabel(EntryFeeText, std::to_string(gm.BetAmount));
    // Worked out from the seats and the fee and shown without rounding: three seats at 25 show
    // 67.5.
    setLabel(WinAmountText, generalNumber(static_cast<double>(seats) * gm.BetAmount * 0.9));
    setLabel(ModeText, modeName(gm.MyGameMode));
}

void GameGUIController::ShowHideChatWindow() {
    if (ChatWindow) ChatWindow->SetActive(!ChatWindow->activeSelf());
}

// === turn order ==============================================================================

void GameGUIController::setCurrentPlayerIndex(int current) {
    GameManager& gm = GameManager::Instance(engine());
    const int seats = static_cast<int>(playerObjects.size());
    // An empty table would otherwise make the modulo below divide by zero.
    if (seats == 0) return;
    // At most one pass: with no active seat the walk ends back at `current`.
    for (int step = 1; step <= seats; ++step) {
        // The walk starts at the seat after the given one, and the second modulo keeps a negative
        // argument in range. With four seats, 3 leads to 0, and -3 gives -2, then 2.
        const int k = ((current + step) % seats + seats) % seats;
        currentPlayerIndex = k;
        gm.currentPlayer = playerObjects[static_cast<std::size_t>(k)];
        auto* panel = seatPanel(k);
        // A seat without a panel counts as active. Finished and departed seats must have Active
        // cleared before this walk, or they would be given the turn.
        if (!panel || panel->Active) break;
    }
    seatFactsChanged.invoke();
}

bool GameGUIController::noSeatCanMove() const {
    // turnPawns_ holds each seat's four pawns (none for a missing one). A pawn in base can move
    // on a six: looking for one first answers most turns without trying every roll. A seat's
    // panel is looked up only once it has one there.
    for (std::size_t seat = 0; seat < playerObjects.size(); ++seat) {
        // Relies on turnPawns_, which SetTurn fills just before calling this; a negative position
        // means the pawn is in base.
        bool inBase = false;
        for (std::size_t i = 0; i < 4 && !inBase; ++i)
            if (const auto* p = turnPawns_[seat * 4 + i]; p && p->currentPosition < 0) inBase = true;
        if (!inBase) continue;
        auto* panel = seatPanel(static_cast<int>(seat));
        if (!panel || panel->Active) return false;
    }
    // Reached when no active seat has a pawn in base. Each pawn of the seats still playing is
    // tried with the rolls 1 to 6, and the first possible move settles the answer.
    for (std::size_t seat = 0; seat < playerObjects.size(); ++seat) {
        auto* panel = seatPanel(static_cast<int>(seat));
        if (panel && !panel->Active) continue;
        for (std::size_t i = 0; i < 4; ++i)
            if (const auto* p = turnPawns_[seat * 4 + i])
                for (int roll = 1; roll <= 6; ++roll)
                    if (p->canMove(roll)) return false;
    }
    return true;
}

// Starts the turn of the seat in currentPlayerIndex; it does not move the turn itself, so callers
// step the index first. Before any turn is given it checks whether the board can still change, and
// ends the match if not.
void GameGUIController::SetTurn() {
    GameManager& gm = GameManager::Instance(engine());
    if (playerObjects.empty()) return;
    // With the capture-before-home rule every remaining pawn can end up waiting at its home
    // entry with no capture left to make. Then no roll changes the board again: end the match
    // with the players still playing unplaced, rather than pass turns for ever.
    // The same happens when the pawns that could still move never get the roll they need (the
    // shared bot script can hand a bot the same few faces for ever): a long run of turns in which
    // no pawn moves at all ends the match the same way.
    // Each pawn's controller is looked up once, for the board's fingerprint and noSeatCanMove.
    turnPawns_.assign(playerObjects.size() * 4, nullptr);
    // Folds the pawn positions, in seat and pawn order, into one number. Comparing it with the
    // last turn's number shows whether anything moved, without keeping a copy of the board.
    std::uint64_t board = 1469598103934665603ull;
    for (std::size_t seat = 0; seat < playerObjects.size(); ++seat)
        for (std::size_t i = 0; i < 4; ++i)
            if (const SceneObject* pawn = playerObjects[seat]->pawns[i].get();
                const auto* p = pawn ? pawn->GetComponent<LudoPawnController>() : nullptr) {
                turnPawns_[seat * 4 + i] = p;
                board = (board ^ static_cast<std::uint64_t>(p->currentPosition + 2)) * 1099511628211ull;
            }
    // Counts turns in a row with the same board: three turns without a move after the last change
    // give 3, and one pawn step sets it back to 0.
    turnsWithoutMove_ = board == lastBoard_ ? turnsWithoutMove_ + 1 : 0;
    lastBoard_ = board;
    if (AllPlayersReady && !FinishWindowActive && (noSeatCanMove() || turnsWithoutMove_ >= kTurnsWithoutMoveLimit)) {
        engine().log().warning("No seat can move any more: the match ends");
        StopTimers();
        // At a table of bots the seats still active are added to the places in seat order. Marking
        // them finished keeps ShowGameFinishWindow from listing them a second time as unplaced.
        if (myId.empty()) {
            AddBotToListOfWinners();
            for (std::size_t seat = 0; seat < playerObjects.size(); ++seat)
                if (auto* panel = seatPanel(static_cast<int>(seat)); panel && panel->Active) panel->finished = true;
        }
        ShowGameFinishWindow();
        return;
    }
    // The shadow is put on for the whole table and then taken off the current seat, so it comes
    // out right whichever seat had the turn before.
    for (const auto& po : playerObjects)
        if (const SceneObject* d = po->dice.get())
            if (auto* dice = d->GetComponent<GameDiceController>()) dice->EnableDiceShadow();
    auto& current = playerObjects[static_cast<std::size_t>(currentPlayerIndex)];
    if (const SceneObject* d = current->dice.get())
        if (auto* dice = d->GetComponent<GameDiceController>()) dice->DisableDiceShadow();
    gm.currentPlayer = current;
    ++turnsGiven;
    // The local id is tested first. The remaining seats are either bots, which are played from
    // here, or remote players, whose moves come in as events.
    if (current->id == myId)
        SetMyTurn();
    else if (current->isBot)
        BotTurn();
    else
        SetOpponentTurn();
}

void GameGUIController::SetMyTurn() {
    GameManager& gm = GameManager::Instance(engine());
    // checkForEndingGame reads this flag, so a missed turn is charged to the local player during
    // their own turn and not during anyone else's.
    gm.isMyTurn = true;
    if (gm.miniGame) gm.miniGame->setMyTurn();
    StartTimer();
}

void GameGUIController::SetOpponentTurn() {
    if (auto* sound = oppoTurnSource.get()) sound->Play();
    GameManager::Instance(engine()).isMyTurn = false;
    StartTimer();
}

void GameGUIController::BotTurn() {
    GameManager& gm = GameManager::Instance(engine());
    if (auto* sound = oppoTurnSource.get()) sound->Play();
    gm.isMyTurn = false;
    // The clock is started before the bot is told to play, so anything its move does to the clock
    // acts on the new turn's clock.
    StartTimer();
    if (gm.miniGame) gm.miniGame->BotTurn(true);
}

void GameGUIController::StartTimer() {
    // Goes over the whole table so that the previous seat's clock is hidden in the same pass that
    // starts the new one.
    for (std::size_t s = 0; s < playerObjects.size(); ++s) {
        SceneObject* timer = playerObjects[s]->timer.get();
        if (!timer) continue;
        // Re-showing restarts the clock, so the current seat's clock is cycled.
        timer->SetActive(false);
        timer->SetActive(static_cast<int>(s) == currentPlayerIndex);
    }
}

// Hides the clocks, which ends the timing. PauseTimers differs: it leaves the current seat's clock
// visible and holds it, for restartTimer to start again.
void GameGUIController::StopTimers() {
    for (const auto& po : playerObjects) show(po->timer, false);
}

void GameGUIController::PauseTimers() {
    // The optional hook gets the method's name before any early return, so an observer also hears
    // of calls that change nothing.
    if (onTableCall) onTableCall("PauseTimers");
    if (currentPlayerIndex < 0 || currentPlayerIndex >= static_cast<int>(playerObjects.size())) return;
    if (const SceneObject* t = playerObjects[static_cast<std::size_t>(currentPlayerIndex)]->timer.get())
        if (auto* clock = t->GetComponent<UpdatePlayerTimer>()) clock->Pause();
}

void GameGUIController::restartTimer() {
    if (onTableCall) onTableCall("restartTimer");
    if (currentPlayerIndex < 0 || currentPlayerIndex >= static_cast<int>(playerObjects.size())) return;
    if (const SceneObject* t = playerObjects[static_cast<std::size_t>(currentPlayerIndex)]->timer.get())
        if (auto* clock = t->GetComponent<UpdatePlayerTimer>()) clock->restartTimer();
}

void GameGUIController::SendFinishTurn() {
    if (onTableCall) onTableCall("SendFinishTurn");
    GameManager& gm = GameManager::Instance(engine());
    // With fewer than two players active there is nobody to pass the turn to, and an open result
    // window means the match is over.
    if ((GameFinishWindow && GameFinishWindow->activeSelf()) || FinishWindowActive || ActivePlayersInRoom < 2) return;
    // A bot's turn is stepped on from the current seat without sending NextPlayerTurn. The branch
    // below is for the local player and steps on from myIndex.
    if (gm.currentPlayer && gm.currentPlayer->isBot) {
        BotDelay();
        return;
    }
    // The event carries the seat that has finished its turn, not the next one. Receivers make the
    // same walk from that seat over the same sorted list and so arrive at the same player.
    if (auto room = engine().Instance<Services>().room; room && !offline())
        room->raiseEvent(eventCode(EnumPhoton::NextPlayerTurn), std::int32_t{myIndex});
    setCurrentPlayerIndex(myIndex);
    SetTurn();
    if (gm.miniGame) gm.miniGame->setOpponentTurn();
}

// Moves on at once, without waiting. The guard is repeated here because the method can be entered
// without going through SendFinishTurn.
void GameGUIController::BotDelay() {
    if ((GameFinishWindow && GameFinishWindow->activeSelf()) || FinishWindowActive) return;
    setCurrentPlayerIndex(currentPlayerIndex);
    SetTurn();
}

// === match end ===============================================================================

int GameGUIController::GetPlayerPosition(const std::string& id) const {
    // Returns the index in the sorted seat list, not a finishing place or a screen position, and
    // -1 for an unknown id.
    for (std::size_t s = 0; s < playerObjects.size(); ++s)
        if (playerObjects[s]->id == id) return static_cast<int>(s);
    return -1;
}

void GameGUIController::FinishedGame() {
    if (onTableCall) onTableCall("FinishedGame");
    GameManager& gm = GameManager::Instance(engine());
    if (!gm.currentPlayer) return;
    // Copied because SetFinishGame can pass the turn on, after which gm.currentPlayer is someone
    // else.
    const std::string id = gm.currentPlayer->id;
    SetFinishGame(id, id == localNickname());
}

// Gives the seat the next free place. For the local player it also announces the finish, hands the
// turn on and records a win. It ends with the check whether the match is over, which can lead back
// here for the last player; the iFinished test stops that second entry.
void GameGUIController::SetFinishGame(const std::string& id, bool me) {
    GameManager& gm = GameManager::Instance(engine());
    if (me && iFinished) return;
    // Lowered before the turn is handed on, because SendFinishTurn looks at it. When the first of
    // two players finishes, the count is 1 and no further turn is given.
    --ActivePlayersInRoom;
    const int s = GetPlayerPosition(id);
    if (s == -1) {
        MyEventManager::Instance(engine()).ShowMessage.Dispatch("Error while fetching player data!", false);
        return;
    }
    engine().log().info("############### " + std::to_string(s));
    auto seat = playerObjects[static_cast<std::size_t>(s)];
    // The order of this list is the ranking. With two players in it already, the next one makes
    // the size 3 and takes third place.
    playersFinished.push_back(seat);
    if (auto* panel = seatPanel(s)) {
        panel->setName("");
        // Cleared before SendFinishTurn below, so that the walk to the next seat passes over this
        // one.
        panel->Active = false;
        panel->finished = true;
        seatFactsChanged.invoke();
    }
    show(seat->dice, false);
    const int place = static_cast<int>(playersFinished.size());
    if (place == 1)
        if (auto* panel = seatPanel(s)) show(panel->Crown, true);
    if (me) {
        auto room = engine().Instance<Services>().room;
        if (room) room->setBackgroundKeepAlive(StaticStrings::photonDisconnectTimeoutLong);
        // Set before the calls below, since SendFinishTurn and the final check can lead back into
        // this method.
        iFinished = true;
        if (ActivePlayersInRoom >= 0) {
            // FinishedGame must go out before the NextPlayerTurn that SendFinishTurn raises.
            // Receivers mark the seat finished on the first, move on by themselves and ignore the
            // second.
            if (room && !offline()) room->raiseEvent(eventCode(EnumPhoton::FinishedGame), localNickname());
            SendFinishTurn();
        }
        if (place == 1) {
            engine().log().info("My Position 1");
            if (auto* audio = AudioManager.get()) audio->PlayOneShot(WinSound);
            show(RibbonEffect, true);
            if (!offline()) {
                MyPlayerData* data = gm.myPlayerData.get();
                // Emptied so that the update holds this win alone. Match types other than two and
                // four players add no win count and change just the total earnings.
                winningdata.clear();
                if (gm.MyGameType == MyGameType::TwoPlayer)
                    winningdata[MyPlayerData::TwoPlayerWinsKey] = std::to_string((data ? data->GetTwoPlayerWins() : 0) + 1);
                else if (gm.MyGameType == MyGameType::FourPlayer)
                    winningdata[MyPlayerData::FourPlayerWinsKey] = std::to_string((data ? data->GetFourPlayerWins() : 0) + 1);
                winningdata[MyPlayerData::TotalEarningsKey] =
                    std::to_string((data ? data->GetTotalEarnings() : 0) + firstPlacePrize);
                if (data) data->UpdateUserData(winningdata);
                WinApiData win;
                // The report carries the whole pot, while the earnings above grow by the prize
                // after the fee: four seats at 100 give 400 here and 360 there.
                win.wpoint = std::to_string(static_cast<long long>(playerObjects.size()) * gm.BetAmount);
                win.winner_id = data ? data->GetUserID() : gm.GetUserID();
                win.game_id = gameid;
                // Stored before the connection check is asked for, because the answer makes
                // OnInternetConnectionChecked read it back. Without a connection it simply stays
                // stored.
                PrefManager::Instance(engine()).UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(win));
                MyEventManager::Instance(engine()).CheckforInternetConnection.Dispatch();
            }
        } else {
            if (auto* audio = AudioManager.get()) audio->PlayOneShot(LoseSound);
        }
    }
    // A bot has no client of its own to pass the turn on, so it is done here. For a remote player
    // OnEvent does it.
    if (!me && gm.currentPlayer && gm.currentPlayer->isBot) SendFinishTurn();
    if (auto* panel = seatPanel(s)) panel->setPositionSprite(place);
    CheckPlayersIfShouldFinishGame();
}

// Called after anything that lowers the active count. The order of the cases matters: a table of
// bots is handled first, because the later ones give the local player a place.
void GameGUIController::CheckPlayersIfShouldFinishGame() {
    engine().log().info("Active Players On Should Finish - " + std::to_string(ActivePlayersInRoom));
    if (FinishWindowActive || (GameFinishWindow && GameFinishWindow->activeSelf())) return;
    if (myId.empty() && ActivePlayersInRoom <= 1) {
        // Watching bots only: the last one takes the last place.
        StopTimers();
        AddBotToListOfWinners();
        for (std::size_t seat = 0; seat < playerObjects.size(); ++seat)
            if (auto* panel = seatPanel(static_cast<int>(seat)); panel && panel->Active) panel->finished = true;
        ShowGameFinishWindow();
    } else if (ActivePlayersInRoom == 0) {
        // Nobody is left playing, so there is nothing to wait for and the result can be shown.
        StopAndFinishGame();
    } else if (ActivePlayersInRoom == 1 && !iFinished) {
        // The local player is the last one playing and takes the next place. If the opponent
        // leaves a table of two, the count falls to 1 and the local player finishes first.
        StopAndFinishGame();
    } else if (ActivePlayersInRoom == 1 && iFinished) {
        // A lone bot need not play to the end and is given the last place. If a human is left
        // instead, nothing happens here and the match stays open.
        if (CheckIfOtherPlayerIsBot()) {
            AddBotToListOfWinners();
            StopAndFinishGame();
        }
    }
}

void GameGUIController::StopAndFinishGame() {
    StopTimers();
    // This call comes back through CheckPlayersIfShouldFinishGame with the count at 0 and into
    // this method again. The inner call returns early on iFinished and opens the window; the outer
    // ShowGameFinishWindow then finds it open and returns.
    SetFinishGame(localNickname(), true);
    ShowGameFinishWindow();
}

bool GameGUIController::CheckIfOtherPlayerIsBot() {
    for (std::size_t s = 0; s < playerObjects.size(); ++s) {
        auto* panel = seatPanel(static_cast<int>(s));
        if (playerObjects[s]->id.find("_BOT") != std::string::npos && panel && panel->Active) {
            // More than a question: a yes also marks the bot finished, which keeps it off the
            // unplaced list in the result window.
            panel->finished = true;
            return true;
        }
    }
    return false;
}

// Selects by Active and not by finished, because CheckIfOtherPlayerIsBot has already marked its
// bot finished by the time this runs.
void GameGUIController::AddBotToListOfWinners() {
    for (std::size_t s = 0; s < playerObjects.size(); ++s) {
        auto* panel = seatPanel(static_cast<int>(s));
        if (playerObjects[s]->id.find("_BOT") != std::string::npos && panel && panel->Active)
            playersFinished.push_back(playerObjects[s]);
    }
}

void GameGUIController::setPlayerDisconnected(int seat) {
    // Lets waitForPlayersToStart go ahead with one player fewer. After the start the value is no
    // longer read.
    --requiredToStart;
    if (FinishWindowActive) return;
    auto* panel = seatPanel(seat);
    if (seat < 0 || seat >= static_cast<int>(playerObjects.size())) return;
    // Read before PlayerLeftRoom touches the panel. SetFinishGame has already taken a finished
    // seat off the active count, so subtracting it again would end the match too soon.
    const bool wasFinished = panel && panel->finished;
    if (!wasFinished) --ActivePlayersInRoom;
    // Mark the seat gone before moving the turn, so the walk skips it.
    if (panel) {
        panel->PlayerLeftRoom();
        seatFactsChanged.invoke();
    }
    show(playerObjects[static_cast<std::size_t>(seat)]->dice, false);
    // Only a departure during the player's own turn moves the turn. Before the match has started
    // just the index moves, and waitForPlayersToStart gives the first turn.
    if (seat == currentPlayerIndex && ActivePlayersInRoom >= 2) {
        setCurrentPlayerIndex(seat);
        if (AllPlayersReady) SetTurn();
    }
    if (!wasFinished)
        for (ObjectRef pawn : playerObjects[static_cast<std::size_t>(seat)]->pawns)
            if (pawn)
                if (auto* p = pawn->GetComponent<LudoPawnController>()) p->GoToInitPosition(false);
}

void GameGUIController::OnPlayerLeftRoom(const std::string& nickname) {
    const int seat = GetPlayerPosition(nickname);
    if (seat >= 0) setPlayerDisconnected(seat);
    // Runs after the seat has been taken off the count, so that a single remaining player wins at
    // once instead of waiting for someone who is gone.
    CheckPlayersIfShouldFinishGame();
}

void GameGUIController::showToast(const std::string& text) {
    engine().log().info("toast: " + text);
    if (auto toast = engine().Instance<Services>().toast) toast->Show(text, 2);
}

void GameGUIController::checkForEndingGame() {
    if (onTableCall) onTableCall("checkForEndingGame");
    GameManager& gm = GameManager::Instance(engine());
    if (gm.isFreePlay || FinishWindowActive) return;
    // Misses are counted for the local player; the other seats' clocks are no concern of this
    // counter.
    if (!gm.isMyTurn) return;
    LudoGameController* b = board();
    if (!b) return;
    // With a target of 2, the first miss raises the count to 1 and the match goes on. The second
    // raises it to 2, and the block below then removes the player.
    if (b->DiceMiss < b->DiceMissTarget) {
        ++b->DiceMiss;
        showToast("You missed the turn, on next miss you will loss the game");
    }
    if (b->DiceMiss >= b->DiceMissTarget) {
        showToast("You kicked out!");
        // Set before the window opens, because ShowGameFinishWindow passes it on: the result
        // window then shows the losing row and leaves the room.
        leavingEarly = true;
        ShowGameFinishWindow();
    }
}

void GameGUIController::OnApplicationPause(bool paused) {
    if (paused) {
        lastMinimize = engine().time();
        paused_ = true;
        return;
    }
    // A resume without a pause before it has no start time to measure from and is ignored.
    if (!paused_) return;
    paused_ = false;
    minimizedSeconds = engine().time() - lastMinimize;
    // Leaving at 100 and returning at 112 gives 12 seconds and ends the match for this player;
    // exactly 10 seconds is still allowed.
    if (minimizedSeconds > 10.0) {
        leavingEarly = true;
        ShowGameFinishWindow();
        showToast("Your game is time-out!");
    }
    minimizedSeconds = 0;
}

void GameGUIController::ShowGameFinishWindow() {
    // The match can end by several routes at once, so the first call wins and the later ones
    // return. The flag is set before anything is shown, and the turn methods test it to stop play.
    if (FinishWindowActive) return;
    FinishWindowActive = true;
    seatFactsChanged.invoke();
    std::vector<std::shared_ptr<PlayerObject>> unplaced;
    for (std::size_t s = 0; s < playerObjects.size(); ++s) {
        auto* panel = seatPanel(static_cast<int>(s));
        // Finished seats are left out because they already stand in playersFinished; a seat in
        // both lists would fill two rows.
        if (panel && panel->Active && !panel->finished) unplaced.push_back(playerObjects[s]);
    }
    show(GameFinishWindow, true);
    if (GameFinishWindow)
        if (auto* window = GameFinishWindow->GetComponent<GameFinishWindowController>()) {
            // Must come before showWindow, which compares it with each player's id to highlight
            // the local row and to find the early leaver.
            window->myId = localNickname();
            window->showWindow(playersFinished, unplaced, firstPlacePrize, secondPlacePrize, leavingEarly);
        }
}

void GameGUIController::LeaveGame(bool exit) {
    // Leaving without exit shows the ordinary result. The flag is raised here but not lowered, so
    // an early leave decided elsewhere stands.
    if (exit) leavingEarly = true;
    ShowGameFinishWindow();
}

void GameGUIController::GoBackToMenuScene() {
    GameManager& gm = GameManager::Instance(engine());
    auto& prefs = PrefManager::Instance(engine());
    // A missing count reads as 1, so the first return to the menu stores 2.
    prefs.UpdateIntPref("GamesPlayed", prefs.GetIntPref("GamesPlayed", 1) + 1);
    engine().LoadScene("MenuScene");
    if (auto room = engine().Instance<Services>().room) {
        room->setBackgroundKeepAlive(StaticStrings::photonDisconnectTimeoutLong);
        if (room->inRoom()) room->leaveRoom();
    }
    gm.roomOwner = false;
    // Comes last because it clears what the manager holds about the match.
    gm.resetAllData();
    // The coin balance is not refreshed here: asking the backend for it is APIManager's work.
}

void GameGUIController::ShareScreenShot() {
    // The desktop client has no share sheet: the share text goes to the log.
    engine().log().info("share: " + StaticStrings::ShareScreenShotText);
}

void GameGUIController::APIMakeBid(const std::string& amount, const std::string& userid,
                                   const std::string& gameId, const std::string& tableid) {
    BidData bid{amount, userid, gameId, tableid};
    MyEventManager::Instance(engine()).MakeBid.Dispatch(bid);
}

void GameGUIController::APIForWinner(const std::string& wpoint, const std::string&, const std::string& winner_id,
                                     const std::string&, const std::string& game_id) {
    // The two unnamed parameters are accepted but not used: the report consists of points, winner
    // and game id.
    WinApiData win{wpoint, winner_id, game_id};
    MyEventManager::Instance(engine()).WinnerAPI.Dispatch(win);
}

// The second half of reporting a win: SetFinishGame stores the report and asks for the check, and
// the answer comes back here. The event is shared, so it can also arrive when this table has
// nothing to report.
void GameGUIController::OnInternetConnectionChecked(bool reachable) {
    if (!reachable) return;
    auto win = PrefManager::Instance(engine()).GetCustomPref<WinApiData>(StaticStrings::WinData);
    if (!win || win->game_id != gameid) return;  // only this match's report, while it is unsent
    APIForWinner(win->wpoint, "", win->winner_id, "", win->game_id);
}

// === events ==================================================================================

std::string GameGUIController::senderNickname(int actor) const {
    // Looks among the other players only. An unknown sender gives an empty name, which matches no
    // seat because seats are made from non-empty ids.
    auto room = engine().Instance<Services>().room;
    if (!room) return {};
    for (const auto& player : room->otherPlayers())
        if (player.actorNumber == actor) return player.nickName;
    return {};
}

// Applies what the other clients report. Content is parsed before it is used, and a message that
// does not parse is logged and dropped without changing the table.
void GameGUIController::OnEvent(std::uint8_t code, const EventContent& content, int sender) {
    Log& log = engine().log();
    std::string error;
    switch (code) {
        case eventCode(EnumPhoton::NextPlayerTurn): {
            const auto s = parseTurnSeat(content, playerObjects.size(), error);
            if (!s) {
                log.warning("NextPlayerTurn dropped: " + error);
                return;
            }
            // A player may hand on just their own turn, so the seat named in the message must
            // belong to whoever sent it.
            if (playerObjects[static_cast<std::size_t>(*s)]->id != senderNickname(sender)) {
                log.warning("NextPlayerTurn dropped: seat " + std::to_string(*s) + " is not the sender's own");
                return;
            }
            auto* panel = seatPanel(*s);
            if (panel && !panel->Active) return;
            // A repeated or late hand-over names a seat that no longer has the turn. Without this
            // test it would skip the player who has it now.
            if (*s != currentPlayerIndex || FinishWindowActive) return;
            // A late frame can hear the sender's move and his hand-over together: his walk or
            // roll, replayed here, ends his turn first, as it did on his own board.
            if (seatStillPlaying(*s)) {
                StartCoroutine(handOverWhenSettled(*s));
                return;
            }
            setCurrentPlayerIndex(*s);
            SetTurn();
            return;
        }
        case eventCode(EnumPhoton::SendChatMessage): {
            const auto* text = std::get_if<std::string>(&content);
            if (!text) {
                log.warning("chat message dropped: content is not text");
                return;
            }
            const auto message = parseChatMessage(*text, error);
            if (!message) {
                log.warning("chat message dropped: " + error);
                return;
            }
            // The seat is found by the id inside the message; an id that is not at this table
            // shows nothing.
            for (std::size_t s = 0; s < playerObjects.size(); ++s)
                if (playerObjects[s]->id == message->senderId) showChatText(static_cast<int>(s), message->phrase);
            return;
        }
        case eventCode(EnumPhoton::SendChatEmojiMessage): {
            const auto* text = std::get_if<std::string>(&content);
            if (!text) {
                log.warning("emoji message dropped: content is not text");
                return;
            }
            const auto emoji = parseEmojiMessage(*text, error);
            if (!emoji) {
                log.warning("emoji message dropped: " + error);
                return;
            }
            for (std::size_t s = 0; s < playerObjects.size(); ++s)
                if (playerObjects[s]->id == emoji->senderId) showChatEmoji(static_cast<int>(s), emoji->index);
            return;
        }
        case eventCode(EnumPhoton::FinishedGame): {
            const auto id = parseFinishedPlayerId(content, error);
            if (!id) {
                log.warning("FinishedGame dropped: " + error);
                return;
            }
            // A finish counts only when it is reported by the player it names; otherwise a place
            // could go to someone still playing.
            if (*id != senderNickname(sender)) {
                log.warning("FinishedGame dropped: \"" + *id + "\" is not the sender");
                return;
            }
            const int seat = GetPlayerPosition(*id);
            // Worked out before SetFinishGame, which can move the turn. Bots are excluded because
            // SetFinishGame already hands on for them, and doing it twice would skip a seat.
            const bool wasCurrent = seat >= 0 && seat == currentPlayerIndex && !playerObjects[static_cast<std::size_t>(seat)]->isBot;
            SetFinishGame(*id, false);
            // The finisher hands the turn on after this event, but its NextPlayerTurn now comes
            // from a seat marked finished and is ignored: move on from it here, as the finisher
            // does, so every client arrives at the same seat.
            if (wasCurrent && !FinishWindowActive && ActivePlayersInRoom >= 2 && AllPlayersReady)
                StartCoroutine(handOverWhenSettled(seat));
            return;
        }
        default: return;
    }
}

// True while one of the seat's pawns is walking or its dice animation is shown. The seat must be
// in range, as it is not checked here.
bool GameGUIController::seatStillPlaying(int seat) const {
    const auto& po = playerObjects[static_cast<std::size_t>(seat)];
    for (const ObjectRef& ref : po->pawns)
        if (const SceneObject* pawn = ref.get(); pawn)
            if (const auto* p = pawn->GetComponent<LudoPawnController>(); p && p->isWalking()) return true;
    if (const SceneObject* d = po->dice.get())
        if (const auto* dice = d->GetComponent<GameDiceController>(); dice && dice->diceAnim && dice->diceAnim->activeSelf())
            return true;
    return false;
}

Sequence GameGUIController::handOverWhenSettled(int seat) {
    // The seat moved on when its last walk or roll ended there; here the replay may still be
    // under way, and its end must not count as part of the next seat's turn.
    co_await WaitUntil{[this, seat] { return !seatStillPlaying(seat); }};
    // Tested again because the wait can be long: the match may have ended or the turn moved. If
    // two hand-overs wait for the same seat, the first moves the index and the second stops here.
    if (FinishWindowActive || currentPlayerIndex != seat || ActivePlayersInRoom < 2) co_return;
    setCurrentPlayerIndex(seat);
    SetTurn();
}

void GameGUIController::showChatText(int seat, const std::string& phrase) {
    const auto& po = playerObjects[static_cast<std::size_t>(seat)];
    if (po->ChatBubbleText) {
        po->ChatBubbleText->SetActive(true);
        setLabel(po->ChatBubbleText, phrase);
    }
    // Text and picture share one bubble, so showing one hides the other; an earlier emoji would
    // otherwise lie over the phrase.
    show(po->ChatbubbleImage, false);
    playBubble(po->ChatBubble);
}

void GameGUIController::showChatEmoji(int seat, int index) {
    const auto& po = playerObjects[static_cast<std::size_t>(seat)];
    show(po->ChatBubbleText, false);
    if (po->ChatbubbleImage) {
        po->ChatbubbleImage->SetActive(true);
        // An index past the end shows the last picture: with five pictures, index 9 gives picture
        // 4. With no pictures loaded the image is left as it was.
        if (!emojiSprites.empty())
            if (auto* image = po->ChatbubbleImage->GetComponent<Image>())
                image->picture = emojiSprites[std::min<std::size_t>(static_cast<std::size_t>(index), emojiSprites.size() - 1)];
    }
    playBubble(po->ChatBubble);
}

}  // namespace ludo
