/*
 * Turns dice values into pawn moves for the local player, the bots and the other clients. A
 * finished roll arrives in HighlightPawnsToMove, which collects the movable pawns and then moves
 * one, waits for a tap, or ends the turn through the match table. A bot's turn runs from BotTurn
 * through an optional capture plan and a delay to RollDiceWithDelay, then returns through the dice
 * to the same method. Remote humans bypass that choice: OnEvent checks their events and replays
 * them directly. botCounter walks the shared script, so its increments must happen in the same
 * order on every client.
 */
#include "rules/ludo_game_controller.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "foundations/game_manager.h"
#include "foundations/safe_int.h"
#include "platform/engine/parse_number.h"
#include "platform/services/services.h"
#include "rules/game_dice_controller.h"
#include "rules/game_table.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {

GameManager& LudoGameController::game() const {
    // One per engine, kept until after the last scene object is gone: looked up once.
    if (!game_) game_ = &GameManager::Instance(engine());
    return *game_;
}

void LudoGameController::Awake() {
    // Makes this board the target of turn calls made through the game manager, such as the BotTurn
    // call in the dice's EnableShot.
    game().miniGame = this;
    // The app's room carries the board events unless a channel was set up on purpose.
    auto& wiring = engine().Instance<BoardServices>();
    if (!wiring.channel)
        if (auto room = engine().Instance<Services>().room) wiring.channel = makeRoomBoardEventChannel(room);
    if (auto channel = wiring.channel) {
        subscription_ = channel->subscribe(
            [this](std::uint8_t code, const std::string& content, int sender) { OnEvent(code, content, sender); });
    }
}

// The subscribed handler captures this, so it must be disconnected before the component goes away.
void LudoGameController::OnDestroy() { subscription_.reset(); }

IGameTable* LudoGameController::gUIController() const { return findGameTable(GameGui); }

bool LudoGameController::sendBoardEvent(EnumGame code, const std::string& content) {
    auto channel = engine().Instance<BoardServices>().channel;
    return channel && channel->send(eventCode(code), content);
}

// Positions count from 0; 3 and every number outside 0 to 2 give Pawns4.
std::array<Ref<LudoPawnController>, 4>& LudoGameController::positionPawns(int position) {
    switch (position) {
        case 0: return Pawns1;
        case 1: return Pawns2;
        case 2: return Pawns3;
        default: return Pawns4;
    }
}

LudoPawnController* LudoGameController::seatPawn(int seat, int index) const {
    auto& seats = game().playerObjects;
    if (seat < 0 || seat >= static_cast<int>(seats.size()) || index < 0 || index >= 4) return nullptr;
    const SceneObject* pawn = seats[seat]->pawns[index].get();
    return pawn ? pawn->GetComponent<LudoPawnController>() : nullptr;
}

// Gives nullptr when no player is current, the index is outside 0 to 3, or the pawn's object is
// gone. Callers skip such entries.
LudoPawnController* LudoGameController::currentPlayerPawn(int index) const {
    auto& gm = game();
    if (!gm.currentPlayer || index < 0 || index >= 4) return nullptr;
    const SceneObject* pawn = gm.currentPlayer->pawns[index].get();
    return pawn ? pawn->GetComponent<LudoPawnController>() : nullptr;
}

// --- turn changes -------------------------------------------------------------------------------

void LudoGameController::setMyTurn() {
    // The run of sixes belongs to one turn, so both turn changes start it again from zero.
    SixStepsCount = 0;
    game().diceShot = false;
    if (dice[0])
        if (auto* d = dice[0]->GetComponent<GameDiceController>()) d->EnableShot();
}

void LudoGameController::setOpponentTurn() {
    SixStepsCount = 0;
    game().diceShot = false;
    if (dice[0])
        if (auto* d = dice[0]->GetComponent<GameDiceController>()) d->DisableShot();
    Unhighlight();
}

void LudoGameController::CheckShot() { throw std::logic_error("CheckShot is not implemented in this game"); }

void LudoGameController::Unhighlight() {
    for (int p = 0; p < 4; ++p)
        for (auto& ref : positionPawns(p))
            if (auto* pawn = ref.get()) pawn->Highlight(false);
}

void LudoGameController::SkipMove() {
    if (IGameTable* table = gUIController()) table->SendFinishTurn();
}

void LudoGameController::sendFinishTurnWithDelay() {
    // The one-second pause leaves the rolled face visible before the turn passes. The table is
    // looked up when the pause ends, not when it is requested.
    Invoke("sendFinishTurnWithDelay", 1.0, [this] {
        if (IGameTable* table = gUIController()) table->SendFinishTurn();
    });
}

