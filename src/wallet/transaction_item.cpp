/*
 * Fills one row's labels from a transaction record, keeping a copy and skipping any label that is
 * not set.
 */
#include "wallet/transaction_item.h"

#include "wallet/wallet_text.h"

namespace ludo {

void TransactionItem::SetTransactionData(const TransactionResponseData& record) {
    transactionModel = record;
    if (Amount) Amount->text = record.amount;
    if (Remarks) Remarks->text = record.status;
    if (Date) Date->text = displayDateTime(record.datetime, wallClockNow());
}

}  // namespace ludo
