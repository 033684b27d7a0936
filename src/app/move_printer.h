// `ludo --print-moves`: watches a match each frame and writes one line per turn, roll, pawn move,
// capture and finish, and the final placings when the result window opens. It only reads the
// table and the board, so the match plays exactly as it would on screen.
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
    std::string seatLabel(int seat) const;

    bool started_ = false;
    int turn_ = -1;
    int turnCount_ = 0;
    std::vector<std::array<int, 4>> positions_;
    std::vector<bool> rolling_;
    std::size_t finished_ = 0;
};

}  // namespace ludo
