// The turn interface by which the match table and the dice drive the board controller.
#pragma once

namespace ludo {

class IMiniGame {
public:
    virtual ~IMiniGame() = default;
    virtual void setMyTurn() = 0;        // the local player may roll
    virtual void setOpponentTurn() = 0;  // another seat's turn begins
    virtual void CheckShot() = 0;        // not part of this game: raises a not-implemented error
    virtual void BotTurn(bool first) = 0;  // a bot rolls: true at the start of its turn
};

}  // namespace ludo