// --- roll resolution ----------------------------------------------------------------------------

void LudoGameController::HighlightPawnsToMove(int /*player*/, int stepsValue) {
    auto& gm = game();
    IGameTable* table = gUIController();
    // The list holds the candidates for this roll only; entries left from the last one would be
    // counted in n below.
    botPawns.clear();
    if (table) table->restartTimer();
    steps = stepsValue;

    if (steps == 6) {
        nextShotPossible = true;
        // Rolls of 6, 6, 6 count 1, 2, 3, and the third returns before any pawn is considered.
        // Rolls of 6, 6, 4, 6 count 1, 2, 0, 1, so the last six still grants another roll.
        if (++SixStepsCount == 3) {
            // Third six in a row: the turn is forfeited (the clock keeps running meanwhile).
            nextShotPossible = false;
            sendFinishTurnWithDelay();
            return;
        }
    } else {
        SixStepsCount = 0;
        nextShotPossible = false;
    }

    // After the loop this is the movable pawn with the highest index, and it is null only when n
    // is 0. The branches for one or two candidates dereference it without a test.
    LudoPawnController* last = nullptr;
    for (int i = 0; i < 4; ++i) {
        LudoPawnController* pawn = currentPlayerPawn(i);
        if (pawn && pawn->CheckIfCanMove(steps)) {
            botPawns.emplace_back(pawn);
            last = pawn;
        }
    }
    const int n = static_cast<int>(botPawns.size());

    if (IntelligentBotPawnIndex >= 0) {
        // Take the planned capturer only when it can really make this move: a joint in its way
        // or an odd roll for a joint would otherwise make the bot move illegally.
        LudoPawnController* planned = currentPlayerPawn(IntelligentBotPawnIndex);
        for (auto& ref : botPawns)
            if (planned && ref.get() == planned) last = planned;
        // The plan is good for one roll, so it is dropped whether or not it was used.
        IntelligentBotPawnIndex = -1;
        IntelligentBotSteps = -1;
    }

    const bool bot = gm.currentPlayer && gm.currentPlayer->isBot;
    // Nothing can move: the clock stops so that it cannot run out during the delay before the turn
    // passes.
    if (n == 0) {
        if (table) table->PauseTimers();
        sendFinishTurnWithDelay();
        return;
    }
    if (n == 1) {
        if (bot)
            moveBotPawnNow(*last);
        else
            last->MakeMove();
        return;
    }
    // With two candidates and last in a joint there is no choice to make. The move starts from the
    // member that is not mainInJoint: its partner when last is the main one, otherwise last
    // itself.
    if (n == 2 && last->isInJoint()) {
        LudoPawnController* start = last->mainInJoint ? last->partner() : last;
        if (bot)
            moveBotPawnNow(*start);
        else
            start->MakeMove();
        return;
    }
    if (!bot) return;  // the local player taps one of the highlighted pawns
    LudoPawnController* best = nullptr;
    int bestScore = 0;
    for (auto& ref : botPawns) {
        LudoPawnController* pawn = ref.get();
        if (!pawn) continue;
        int score = pawn->GetMoveScore(steps);
        // The null test lets the first pawn win even with a negative score, and the strict
        // comparison keeps the earlier pawn on a tie. Scores of 10, 25, 25 pick the second pawn,
        // the same on every client that computes those scores.
        if (!best || score > bestScore) {
            best = pawn;
            bestScore = score;
        }
    }
    if (best) StartCoroutine(movePawn(best, true));
}

// --- bots ---------------------------------------------------------------------------------------

float LudoGameController::botDelay() const {
    const auto& delays = game().botDelays;
    if (delays.empty()) return 0.0f;
    // Reads one entry ahead of botCounter and wraps. With 100 delays, a counter of 0 gives entry 1
    // and a counter of 99 gives entry 0. An empty list means no wait.
    return delays[static_cast<std::size_t>(botCounter + 1) % delays.size()];
}

Sequence LudoGameController::movePawn(Ref<LudoPawnController> pawn, bool delay) {
    if (delay) {
        // The delay is read before the counter moves on, so the next bot roll takes a later entry.
        co_await WaitSeconds{botDelay()};
        ++botCounter;
    }
    // The pawn may have been destroyed during the wait, so the reference is resolved only now.
    if (auto* p = pawn.get()) p->MakeMovePC();
}

