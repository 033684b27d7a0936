// History rows fill their labels from one record; a game row's result and colours come from crdr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/engine/engine.h"
#include "wallet/game_history_item.h"
#include "wallet/transaction_item.h"
#include "wallet/wallet_text.h"

namespace ludo {
namespace {

// Adds a named child under parent and returns the Label put on it, so a test can wire a row's
// label fields by hand.
Ref<Label> label(Engine& e, ObjectRef parent, const char* name) {
    return &e.CreateObject(name, parent)->AddComponent<Label>();
}

// The comparison is case-sensitive: "Dr" gives Loss, while "dr", "DR", "Cr" and an empty value all
// give Win.
TEST(HistoryRows, GameResultIsLossOnlyForExactlyDr) {
    Engine e;
    ObjectRef row = e.CreateObject("GameHistoryItem");
    auto& item = row->AddComponent<GameHistoryItem>();
    item.Amount = label(e, row, "Amount");
    item.DateTime = label(e, row, "DateTime");
    item.ResultStatus = label(e, row, "ResultStatus");
    item.ResultOutline = e.CreateObject("ResultOutline", row);
    // The row is given the ResultOutline object, not this label, so it has to reach the label
    // through that object's child.
    Ref<Label> outline = label(e, item.ResultOutline, "Copy");

    const Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
    struct Case {
        const char* crdr;
        const char* result;
        Color text, outline;
    } cases[] = {
        {"Dr", "Loss", GameHistoryItem::LossColor, white},
        {"dr", "Win", GameHistoryItem::WinColor, black},
        {"Cr", "Win", GameHistoryItem::WinColor, black},
        {"", "Win", GameHistoryItem::WinColor, black},
        {"DR", "Win", GameHistoryItem::WinColor, black},
    };
    // One row is refilled for every record, so each pass also proves that the previous values are
    // overwritten: after the Loss of the first case, the "dr" record must turn the text to Win and
    // the outline from white to black.
    for (const auto& c : cases) {
        GameHistoryResponseData record;
        record.crdr = c.crdr;
        record.amount = "18";
        item.SetGameHistoryData(record);
        EXPECT_EQ(item.ResultStatus->text, c.result) << c.crdr;
        EXPECT_EQ(item.ResultStatus->color, c.text) << c.crdr;
        EXPECT_EQ(outline->text, c.result) << c.crdr;
        EXPECT_EQ(outline->color, c.outline) << c.crdr;
        EXPECT_EQ(item.Amount->text, "18");
    }
}

TEST(HistoryRows, TransactionRowShowsAmountStatusAndDateOrNow) {
    // The expected date text depends on the process's zone and locale, so both are pinned before
    // anything is formatted; tzset makes the C library take up the new TZ.
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    tzset();
    Engine e;
    ObjectRef row = e.CreateObject("TransactionItem");
    auto& item = row->AddComponent<TransactionItem>();
    item.Amount = label(e, row, "Amount");
    item.Remarks = label(e, row, "Remarks");
    item.Date = label(e, row, "Date");

    TransactionResponseData record;
    record.amount = "100";
    record.status = "Success";
    record.datetime = "2026-12-24 15:04:01";
    record.orderid = "D7";
    item.SetTransactionData(record);
    EXPECT_EQ(item.Amount->text, "100");
    EXPECT_EQ(item.Remarks->text, "Success");
    EXPECT_EQ(item.Date->text, "12/24/26 15:04:01");
    // No label shows the order id; it is checked on the record the row keeps.
    EXPECT_EQ(item.transactionModel.orderid, "D7");

    // Refilling the same row with unreadable text must replace the earlier date with the current
    // time.
    record.datetime = "not a date";
    const std::time_t before = wallClockNow();
    item.SetTransactionData(record);
    const std::time_t after = wallClockNow();
    // The clock may tick over to the next second during the call, so the time read just before it
    // and the one read just after are both accepted.
    EXPECT_TRUE(item.Date->text == localeDateTime(before) || item.Date->text == localeDateTime(after))
        << item.Date->text;
}

}  // namespace
}  // namespace ludo
