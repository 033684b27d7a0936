#include "app/move_printer.h"

#include <cstdio>

#include "foundations/game_manager.h"
#include "match/game_gui_controller.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {
namespace {

const char* kColourNames[] = {"Blue", "Red", "Green", "Yellow"};

}  // namespace

void MovePrinter::line(const std::string& text) {
    if (out) *out << text << '\n' << std::flush;
}

std::string MovePrinter::seatLabel(int seat) const {
    GameManager& gm = GameManager::Instance(engine());
    const auto& seats = gm.playerObjects;
    if (seat < 0 || seat >= static_cast<int>(seats.size())) return "seat " + std::to_string(seat);
    std::string name = seats[static_cast<std::size_t>(seat)]->name;
    // Colours follow the cycle from the player's own colour, one step per screen position.
    auto* table = gm.gameGUIController.get();
    if (table && seat < static_cast<int>(table->seatPosition.size())) {
        const int own = static_cast<int>(gm.colorSelection);
        const int colour = ((own >= 0 && own < 4 ? own : 3) + table->seatPosition[static_cast<std::size_t>(seat)]) % 4;
        name += " (" + std::string(kColourNames[colour]) + ")";
    }
    if (seat == gm.myPlayerIndex) name += " [you]";
    return name;
}

void MovePrinter::Update() {
    if (done) return;
    GameManager& gm = GameManager::Instance(engine());
    auto* table = gm.gameGUIController.get();
    if (!table || !table->AllPlayersReady) return;
    const auto& seats = gm.playerObjects;
    if (!started_) {
        started_ = true;
        positions_.assign(seats.size(), {-1, -1, -1, -1});
        rolling_.assign(seats.size(), false);
        line("Match: " + std::to_string(seats.size()) + " seats");
    }
    const double now = engine().time();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%7.2fs] ", now);

    if (table->currentPlayerIndex != turn_ && !table->FinishWindowActive) {
        turn_ = table->currentPlayerIndex;
        line(std::string(stamp) + "turn " + std::to_string(++turnCount_) + ": " + seatLabel(turn_));
    }
    for (std::size_t s = 0; s < seats.size() && s < positions_.size(); ++s) {
        if (auto dice = seats[s]->dice)
            if (auto* d = dice->GetComponent<GameDiceController>()) {
                const bool rolling = d->diceAnim && d->diceAnim->activeSelf();
                if (rolling_[s] && !rolling) line(std::string(stamp) + "  " + seatLabel(static_cast<int>(s)) + " rolls " + std::to_string(d->dice_step.GetValue()));
                rolling_[s] = rolling;
            }
        for (std::size_t i = 0; i < 4; ++i) {
            auto pawnObject = seats[s]->pawns[i];
            auto* pawn = pawnObject ? pawnObject->GetComponent<LudoPawnController>() : nullptr;
            if (!pawn) continue;
            const int now_ = pawn->GetCurrentPosition();
            const int was = positions_[s][i];
            if (now_ == was) continue;
            positions_[s][i] = now_;
            std::string what;
            if (now_ < 0)
                what = "pawn " + std::to_string(i + 1) + " captured at " + std::to_string(was) + ", back to base";
            else if (was < 0)
                what = "pawn " + std::to_string(i + 1) + " leaves base";
            else if (now_ == board::kFinish)
                what = "pawn " + std::to_string(i + 1) + " " + std::to_string(was) + " -> home";
            else
                what = "pawn " + std::to_string(i + 1) + " " + std::to_string(was) + " -> " + std::to_string(now_);
            line(std::string(stamp) + "  " + seatLabel(static_cast<int>(s)) + ": " + what);
        }
    }
    while (finished_ < table->playersFinished.size()) {
        const auto& p = table->playersFinished[finished_++];
        line(std::string(stamp) + "  " + p->name + " finishes, place " + std::to_string(finished_));
    }
    if (table->FinishWindowActive) {
        done = true;
        line(std::string(stamp) + "result window");
        int place = 1;
        for (const auto& p : table->playersFinished) line("  " + std::to_string(place++) + ". " + p->name);
        for (const auto& seat : seats) {
            bool placed = false;
            for (const auto& p : table->playersFinished) placed |= p.get() == seat.get();
            if (!placed) line("  -. " + seat->name + " (not placed)");
        }
    }
}

}  // namespace ludo
