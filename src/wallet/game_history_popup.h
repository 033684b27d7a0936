// The game history: one row per settled bet or prize, fetched afresh at each showing. The
// component sits on the popup's root object and listens to the history answer while shown.
#pragma once

#include <functional>
#include <vector>

#include "foundations/api_records.h"
#include "platform/engine/engine.h"
#include "wallet/wallet_lists.h"

namespace ludo {

class GameHistoryPopup : public Component {
public:
    ObjectRef ContentHolder;
    RowTemplate GameHistoryItem;  // makes a row carrying a GameHistoryItem component
    // Called after the rows changed (the scene lays the list out and shows its empty text).
    std::function<void()> onRowsChanged;

    void ShowGameHistory();
    void UpdateGameHistory(std::vector<GameHistoryResponseData>& rows);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ludo
