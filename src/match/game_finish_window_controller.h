// The result window: places in finishing order, then the players still unplaced, and the prizes.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "foundations/player_object.h"
#include "platform/engine/engine.h"

namespace ludo {

class GameFinishWindowController : public Component {
public:
    ObjectRef Window;
    // Row r shows place r + 1.
    std::array<ObjectRef, 4> AvatarsMain;
    std::array<ObjectRef, 4> AvatarsImage;  // Image
    std::array<ObjectRef, 4> Names;         // Label
    std::array<ObjectRef, 4> Backgrounds;   // highlight of the local player's row
    std::array<ObjectRef, 4> placeIndicators;
    std::array<ObjectRef, 2> PrizeMainObjects;
    std::array<ObjectRef, 2> prizeText;     // Label
    ObjectRef YouloseText;
    // The local player's room nickname (set by the table before showWindow).
    std::string myId;

    void showWindow(const std::vector<std::shared_ptr<PlayerObject>>& playersFinished,
                    const std::vector<std::shared_ptr<PlayerObject>>& otherPlayers, int firstPlacePrize,
                    int secondPlacePrize, bool leavingEarly);

    // What the rows show now, in row order (hidden rows are skipped): for tests and tools.
    struct Row {
        int row;
        std::string name;
        bool highlighted;
        bool placeShown;
    };
    std::vector<Row> shownRows() const;

private:
    void fillRow(int row, const PlayerObject& player);
};

}  // namespace ludo
