/*
 * Requests the history when shown and rebuilds the list from the answer, which arrives through the
 * OnGameHistoryFetched event. onRowsChanged is called after the clearing and again after the
 * filling, so the scene can lay out both states.
 */
#include "wallet/game_history_popup.h"

#include "backend/api_manager.h"
#include "foundations/my_event_manager.h"
#include "wallet/game_history_item.h"

namespace ludo {

void GameHistoryPopup::OnEnable() {
    MyEventManager::Instance(engine()).OnGameHistoryFetched.AddListener(this, &GameHistoryPopup::UpdateGameHistory);
}

void GameHistoryPopup::OnDisable() {
    if (auto* events = LiveEvents(engine()))
        events->OnGameHistoryFetched.RemoveListener(this, &GameHistoryPopup::UpdateGameHistory);
}

void GameHistoryPopup::ShowGameHistory() {
    // Drawn over whatever was opened before it.
    gameObject().SetAsLastSibling();
    // Activation comes before the fetch so that OnEnable has subscribed by the time the answer
    // arrives.
    gameObject().SetActive(true);
    ClearRows(ContentHolder);
    if (onRowsChanged) onRowsChanged();
    APIManager::Instance(engine()).FetchGameHistory();
}

void GameHistoryPopup::UpdateGameHistory(std::vector<GameHistoryResponseData>& rows) {
    ClearRows(ContentHolder);
    if (ContentHolder && GameHistoryItem)
        for (const auto& record : rows) {
            ObjectRef row = GameHistoryItem(engine(), ContentHolder);
            if (!row) continue;
            // The ludo:: prefix is needed because the member GameHistoryItem hides the component
            // class of that name.
            if (auto* item = row->GetComponent<ludo::GameHistoryItem>()) item->SetGameHistoryData(record);
        }
    if (onRowsChanged) onRowsChanged();
}

}  // namespace ludo
