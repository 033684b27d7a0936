/*
 * Turns the state of a running match into text by comparing it, frame by frame, with what was seen
 * the frame before. Update does the comparing in a fixed order: change of turn, then dice and
 * pawns seat by seat, then finishes, then the result window; the other methods word the lines. A
 * finished roll stays pending until its seat moves a pawn; if another roll, a new turn or the
 * result window comes first, the reason for the idle roll is printed before that event.
 */
#include "app/move_printer.h"

#include <cstdio>

#include "foundations/game_manager.h"
#include "match/game_gui_controller.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {
namespace {

// Indexed by the colour number that seatLabel computes, so the order must stay that of the colour
// cycle.
const char* kColourNames[] = {"Blue", "Red", "Green", "Yellow"};

}  // namespace

void MovePrinter::line(const std::string& text) {
    // Flushed at each line so that a reader or a pipe sees the match as it goes on; with no stream
    // set, the text is dropped.
    if (out) *out << text << '\n' << std::flush;
}

// Being the local seat is not enough: the name must be exactly "You" for the second-person verb to
// fit. The bounds are tested before the seat is indexed.
bool MovePrinter::youByName(int seat) const {
    GameManager& gm = GameManager::Instance(engine());
    const auto& seats = gm.playerObjects;
    return seat == gm.myPlayerIndex && seat >= 0 && seat < static_cast<int>(seats.size()) &&
           seats[static_cast<std::size_t>(seat)]->name == "You";
}

std::string MovePrinter::seatLabel(int seat) const {
    GameManager& gm = GameManager::Instance(engine());
    const auto& seats = gm.playerObjects;
    if (seat < 0 || seat >= static_cast<int>(seats.size())) return "seat " + std::to_string(seat);
    std::string name = seats[static_cast<std::size_t>(seat)]->name;
    std::string detail;
    // Colours follow the cycle from the player's own colour, one step per screen position.
    auto* table = gm.gameGUIController.get();
    if (table && seat < static_cast<int>(table->seatPosition.size())) {
        const int own = static_cast<int>(gm.colorSelection);
        // With own colour 1 and screen position 3, (1 + 3) % 4 = 0 gives Blue. An own colour
        // outside 0 to 3 counts as 3.
        const int colour = ((own >= 0 && own < 4 ? own : 3) + table->seatPosition[static_cast<std::size_t>(seat)]) % 4;
        detail = kColourNames[colour];
    }
    if (seat == gm.myPlayerIndex && !youByName(seat)) detail += detail.empty() ? "you" : ", you";
    return detail.empty() ? name : name + " (" + detail + ")";
}

std::string MovePrinter::verb(int seat, const std::string& third, const std::string& plain) const {
    return youByName(seat) ? plain : third;
}

// Pawns are counted from 0 in the code and from 1 in the text: index 1 reads "pawn 2".
std::string MovePrinter::pawnOf(int seat, int pawn) const {
    GameManager& gm = GameManager::Instance(engine());
    const std::string number = "pawn " + std::to_string(pawn + 1);
    if (seat == gm.myPlayerIndex) return "your " + number;
    const auto& seats = gm.playerObjects;
    if (seat < 0 || seat >= static_cast<int>(seats.size())) return number;
    return seats[static_cast<std::size_t>(seat)]->name + "'s " + number;
}

// Matches by object address, not by name, so two players with the same name stay apart; -1 when
// the player has no seat.
int MovePrinter::seatOf(const void* player) const {
    const auto& seats = GameManager::Instance(engine()).playerObjects;
    for (std::size_t s = 0; s < seats.size(); ++s)
        if (seats[s].get() == player) return static_cast<int>(s);
    return -1;
}

// The pending seat is cleared first, so a roll is explained once at most. The reason rests on
// sixesInRow_ and positions_ as they stand, so callers must call this before they reset or update
// the count of sixes.
void MovePrinter::explainIdleRoll(const std::string& stamp) {
    if (idleSeat_ < 0) return;
    const int seat = idleSeat_;
    idleSeat_ = -1;
    std::string why;
    if (idleValue_ == 6 && sixesInRow_ >= 3) {
        why = "a third six in a row ends the turn";
    } else {
        // A pawn counts as out when it is neither in base (below 0) nor at the finish. With
        // positions -1, -1, 12, -1 and a roll of 5, one is out, so the move was blocked or too
        // long; with all four at -1, the lack of a six is the reason.
        bool anyOut = false;
        if (seat < static_cast<int>(positions_.size()))
            for (int at : positions_[static_cast<std::size_t>(seat)]) anyOut |= at >= 0 && at != board::kFinish;
        why = anyOut ? "no pawn can move " + std::to_string(idleValue_) + " (blocked, or past the finish)"
                     : "only a six brings a pawn out of base";
    }
    line(stamp + "  " + seatLabel(seat) + ": no move, " + why);
}

