// `ludo --print-moves`: watches a match each frame and writes one line per turn, roll, pawn move,
// capture (with the captor) and finish, says why a roll moved nothing, and prints the final
// placings when the result window opens. The local player reads as "You" with the verb to match
// ("You roll 4", "Kriti rolls 4"). It only reads the table and the board, so the match plays
// exactly as it would on screen.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace ludo {

class MovePrinter : public Component {
public:
    std::ostream* out = nullptr;
    bool done = false;  // the placings have been printed

protected:
    void Update() override;

private:
    void line(const std::string& text);
    // "You (Blue)", "Kriti (Red)"; the local player under another name: "Asha (Blue, you)".
    std::string seatLabel(int seat) const;
    // The verb for the seat: "roll" after "You", "rolls" after anyone else.
    std::string verb(int seat, const std::string& third, const std::string& plain) const;
    std::string pawnOf(int seat, int pawn) const;  // "your pawn 2", "Kriti's pawn 2"
    int seatOf(const void* player) const;
    bool youByName(int seat) const;
    // A roll that moved no pawn before the seat's next roll or the end of its turn: why.
    void explainIdleRoll(const std::string& stamp);

    bool started_ = false;
    int turn_ = -1;
    int turnCount_ = 0;
    std::vector<std::array<int, 4>> positions_;
    std::vector<bool> rolling_;
    std::size_t finished_ = 0;
    int idleSeat_ = -1;     // the seat whose last roll has moved nothing yet
    int idleValue_ = 0;
    int sixesInRow_ = 0;    // of the seat to move, this turn
};

}  // namespace ludo
