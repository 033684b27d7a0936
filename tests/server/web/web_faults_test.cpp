// Storage faults in the middle of money operations, SQLite style: fail each storage step of an
// operation in turn. The outcome is the operation done or a StoreError, never half of it; the
// ledger balances after every fault, and a retry books the operation exactly once.
#include <gtest/gtest.h>

#include <memory>

#include "server/web/web_store.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

using server::web::WebStore;

// Passes every call through, except that the call numbered failAt (counting from 1 after arming)
// throws as a failing disk would.
class FaultyConnection final : public store::SqlConnection {
public:
    explicit FaultyConnection(std::unique_ptr<store::SqlConnection> inner) : inner_(std::move(inner)) {}
    void arm(int failAt) {
        calls_ = 0;
        failAt_ = failAt;
    }
    int calls() const { return calls_; }

    Dialect dialect() const override { return inner_->dialect(); }
    void exec(std::string_view sql) override {
        step();
        inner_->exec(sql);
    }
    store::SqlRows query(const std::string& sql, const std::vector<store::SqlValue>& params) override {
        step();
        return inner_->query(sql, params);
    }
    void begin() override {
        step();
        inner_->begin();
    }
    void commit() override {
        step();
        inner_->commit();
    }
    void rollback() noexcept override { inner_->rollback(); }

private:
    void step() {
        if (failAt_ > 0 && ++calls_ == failAt_) throw store::StoreError(10, "injected disk I/O error");
    }
    std::unique_ptr<store::SqlConnection> inner_;
    int calls_ = 0, failAt_ = 0;
};

TEST(WebFaults, EveryFailingStorageStepLeavesTheLedgerWholeAndARetryBooksOnce) {
    TempDir dir;
    auto faulty = std::make_unique<FaultyConnection>(store::openSqlConnection((dir.path() / "web.sqlite").string()));
    FaultyConnection* db = faulty.get();
    std::int64_t now = 1'800'000'000;
    server::web::WebConfig config;
    config.signupBonus = 10;  // less than one entry, so the first round draws on both balances
    WebStore store(std::move(faulty), config, [&] { return now; });
    const auto id = std::get<server::web::LoginGrant>(store.mobileLogin("9990000001", "d", "a")).user.id;
    store.saveKyc(id, {"", "", "", "", "", "", "me@bank", "", ""});

    struct Operation {
        const char* name;
        std::function<bool(int round)> run;  // true when the operation answered done
        std::int64_t mainChange;             // on main coins when done once
    };
    const std::vector<Operation> operations = {
        {"deposit",
         [&](int) {
             auto order = std::get<server::web::DepositOrder>(store.createDeposit(id, 500, "upi"));
             return store.completeDeposit(order.orderId, true)->status == "Success";
         },
         500},
        {"bet", [&](int r) { return std::holds_alternative<server::web::BetReceipt>(
                                 store.bet(id, "111", 50, "room-" + std::to_string(r), "")); }, -40},
        {"prize", [&](int r) { return std::holds_alternative<server::web::PrizeReceipt>(
                                   store.prize(id, 90, "room-" + std::to_string(r), "")); }, 90},
        {"withdraw", [&](int r) { return std::holds_alternative<server::web::WithdrawalInfo>(
                                      store.withdraw(id, 100, "upi", "w-" + std::to_string(r))); }, -100},
    };
    int round = 0;
    for (int failAt = 1;; ++failAt, ++round) {
        const auto before = store.balance(id);
        int faultsHit = 0;
        std::int64_t expected = before.coins;
        for (const auto& op : operations) {
            db->arm(failAt);
            bool done = false;
            try {
                done = op.run(round);
            } catch (const store::StoreError&) {
                ++faultsHit;
            }
            db->arm(0);
            // Retry until done: a fault never leaves a half-booked operation behind.
            for (int retry = 0; !done && retry < 3; ++retry) done = op.run(round);
            ASSERT_TRUE(done) << op.name << " at step " << failAt;
            const auto report = store.check();
            ASSERT_TRUE(report.balanced) << op.name << " at step " << failAt << ": " << report.problems[0];
        }
        const auto after = store.balance(id);
        // The bonus pays part of the first entry only; afterwards every bet is 50 main coins.
        expected += 500 - (before.bonus > 0 ? 40 : 50) + 90 - 100;
        EXPECT_EQ(after.coins, expected) << "round " << round;
        if (faultsHit == 0) break;  // past the last storage step of every operation
        ASSERT_LT(failAt, 200);
    }
    EXPECT_GT(round, 10);
}

}  // namespace
}  // namespace ludo::test