void LudoGameController::moveBotPawnNow(LudoPawnController& pawn) {
    // movePawn without its wait runs to its end inside StartCoroutine; called directly it needs
    // no sequence. StartCoroutine still gets it where it would refuse it with its warning.
    if (isDestroyed() || !gameObject().activeInHierarchy())
        StartCoroutine(movePawn(&pawn, false));
    else
        pawn.MakeMovePC();
}

// The wait uses the counter before the increment and the roll uses it afterwards. From 0, with 100
// delays and dice and no other increment between, the wait is entry 1 and the face is entry 2. Any
// old plan is cleared first, since FindIntelligentMove may return without setting one.
void LudoGameController::BotTurn(bool first) {
    IntelligentBotSteps = -1;
    IntelligentBotPawnIndex = -1;
    if (first) SixStepsCount = 0;
    FindIntelligentMove();
    Invoke("RollDiceWithDelay", botDelay(), [this] { RollDiceWithDelay(); });
    ++botCounter;
}

// The stream is seeded once, on the first draw, so the shared script must be in place by then; a
// later script does not reseed it. Clients stay in step only if they also make the same draws in
// the same order.
Random& LudoGameController::botRandom() {
    if (!botRandom_) {
        // FNV-1a over the shared script: the same seed on every client of the room.
        const auto& gm = game();
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](std::uint64_t v) {
            for (int i = 0; i < 8; ++i) {
                // Takes the bytes by shifting, lowest first, so the hash does not depend on the
                // machine's byte order.
                h ^= (v >> (8 * i)) & 0xff;
                h *= 1099511628211ull;
            }
        };
        for (int v : gm.botDiceValues) mix(static_cast<std::uint64_t>(v));
        // Each delay is hashed as whole millionths, so 1.5 goes in as 1500000.
        for (float d : gm.botDelays) mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(d * 1e6f)));
        botRandom_.emplace(h);
    }
    return *botRandom_;
}

void LudoGameController::FindIntelligentMove() {
    auto& gm = game();
    // Only p == 1 looks for a capture. Free play draws from 1 to 9, a bet above 50 sets 1 without
    // using the stream, and other bets draw 1 or 2.
    int p;
    if (gm.isFreePlay)
        p = botRandom().range(1, 10);
    else if (gm.BetAmount > 50)
        p = 1;
    else
        p = botRandom().range(1, 3);
    {
        // Every bot turn writes this line: it is put together on the stack, not in a string.
        static constexpr std::string_view kLabel = "probability: ";
        // Twelve characters are enough for any 32-bit int, whose longest form has eleven including
        // the sign.
        char line[kLabel.size() + 12];
        std::copy(kLabel.begin(), kLabel.end(), line);
        const char* end = std::to_chars(line + kLabel.size(), std::end(line), p).ptr;
        engine().log().info(std::string_view(line, static_cast<std::size_t>(end - line)));
    }
    if (p != 1 || !gm.currentPlayer) return;
    // Captures are planned only when at least one seat is human; a table of bots plays the plain
    // script.
    bool anyHuman = false;
    for (auto& seat : gm.playerObjects)
        if (seat && !seat->isBot) anyHuman = true;
    if (!anyHuman) return;
    for (int i = 0; i < 4; ++i) {
        LudoPawnController* pawn = currentPlayerPawn(i);
        if (!pawn) continue;
        int pos = pawn->currentPosition;
        // Skips pawns still off the path (-1) and those past 49, so the farthest square examined
        // is 49 + 6 = 55.
        if (pos < 0 || pos > 49) continue;
        for (int k = 1; k <= 6; ++k) {
            auto* s = pawn->square(pos + k);
            if (!s) continue;
            // A target is a square holding exactly one live pawn of another player. The lowest
            // pawn index wins, then the shortest distance: with a pawn at 10 and a lone rival at
            // 14, the plan is 4 steps. Pieces in between are not checked here;
            // HighlightPawnsToMove does that through CheckIfCanMove.
            if (s->count() == 1 && s->first()->playerIndex != pawn->playerIndex) {
                IntelligentBotSteps = k;
                IntelligentBotPawnIndex = pawn->index;
                return;
            }
        }
    }
}

