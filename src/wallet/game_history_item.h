// One row of the game history: amount, Win or Loss in its colours, and the date in the desktop's
// locale.
#pragma once

#include <string>

#include "foundations/api_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class GameHistoryItem : public Component {
public:
    GameHistoryResponseData responseData;
    Ref<Label> Amount;
    Ref<Label> DateTime;
    Ref<Label> ResultStatus;
    // The outline of ResultStatus: copies of its text drawn just around and behind it, each a
    // Label among this object's direct children.
    ObjectRef ResultOutline;

    static constexpr Color LossColor = Color::rgb(0xd64545);
    static constexpr Color WinColor = Color::rgb(0x2ea64e);

    void SetGameHistoryData(const GameHistoryResponseData& record);
    // "Loss" for exactly "Dr" (a debit), else "Win"; sets the row's colours.
    std::string GetResult(const std::string& crdr);
};

}  // namespace ludo
