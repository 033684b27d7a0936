// The web backend's storage and rules: accounts, login tokens, the coin ledger, games, payout
// details, withdrawals, deposit orders, the operator's outbox. Written against SqlConnection, so
// the same code and schema run on SQLite and on PostgreSQL.
//
// The ledger: every coin movement is one transfer under a unique key (`bet:<game>:<player>`,
// `prize:<game>`, `deposit:<order>`, `withdraw:<id>`, `signup:<player>`, `referral:<player>`, ...)
// with two or more postings whose amounts (credit positive, debit negative) sum to zero. A key
// that exists already is the same transfer: the operation answers as it did the first time.
// Player accounts (`main:<id>`, `bonus:<id>`) never go below zero (checked before posting and by
// the schema); the system accounts house, gateway and payout may.
//
// Thread safety: every public call may be made from any thread; calls are serialised on one
// connection. Failure behaviour: a storage failure throws ludo::store::StoreError after rolling
// the transaction back, so nothing is half written; a refusal by the rules is an answer (a
// Refusal message), never an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "server/store/sql_connection.h"
#include "server/web/web_config.h"

namespace ludo::server::web {

struct Refusal {
    std::string message;
};

template <class T>
using Outcome = std::variant<T, Refusal>;

struct Balance {
    std::int64_t coins = 0;  // main coins: deposits and prizes; the only withdrawable ones
    std::int64_t bonus = 0;  // sign-up and referral rewards; only for public tables
};

struct UserInfo {
    std::int64_t id = 0;
    std::string name, email, mobile, image, referCode, referredBy, deviceId, deviceType;
    bool firstTime = true;
    std::int64_t points = 0;
    Balance balance;
};

struct LoginGrant {
    UserInfo user;
    std::string token;  // shown once; only its hash is stored
};

struct BetReceipt {
    std::string room, tableType, status;
    std::int64_t amount = 0, fromBonus = 0, fromMain = 0;
    bool repeated = false;  // the same bet was answered before
};

struct PrizeReceipt {
    std::int64_t prize = 0, pot = 0;
    bool repeated = false;
};

struct KycDetails {
    std::string name, bankname, account, ifsc, panno, paytmId, upiId, status, datetime;
};

struct WithdrawalInfo {
    std::int64_t id = 0, userId = 0, amount = 0;
    std::string method, status, datetime;
};

struct DepositOrder {
    std::string orderId;
    std::int64_t userId = 0, amount = 0;
    std::string method, status;
    std::string name, email, contact;  // shown on the payment page only, not stored
};

struct PaymentRow {  // one row of the transaction history
    std::int64_t id = 0, userId = 0, amount = 0;
    std::string orderId, transferKey, status, type, datetime, method;
};

struct GameRow {  // one row of the game history
    std::int64_t id = 0, userId = 0, amount = 0, before = 0, after = 0;
    std::string type, crdr, address, datetime;
};

struct OutboxMessage {
    std::int64_t id = 0;
    std::string recipient, subject, body, datetime;
};

struct ProfileChange {
    std::optional<std::string> name, email, newMobile;
    std::string referCode;
};

struct CheckReport {
    bool balanced = true;
    std::vector<std::string> problems;
    std::int64_t transfers = 0, accounts = 0;
};

class WebStore {
public:
    using Clock = std::function<std::int64_t()>;  // seconds since the epoch
    // Brings the schema up to date and creates the system accounts. Throws StoreError.
    WebStore(std::unique_ptr<store::SqlConnection> db, WebConfig config, Clock now);

    const WebConfig& config() const { return config_; }

    // Accounts and identity ---------------------------------------------------------------
    Outcome<LoginGrant> mobileLogin(const std::string& mobile, const std::string& deviceId,
                                    const std::string& deviceType);
    Outcome<LoginGrant> emailLogin(const std::string& email, const std::string& password,
                                   const std::string& deviceId, const std::string& deviceType);
    Outcome<LoginGrant> registerUser(const std::string& name, const std::string& mobile,
                                     const std::string& email, const std::string& password,
                                     const std::string& deviceId, const std::string& deviceType);
    // True when token is a live login token of that user.
    bool checkToken(std::int64_t userId, const std::string& token);
    // Queues a temporary password for the address in the outbox when an account has it; answers
    // the same either way, so the answer does not tell which addresses exist.
    void forgotPassword(const std::string& email);
    // Ends every login token of the user on success.
    std::optional<Refusal> changePassword(std::int64_t userId, const std::string& oldPassword,
                                          const std::string& newPassword);
    // A changed mobile number gets a one-time code in the outbox; answers the message to show.
    Outcome<std::string> updateProfile(std::int64_t userId, const ProfileChange& change);
    std::optional<Refusal> confirmMobile(std::int64_t userId, const std::string& mobile,
                                         const std::string& code);
    std::optional<UserInfo> user(std::int64_t userId);
    Balance balance(std::int64_t userId);
    // Stores the picture (already checked to be a PNG); answers its version number.
    std::int64_t setPicture(std::int64_t userId, const std::string& png);
    std::optional<std::string> picture(std::int64_t userId);