void LudoGameController::RollDiceWithDelay() {
    auto& gm = game();
    const auto& values = gm.botDiceValues;
    const auto& delays = gm.botDelays;
    if (values.empty() || !gm.currentPlayer) return;
    // With 100 delays, 10 dice and a counter of 24, the index is 25 % 100 % 10 = 5.
    const std::size_t D = delays.empty() ? values.size() : delays.size();
    // The delay list sets the cycle; a shorter dice list wraps instead of reading past its end.
    std::size_t i = (static_cast<std::size_t>(botCounter) + 1) % D % values.size();
    if (IntelligentBotSteps >= 0) {
        // Searches from the end for an entry with the planned face. If the script has none, i
        // keeps the scripted position and the bot rolls that value.
        for (std::size_t j = values.size(); j-- > 0;) {
            if (values[j] == IntelligentBotSteps) {
                i = j;
                break;
            }
        }
        engine().log().info("BS = " + std::to_string(values[i]) + "\nIMI = " + std::to_string(i));
    }
    if (ObjectRef d = gm.currentPlayer->dice)
        if (auto* controller = d->GetComponent<GameDiceController>())
            controller->RollDiceBot(SafeInt(engine(), values[i]));
}

// --- board events -------------------------------------------------------------------------------

std::optional<int> LudoGameController::seatOfSender(int sender) const {
    // Matches the actor number to a seat through the player's id. No channel, an unknown actor or
    // an id at no seat gives nothing, and OnEvent then drops the event.
    auto channel = engine().Instance<BoardServices>().channel;
    if (!channel) return std::nullopt;
    auto id = channel->senderId(sender);
    if (!id) return std::nullopt;
    auto& seats = game().playerObjects;
    for (std::size_t s = 0; s < seats.size(); ++s)
        if (seats[s] && seats[s]->id == *id) return static_cast<int>(s);
    return std::nullopt;
}

void LudoGameController::OnEvent(std::uint8_t code, const std::string& content, int sender) {
    const bool roll = code == eventCode(EnumGame::DiceRoll);
    const bool move = code == eventCode(EnumGame::PawnMove);
    const bool remove = code == eventCode(EnumGame::PawnRemove);
    if (!roll && !move && !remove) return;

    auto drop = [&](const std::string& why) {
        engine().log().warning("Dropped board event " + std::to_string(code) + " \"" + content + "\" from actor " +
                               std::to_string(sender) + ": " + why);
    };
    // The field order differs by event: a roll is value;seat, a move is pawn;seat;value, and a
    // removal is seat;pawn. A move of "2;1;5" means pawn 2 of seat 1 by a 5.
    auto fields = parseBoardEventFields(content, roll ? 2 : move ? 3 : 2);
    if (!fields) return drop("malformed content");
    auto& gm = game();
    const int seatCount = static_cast<int>(gm.playerObjects.size());
    const int seat = remove ? (*fields)[0] : (*fields)[1];
    if (seat < 0 || seat >= seatCount) return drop("seat out of range");
    // A client may only speak for its own seat, so it cannot roll for or move another player's
    // pawns.
    auto own = seatOfSender(sender);
    if (!own || *own != seat) return drop("the seat is not the sender's own");

    if (roll) {
        const int value = (*fields)[0];  // out of 1-6 is clamped by the dice
        if (IGameTable* table = gUIController()) table->PauseTimers();
        steps = value;
        if (ObjectRef d = gm.playerObjects[seat]->dice)
            if (auto* controller = d->GetComponent<GameDiceController>())
                controller->RollDiceStart(SafeInt(engine(), value));
        // A roll event only plays the animation; the pawn waits for the sender's own move event.
        return;
    }
    const int pawnIndex = remove ? (*fields)[1] : (*fields)[0];
    LudoPawnController* pawn = seatPawn(seat, pawnIndex);
    if (!pawn) return drop("pawn out of range");
    // A late frame can hear several moves of the seat at once: each lands, as it did on the
    // sender's board, before the next begins.
    for (int i = 0; i < 4; ++i)
        if (LudoPawnController* walking = seatPawn(seat, i)) walking->finishWalk();
    if (remove) {
        pawn->GoToInitPosition(false);
        return;
    }
    const int value = (*fields)[2];
    if (value < 1 || value > 6) return drop("dice value out of range");
    // Pawns in a joint walk half the value, so a 6 moves them 3 squares. On a path of 57 squares
    // the last index is 56: from 52 a single pawn may take a 4, while a 5 is dropped. A pawn at -1
    // has no square to count from and skips this test.
    if (pawn->currentPosition >= 0) {
        int walk = pawn->isInJoint() ? value / 2 : value;
        if (pawn->currentPosition + walk > pawn->pathLength() - 1) return drop("the move leaves the path");
    }
    // Set before the move because MakeMovePC is given no dice value of its own.
    steps = value;
    pawn->MakeMovePC();
}

}  // namespace ludo
