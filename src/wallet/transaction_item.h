// One row of the wallet's transaction history: amount, status and the date in the desktop's
// locale.
#pragma once

#include "foundations/api_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class TransactionItem : public Component {
public:
    TransactionResponseData transactionModel;
    Ref<Label> Date;
    Ref<Label> Amount;
    Ref<Label> Remarks;

    // A date that does not parse shows the current date and time.
    void SetTransactionData(const TransactionResponseData& record);
};

}  // namespace ludo
