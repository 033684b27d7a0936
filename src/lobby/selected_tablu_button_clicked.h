// A fixed table button (a player count and an entry fee set in the scene). Its click is its only
// handler: it checks the main coins and then challenges the chosen friend, opens the offline
// table, or starts random matchmaking.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace ludo {

class SelectedTabluButtonClicked : public Component {
public:
    int tableNumber = 2;
    int fee = 0;
    // The friend a challenge goes to, set by a friend picker before the table is chosen.
    std::string challengedFriendID;

    void startGame();

protected:
    void Start() override;
};

}  // namespace ludo