void MovePrinter::Update() {
    if (done) return;
    GameManager& gm = GameManager::Instance(engine());
    auto* table = gm.gameGUIController.get();
    if (!table || !table->AllPlayersReady) return;
    const auto& seats = gm.playerObjects;
    // Runs once, when the players are ready. Pawns are taken to start in base, so one already on
    // the board would be reported as brought out.
    if (!started_) {
        started_ = true;
        positions_.assign(seats.size(), {-1, -1, -1, -1});
        rolling_.assign(seats.size(), false);
        line("Match: " + std::to_string(seats.size()) + " seats");
    }
    const double now = engine().time();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%7.2fs] ", now);

    // An extra roll by the same seat is no new turn, so its sixes go on counting. The old turn's
    // idle roll must be explained before turn_ and sixesInRow_ change.
    if (table->currentPlayerIndex != turn_ && !table->FinishWindowActive) {
        explainIdleRoll(stamp);
        turn_ = table->currentPlayerIndex;
        sixesInRow_ = 0;
        line(std::string(stamp) + "turn " + std::to_string(++turnCount_) + ": " + seatLabel(turn_));
    }
    for (std::size_t s = 0; s < seats.size() && s < positions_.size(); ++s) {
        const int seat = static_cast<int>(s);
        if (auto dice = seats[s]->dice)
            if (auto* d = dice->GetComponent<GameDiceController>()) {
                // A roll is over when the dice animation was active last frame and is not now; the
                // value is read at that moment only. A missing animation counts as not rolling.
                const bool rolling = d->diceAnim && d->diceAnim->activeSelf();
                if (rolling_[s] && !rolling) {
                    explainIdleRoll(stamp);
                    const int value = d->dice_step.GetValue();
                    // Rolls of 6, 6, 4 take the count to 1, 2 and back to 0.
                    sixesInRow_ = value == 6 ? sixesInRow_ + 1 : 0;
                    line(std::string(stamp) + "  " + seatLabel(seat) + " " + verb(seat, "rolls", "roll") + " " + std::to_string(value));
                    idleSeat_ = seat;
                    idleValue_ = value;
                }
                rolling_[s] = rolling;
            }
        // Comes after the dice of the same seat: if a roll ends and its pawn moves within one
        // frame, the roll is printed first and then cleared as not idle.
        for (std::size_t i = 0; i < 4; ++i) {
            auto pawnObject = seats[s]->pawns[i];
            auto* pawn = pawnObject ? pawnObject->GetComponent<LudoPawnController>() : nullptr;
            if (!pawn) continue;
            const int now_ = pawn->GetCurrentPosition();
            const int was = positions_[s][i];
            if (now_ == was) continue;
            // Stored before the branches below, so a change is reported once, whichever way the
            // loop goes on.
            positions_[s][i] = now_;
            const std::string pawnName = "pawn " + std::to_string(i + 1);
            if (now_ < 0 && was >= 0) {
                // Only the seat to move captures, by landing on the square.
                const int captor = table->currentPlayerIndex;
                line(std::string(stamp) + "  " + seatLabel(captor) + " " + verb(captor, "captures", "capture") + " " +
                     pawnOf(seat, static_cast<int>(i)) + " at " + std::to_string(was) + ": back to base");
                continue;
            }
            // Captures have left the loop by now, so what gets here is the seat's own move, which
            // settles its pending roll. A pawn sent back to base must not do that.
            if (seat == idleSeat_) idleSeat_ = -1;
            std::string what;
            if (was < 0)
                what = "brings " + pawnName + " out of base";
            else if (now_ == board::kFinish)
                what = "moves " + pawnName + " " + std::to_string(was) + " -> home";
            else
                what = "moves " + pawnName + " " + std::to_string(was) + " -> " + std::to_string(now_);
            // Drops the letter before the first space: in "brings pawn 2 out of base" the space is
            // at 6, so "bring" is kept and joined to the rest. It works because both verbs differ
            // only by an "s".
            if (youByName(seat)) what = what.substr(0, what.find(' ') - 1) + what.substr(what.find(' '));
            line(std::string(stamp) + "  " + seatLabel(seat) + " " + what);
        }
    }
    // The index is raised while reading, so entry 0 prints as place 1. The loop catches up when
    // several players finish in one frame.
    while (finished_ < table->playersFinished.size()) {
        const int seat = seatOf(table->playersFinished[finished_++].get());
        line(std::string(stamp) + "  " + seatLabel(seat) + " " + verb(seat, "finishes", "finish") + ", place " + std::to_string(finished_));
    }
    // Last in the frame, so that its final moves and finishes are printed above the placings. Once
    // done is set, Update returns at once.
    if (table->FinishWindowActive) {
        explainIdleRoll(stamp);
        done = true;
        line(std::string(stamp) + "result window");
        int place = 1;
        for (const auto& p : table->playersFinished) line("  " + std::to_string(place++) + ". " + p->name);
        // Seats absent from the finish list, compared by address, follow without a place number.
        for (const auto& seat : seats) {
            bool placed = false;
            for (const auto& p : table->playersFinished) placed |= p.get() == seat.get();
            if (!placed) line("  -. " + seat->name + " (not placed)");
        }
    }
}

}  // namespace ludo