    // Games -------------------------------------------------------------------------------
    Outcome<BetReceipt> bet(std::int64_t userId, const std::string& tableType, std::int64_t amount,
                            const std::string& room, const std::string& address);
    // claimed: the prize the client says it won, or nothing when it sent none readable.
    Outcome<PrizeReceipt> prize(std::int64_t userId, std::optional<std::int64_t> claimed,
                                const std::string& room, const std::string& address);
    static std::int64_t prizeOf(std::int64_t pot, int feePercent);

    // Payouts and deposits -----------------------------------------------------------------
    void saveKyc(std::int64_t userId, const KycDetails& details);
    std::optional<KycDetails> kyc(std::int64_t userId);
    Outcome<WithdrawalInfo> withdraw(std::int64_t userId, std::int64_t amount,
                                     const std::string& method, const std::string& requestId);
    Outcome<DepositOrder> createDeposit(std::int64_t userId, std::int64_t amount, const std::string& method);
    // Books a confirmed payment once (deposit:<order>) or marks the order declined. Answers the
    // order as it now stands; nothing for an unknown order.
    std::optional<DepositOrder> completeDeposit(const std::string& orderId, bool paid);
    std::vector<PaymentRow> transactions(std::int64_t userId, std::size_t limit = 100);
    std::vector<GameRow> gameHistory(std::int64_t userId, std::size_t limit = 100);

    // Operator -----------------------------------------------------------------------------
    std::vector<OutboxMessage> outbox();
    std::vector<WithdrawalInfo> withdrawals(const std::string& status);  // "" for all
    Outcome<WithdrawalInfo> payWithdrawal(std::int64_t id);
    Outcome<WithdrawalInfo> rejectWithdrawal(std::int64_t id);  // refunds the main coins
    // Recomputes every balance from the postings and checks each transfer, the totals, the
    // player balances and one prize per settled game.
    CheckReport check();
    // Balance of a system account ("house", "gateway", "payout") or a player account name.
    std::int64_t accountBalance(const std::string& name);

private:
    struct Leg {
        std::int64_t account;
        std::int64_t amount;  // credit positive, debit negative
    };
    template <class F>
    auto write(F&& body);
    std::int64_t accountId(const std::string& name);
    std::int64_t postTransfer(const std::string& key, const std::string& kind, std::int64_t userId,
                              std::int64_t gameId, const std::vector<Leg>& legs, const std::string& address);
    bool transferExists(const std::string& key);
    std::int64_t createUserLocked(const std::string& name, const std::string& mobile, const std::string& email,
                                  const std::string& passwordHash, const std::string& deviceId,
                                  const std::string& deviceType);
    std::string issueTokenLocked(std::int64_t userId);
    std::optional<UserInfo> userLocked(std::int64_t userId);
    Balance balanceLocked(std::int64_t userId);
    void queueMessageLocked(const std::string& to, const std::string& subject, const std::string& body);
    Outcome<WithdrawalInfo> decideWithdrawal(std::int64_t id, bool pay);
    std::optional<WithdrawalInfo> withdrawalLocked(std::int64_t id);

    std::mutex mutex_;
    // Live tokens by hash (user, expiry), so the check on every request needs no storage round
    // trip; filled on issue and on a stored hit, emptied for a user whose password changes.
    std::mutex tokenMutex_;
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> tokens_;
    void rememberToken(const std::string& hash, std::int64_t userId, std::int64_t expires);
    std::unique_ptr<store::SqlConnection> db_;
    WebConfig config_;
    Clock now_;
    std::int64_t house_ = 0, gateway_ = 0, payout_ = 0;
};

// Argon2id through libsodium (2 passes, 19 MiB); slow on purpose, so callers hash outside locks.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
std::string formatTime(std::int64_t epochSeconds);  // "YYYY-MM-DD HH:MM:SS" UTC

}  // namespace ludo::server::web
