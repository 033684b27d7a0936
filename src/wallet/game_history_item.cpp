/*
 * Turns one history record into label texts and colours, keeping a copy of the record.
 */
#include "wallet/game_history_item.h"

#include "wallet/wallet_text.h"

namespace ludo {

std::string GameHistoryItem::GetResult(const std::string& crdr) {
    const bool loss = crdr == "Dr";
    const std::string result = loss ? "Loss" : "Win";
    if (ResultStatus) ResultStatus->color = loss ? LossColor : WinColor;
    if (ResultOutline)
        for (int i = 0; i < ResultOutline->childCount(); ++i)
            if (ObjectRef copy = ResultOutline->child(i))
                if (auto* label = copy->GetComponent<Label>()) {
                    // The outline copies need the same word as ResultStatus to line up with it, in
                    // white behind a loss and black behind a win.
                    label->text = result;
                    label->color = loss ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
                }
    return result;
}

void GameHistoryItem::SetGameHistoryData(const GameHistoryResponseData& record) {
    responseData = record;
    if (Amount) Amount->text = record.amount;
    // GetResult colours ResultStatus but leaves its text to this method.
    const std::string result = GetResult(record.crdr);
    if (ResultStatus) ResultStatus->text = result;
    if (DateTime) DateTime->text = displayDateTime(record.datetime, wallClockNow());
}

}  // namespace ludo
