// Storage and rules of the web backend: schema, ledger postings, accounts, games, payouts.
#include "server/web/web_store.h"

#include "server/auth/secure_random.h"
#include "server/web/web_codec.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace ludo::server::web {

using store::SqlRows;
using store::SqlValue;
using store::StoreError;

namespace {

// One numbered migration builds the whole schema. Money lives in three tables: accounts keeps a
// running balance, transfers holds one row per money event under a unique tkey, and postings holds
// the signed legs of each transfer. The CHECK on accounts stops player balances from going below
// zero, while the system accounts (house, gateway, payout) may go negative because they are the
// other side of players' coins. {ID} is not SQL; the store layer has to fill it in before the text
// runs.
const std::vector<store::SqlMigration>& migrations() {
    static const std::vector<store::SqlMigration> list = {
        {1, R"(
CREATE TABLE accounts (
  id {ID},
  name TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  balance BIGINT NOT NULL DEFAULT 0,
  CHECK (kind <> 'player' OR balance >= 0)
);
INSERT INTO accounts (name, kind) VALUES ('house', 'system');
INSERT INTO accounts (name, kind) VALUES ('gateway', 'system');
INSERT INTO accounts (name, kind) VALUES ('payout', 'system');
CREATE TABLE transfers (
  id {ID},
  tkey TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  user_id BIGINT,
  game_id BIGINT,
  amount BIGINT NOT NULL,
  before_total BIGINT,
  after_total BIGINT,
  address TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX transfers_user ON transfers (user_id, id);
CREATE TABLE postings (
  id {ID},
  transfer_id BIGINT NOT NULL REFERENCES transfers (id),
  account_id BIGINT NOT NULL REFERENCES accounts (id),
  amount BIGINT NOT NULL CHECK (amount <> 0)
);
CREATE INDEX postings_transfer ON postings (transfer_id);
CREATE INDEX postings_account ON postings (account_id);
CREATE TABLE users (
  id {ID},
  name TEXT NOT NULL,
  email TEXT UNIQUE,
  mobile TEXT UNIQUE,
  password_hash TEXT,
  reset_hash TEXT,
  reset_expires BIGINT,
  device_id TEXT NOT NULL,
  device_type TEXT NOT NULL,
  refer_code TEXT NOT NULL UNIQUE,
  referred_by BIGINT,
  first_time BIGINT NOT NULL DEFAULT 1,
  points BIGINT NOT NULL DEFAULT 0,
  pending_mobile TEXT,
  pending_code_hash TEXT,
  pending_expires BIGINT,
  pending_tries BIGINT NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE tokens (
  hash TEXT PRIMARY KEY,
  user_id BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX tokens_user ON tokens (user_id);
CREATE TABLE pictures (
  user_id BIGINT PRIMARY KEY,
  png_base64 TEXT NOT NULL,
  version BIGINT NOT NULL
);
CREATE TABLE games (
  id {ID},
  room TEXT NOT NULL,
  table_type TEXT NOT NULL,
  entry BIGINT NOT NULL,
  seats BIGINT NOT NULL,
  status TEXT NOT NULL,
  opened_at BIGINT NOT NULL,
  winner BIGINT,
  prize BIGINT
);
CREATE INDEX games_room ON games (room, id);
CREATE TABLE bets (
  game_id BIGINT NOT NULL REFERENCES games (id),
  user_id BIGINT NOT NULL,
  amount BIGINT NOT NULL,
  from_bonus BIGINT NOT NULL,
  from_main BIGINT NOT NULL,
  PRIMARY KEY (game_id, user_id)
);
CREATE TABLE kyc (
  user_id BIGINT PRIMARY KEY,
  name TEXT NOT NULL, bankname TEXT NOT NULL, account TEXT NOT NULL, ifsc TEXT NOT NULL,
  panno TEXT NOT NULL, paytm_id TEXT NOT NULL, upi_id TEXT NOT NULL,
  status TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE withdrawals (
  id {ID},
  user_id BIGINT NOT NULL,
  amount BIGINT NOT NULL,
  method TEXT NOT NULL,
  status TEXT NOT NULL,
  request_id TEXT,
  created_at BIGINT NOT NULL,
  decided_at BIGINT,
  UNIQUE (user_id, request_id)
);
CREATE TABLE deposits (
  orderid TEXT PRIMARY KEY,
  user_id BIGINT NOT NULL,
  amount BIGINT NOT NULL,
  method TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  decided_at BIGINT
);
CREATE INDEX deposits_user ON deposits (user_id);
CREATE TABLE outbox (
  id {ID},
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
)"},
    };
    return list;
}

// The static local makes sodium_init run once even when several threads arrive together, and later
// calls reuse its result. A negative result means failure; 0 and 1 both mean the library is ready.
// The helpers below call this first, so none of them depends on start-up order.
void sodiumOnce() {
    static const int ready = sodium_init();
    if (ready < 0) throw std::runtime_error("libsodium failed to initialise");
}

// Unkeyed BLAKE2b of the text, as lower-case hex. The same input gives the same output, which lets
// a token be found by its digest with a plain equality query. Passwords go through hashPassword
// instead, which is salted and deliberately slow.
std::string digest(const std::string& text) {
    sodiumOnce();
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       nullptr, 0);
    // sodium_bin2hex also writes a terminating NUL, so the buffer needs two characters per byte
    // plus one: 32 bytes need 65. The pop_back then drops the NUL, leaving 64 hex digits.
    std::string hex(sizeof out * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), out, sizeof out);
    hex.pop_back();
    return hex;
}

// Draws each character independently. randombytes_uniform picks an index below the alphabet's size
// without the bias that a plain remainder would give. The alphabet must not be empty.
std::string randomCode(std::size_t length, const char* alphabet) {
    sodiumOnce();
    const std::string letters(alphabet);
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out += letters[randombytes_uniform(static_cast<std::uint32_t>(letters.size()))];
    return out;
}

// The seat count limits how many players may bet in a game and sets the pot at public tables. With
// an entry of 50, type 111 makes a pot of 2 * 50 = 100 and another public type makes 4 * 50 = 200.
// An unknown type also gets 4.
std::int64_t seatsOf(const std::string& tableType) {
    if (tableType == "111") return 2;
    return 4;  // four players and private rooms
}

}  // namespace

// Argon2id with 2 passes over 19 MiB. The returned text carries its own salt and cost settings, so
// verifyPassword needs nothing else, and hashes made with older settings still verify after these
// numbers change. Each call takes noticeable time and memory, so callers run it before taking the
// store's lock.
std::string hashPassword(const std::string& password) {
    sodiumOnce();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), 2, 19u * 1024 * 1024,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

// An empty hash means that no password, or no temporary password, is set, so it matches nothing.
// The cost settings are read from the hash itself.
bool verifyPassword(const std::string& hash, const std::string& password) {
    sodiumOnce();
    if (hash.empty()) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// UTC, with fields running from year to second at fixed width, so comparing two results as text
// also compares them in time. The sort in transactions() depends on that.
std::string formatTime(std::int64_t epochSeconds) {
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

// The migrations must run before the three lookups, because they insert the system accounts. The
// ids are kept so that postings need not look those accounts up again.
WebStore::WebStore(std::unique_ptr<store::SqlConnection> db, WebConfig config, Clock now)
    : db_(std::move(db)), config_(std::move(config)), now_(std::move(now)) {
    store::migrate(*db_, migrations());
    house_ = accountId("house");
    gateway_ = accountId("gateway");
    payout_ = accountId("payout");
}

// Runs body inside one write transaction under the lock. A constraint refusal (two requests
// racing for one key) is retried once: the second run then finds the first one's row.
template <class F>
auto WebStore::write(F&& body) {
    // The lock is held across both attempts, so other users of this store wait until the body has
    // committed or failed. The body must therefore call the Locked helpers and not public methods
    // such as balance(), which take the same lock.
    std::lock_guard lock(mutex_);
    for (int attempt = 0;; ++attempt) {
        try {
            store::SqlTransaction tx(*db_);
            // The body must return a value, which is why bodies with nothing to report return 0.
            // It may run twice, so it has to read its state afresh from the database on each run.
            auto result = body();
            // The commit happens for a returned Refusal too; an exception is what skips it. Bodies
            // therefore either check everything before their first change, or make changes that
            // are meant to outlast the refusal, such as the count of wrong codes in confirmMobile.
            tx.commit();
            return result;
        } catch (const StoreError& e) {
            // Other storage errors, and a second constraint error, go to the caller. Example:
            // another connection inserts the same mobile number between our SELECT and INSERT; the
            // UNIQUE column refuses ours, and the second run finds that row and logs it in.
            if (!e.isConstraint() || attempt > 0) throw;
        }
    }
}

// Takes no lock, so it belongs inside write() or the constructor. A missing account is an
// exception and not a Refusal, because a posting without its account must not be committed.
std::int64_t WebStore::accountId(const std::string& name) {
    SqlRows rows = db_->query("SELECT id FROM accounts WHERE name = ?", {name});
    if (rows.empty()) throw StoreError(1, "no ledger account " + name);
    return rows[0].integer(0);
}

bool WebStore::transferExists(const std::string& key) {
    return !db_->query("SELECT id FROM transfers WHERE tkey = ?", {key}).empty();
}

// Moves coins between accounts; it must run inside a write() transaction, since its exceptions
// rely on the rollback to undo the balance updates already made. A positive leg credits an
// account, a negative one debits it, and the legs must sum to 0. The key names the event, and its
// UNIQUE column prevents the same event from being posted twice. userId is the player whose
// history shows the transfer; 0 for userId or gameId is stored as NULL.
std::int64_t WebStore::postTransfer(const std::string& key, const std::string& kind, std::int64_t userId,
                                    std::int64_t gameId, const std::vector<Leg>& legs,
                                    const std::string& address) {
    std::int64_t sum = 0, credited = 0;
    // A bet of 100 paid with 30 bonus and 70 main coins has the legs -30, -70 and +100. They sum
    // to 0, and credited, the size recorded for the transfer, is 100.
    for (const Leg& leg : legs) {
        if (leg.amount == 0) throw std::logic_error("ledger leg of 0 coins in " + key);
        sum += leg.amount;
        if (leg.amount > 0) credited += leg.amount;
    }
    // Tested before the first UPDATE, so a badly built transfer fails without touching a balance.
    if (sum != 0 || legs.size() < 2) throw std::logic_error("unbalanced transfer " + key);
    std::optional<std::int64_t> before, after;
    // The player's total must be read before the legs are applied and again afterwards. It counts
    // main and bonus coins together. When a withdrawal is paid out, both figures are equal,
    // because the coins left the player's account at the time of the request.
    if (userId) {
        const Balance b = balanceLocked(userId);
        before = b.coins + b.bonus;
    }
    // The addition is done in SQL and RETURNING gives the new balance, so no separately read value
    // can be stale. No row back means that the account id does not exist.
    for (const Leg& leg : legs) {
        SqlRows rows = db_->query("UPDATE accounts SET balance = balance + ? WHERE id = ? RETURNING balance, kind",
                                  {leg.amount, leg.account});
        if (rows.empty()) throw StoreError(1, "no ledger account for " + key);
        // The CHECK in the schema refuses this as well; testing here names the transfer in the
        // error. Callers compare the balance first and answer with a Refusal, so reaching this
        // line points to a programming error.
        if (rows[0].text(1) == "player" && rows[0].integer(0) < 0)
            throw std::logic_error("player account below zero in " + key);
    }
    if (userId) {
        const Balance b = balanceLocked(userId);
        after = b.coins + b.bonus;
    }
    auto opt = [](std::optional<std::int64_t> v) -> SqlValue {
        return v ? SqlValue(*v) : SqlValue(nullptr);
    };
    SqlRows rows = db_->query(
        "INSERT INTO transfers (tkey, kind, user_id, game_id, amount, before_total, after_total, address, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
        {key, kind, userId ? SqlValue(userId) : SqlValue(nullptr), gameId ? SqlValue(gameId) : SqlValue(nullptr),
         credited, opt(before), opt(after), address, now_()});
    const std::int64_t id = rows.at(0).integer(0);
    // The postings are written after the transfer because they refer to its id. They repeat the
    // amounts just added to accounts.balance, and check() later compares the two records.
    for (const Leg& leg : legs)
        db_->query("INSERT INTO postings (transfer_id, account_id, amount) VALUES (?, ?, ?)",
                   {id, leg.account, leg.amount});
    // Debits equal credits for what this transaction is about to commit.
    SqlRows check = db_->query("SELECT COALESCE(SUM(amount), 0), COUNT(*) FROM postings WHERE transfer_id = ?", {id});
    if (check.at(0).integer(0) != 0 || check.at(0).integer(1) != static_cast<std::int64_t>(legs.size()))
        throw std::logic_error("postings of " + key + " do not balance");
    return id;
}

// Reads both of the player's accounts in one query; the caller must hold the lock. The rows come
// back in no fixed order, so the name prefix decides which field each one fills.
Balance WebStore::balanceLocked(std::int64_t userId) {
    Balance b;
    SqlRows rows = db_->query("SELECT name, balance FROM accounts WHERE name IN (?, ?)",
                              {"main:" + std::to_string(userId), "bonus:" + std::to_string(userId)});
    for (const auto& row : rows) {
        if (row.text(0).rfind("main:", 0) == 0)
            b.coins = row.integer(1);
        else
            b.bonus = row.integer(1);
    }
    return b;
}

Balance WebStore::balance(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    return balanceLocked(userId);
}

// Looks an account up by its full ledger name, such as house or main:7. An unknown name reads as
// 0, which cannot be told apart from an account that holds nothing.
std::int64_t WebStore::accountBalance(const std::string& name) {
    std::lock_guard lock(mutex_);
    SqlRows rows = db_->query("SELECT balance FROM accounts WHERE name = ?", {name});
    return rows.empty() ? 0 : rows[0].integer(0);
}

// The message is a row written in the caller's transaction, so it exists exactly when the change
// it reports was committed. Nothing is sent from here.
void WebStore::queueMessageLocked(const std::string& to, const std::string& subject, const std::string& body) {
    db_->query("INSERT INTO outbox (recipient, subject, body, created_at) VALUES (?, ?, ?, ?)",
               {to, subject, body, now_()});
}

// ---- accounts ---------------------------------------------------------------------------

std::int64_t WebStore::createUserLocked(const std::string& name, const std::string& mobile,
                                        const std::string& email, const std::string& passwordHash,
                                        const std::string& deviceId, const std::string& deviceType) {
    // An absent e-mail, mobile or password is stored as NULL. The UNIQUE columns accept many NULLs
    // but just one empty string, so storing empty text would refuse the second user without an
    // e-mail address.
    auto orNull = [](const std::string& s) { return s.empty() ? SqlValue(nullptr) : SqlValue(s); };
    std::string code;
    // Looks for an unused code, up to 20 draws. If the last draw is taken too, the UNIQUE column
    // refuses the INSERT and write() runs the whole body again.
    for (int i = 0; i < 20; ++i) {
        code = randomCode(8, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
        if (db_->query("SELECT id FROM users WHERE refer_code = ?", {code}).empty()) break;
    }
    SqlRows rows = db_->query(
        "INSERT INTO users (name, email, mobile, password_hash, device_id, device_type, refer_code, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
        {name, orNull(email), orNull(mobile), orNull(passwordHash), deviceId, deviceType, code, now_()});
    const std::int64_t id = rows.at(0).integer(0);
    const std::string suffix = std::to_string(id);
    // The account names are built from the user id, and the rest of the store finds a player's
    // money by these names. Both rows must exist before the sign-up bonus is posted.
    db_->query("INSERT INTO accounts (name, kind) VALUES (?, 'player')", {"main:" + suffix});
    db_->query("INSERT INTO accounts (name, kind) VALUES (?, 'player')", {"bonus:" + suffix});
    // The bonus comes out of the house account so that the ledger still sums to 0. A bonus of 0 is
    // skipped because postTransfer throws on a leg of 0 coins.
    if (config_.signupBonus > 0)
        postTransfer("signup:" + suffix, "signup", id, 0,
                     {{house_, -config_.signupBonus}, {accountId("bonus:" + suffix), config_.signupBonus}}, "");
    return id;
}

// Storage and the cache hold the token's digest; the plain token exists just in the returned
// value. A user may hold several live tokens, so signing in on one device leaves the others signed
// in.
std::string WebStore::issueTokenLocked(std::int64_t userId) {
    const std::string token = randomHex(32);
    const std::int64_t now = now_();
    // Clears out this user's expired tokens at each sign-in, which keeps the table from growing
    // with every login. Live ones stay.
    db_->query("DELETE FROM tokens WHERE user_id = ? AND expires_at <= ?", {userId, now});
    db_->query("INSERT INTO tokens (hash, user_id, expires_at) VALUES (?, ?, ?)",
               {digest(token), userId, now + config_.tokenLifetimeSeconds});
    // Remembered before the commit: if the transaction rolls back, the token is never handed out,
    // so nobody can present it.
    rememberToken(digest(token), userId, now + config_.tokenLifetimeSeconds);
    return token;
}

// Takes tokenMutex_ itself. Its callers already hold mutex_, so the order of the two locks is
// mutex_ first, then tokenMutex_; taking them the other way round elsewhere could deadlock.
void WebStore::rememberToken(const std::string& hash, std::int64_t userId, std::int64_t expires) {
    std::lock_guard lock(tokenMutex_);
    if (tokens_.size() > 100000) tokens_.clear();  // a bound; evicted tokens are found in storage
    tokens_[hash] = {userId, expires};
}

std::optional<UserInfo> WebStore::userLocked(std::int64_t userId) {
    // The second join on users fetches the referrer's code in place of the id. Both joins are LEFT
    // joins, so a user without a referrer or a picture still gives a row.
    SqlRows rows = db_->query(
        "SELECT u.id, u.name, u.email, u.mobile, u.refer_code, r.refer_code, u.device_id, u.device_type, "
        "u.first_time, u.points, p.version FROM users u LEFT JOIN users r ON r.id = u.referred_by "
        "LEFT JOIN pictures p ON p.user_id = u.id WHERE u.id = ?",
        {userId});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    UserInfo u;
    u.id = r.integer(0);
    u.name = r.text(1);
    u.email = r.text(2);
    u.mobile = r.text(3);
    u.referCode = r.text(4);
    u.referredBy = r.text(5);
    u.deviceId = r.text(6);
    u.deviceType = r.text(7);
    u.firstTime = r.integer(8) != 0;
    u.points = r.integer(9);
    // The version in the address grows with each upload, so a client that cached the old picture
    // asks for the new one. Without a picture the field is left as it was.
    if (!r.isNull(10)) u.image = "profilepic.php?user=" + std::to_string(u.id) + "&v=" + r.text(10);
    u.balance = balanceLocked(userId);
    return u;
}

std::optional<UserInfo> WebStore::user(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    return userLocked(userId);
}

Outcome<LoginGrant> WebStore::mobileLogin(const std::string& mobile, const std::string& deviceId,
                                          const std::string& deviceType) {
    // A number seen for the first time creates the account, so there is no separate registration
    // step on this path. Lookup and creation share one transaction, and with it the sign-up bonus.
    return write([&]() -> Outcome<LoginGrant> {
        SqlRows rows = db_->query("SELECT id, device_id FROM users WHERE mobile = ?", {mobile});
        std::int64_t id = 0;
        if (rows.empty()) {
            id = createUserLocked("oruuser", mobile, "", "", deviceId, deviceType);
        } else {
            id = rows[0].integer(0);
            if (!config_.openMobileLogin && rows[0].text(1) != deviceId)
                return Refusal{"This mobile number is registered on another device. Sign in there, or "
                               "with your e-mail address and password."};
        }
        return LoginGrant{*userLocked(id), issueTokenLocked(id)};
    });
}

// Accepts the current password or an unexpired temporary one from forgotPassword. The credentials
// are copied out under the lock, checked without it, and the token is issued in a second locked
// step. The device arguments do not affect the result.
Outcome<LoginGrant> WebStore::emailLogin(const std::string& email, const std::string& password,
                                         const std::string& deviceId, const std::string& deviceType) {
    // Stays 0 when no user has this address, and then no hash is checked. An unknown address and a
    // wrong password get the same message.
    std::int64_t id = 0;
    std::string hash, resetHash;
    std::int64_t resetExpires = 0;
    {
        std::lock_guard lock(mutex_);
        SqlRows rows = db_->query("SELECT id, password_hash, reset_hash, reset_expires FROM users WHERE email = ?",
                                  {email});
        if (!rows.empty()) {
            id = rows[0].integer(0);
            hash = rows[0].text(1);
            resetHash = rows[0].text(2);
            resetExpires = rows[0].integer(3);
        }
    }
    // The slow hash check runs outside the lock.
    const bool ok = id && (verifyPassword(hash, password) ||
                           (resetExpires > now_() && verifyPassword(resetHash, password)));
    if (!ok) return Refusal{"Wrong e-mail address or password"};
    (void)deviceId;
    (void)deviceType;
    // Reading the user back cannot come up empty: the id came from a row, and no statement in this
    // store deletes users.
    return write([&]() -> Outcome<LoginGrant> { return LoginGrant{*userLocked(id), issueTokenLocked(id)}; });
}

Outcome<LoginGrant> WebStore::registerUser(const std::string& name, const std::string& mobile,
                                           const std::string& email, const std::string& password,
                                           const std::string& deviceId, const std::string& deviceType) {
    // Hashed before write() so that the slow work does not hold the lock. The cost is paid even
    // when the address turns out to be taken.
    const std::string hash = hashPassword(password);
    return write([&]() -> Outcome<LoginGrant> {
        // These lookups exist to give a readable message; the UNIQUE columns are what guarantee
        // the rule. If another connection registers the address in between, the INSERT fails and
        // the retry ends in this refusal.
        if (!db_->query("SELECT id FROM users WHERE email = ?", {email}).empty())
            return Refusal{"This e-mail address is already registered"};
        if (!mobile.empty() && !db_->query("SELECT id FROM users WHERE mobile = ?", {mobile}).empty())
            return Refusal{"This mobile number is already registered"};
        const std::int64_t id = createUserLocked(name, mobile, email, hash, deviceId, deviceType);
        return LoginGrant{*userLocked(id), issueTokenLocked(id)};
    });
}

// Looks in the memory cache first and in storage second. A token counts when its digest is known,
// it belongs to the given user and it expires later than now.
bool WebStore::checkToken(std::int64_t userId, const std::string& token) {
    // The length limit keeps oversized input from being hashed.
    if (token.empty() || token.size() > 128) return false;
    const std::string hash = digest(token);
    {
        // A cache hit is final, whether it accepts or refuses. The inner block releases
        // tokenMutex_ before mutex_ is taken below; holding it longer would reverse the lock order
        // used by rememberToken's callers.
        std::lock_guard lock(tokenMutex_);
        if (auto it = tokens_.find(hash); it != tokens_.end())
            return it->second.first == userId && it->second.second > now_();
    }
    std::lock_guard lock(mutex_);
    SqlRows rows = db_->query("SELECT user_id, expires_at FROM tokens WHERE hash = ?", {hash});
    // Unknown tokens are not cached, so made-up ones cannot fill the map. A token found in storage
    // is cached with its real owner and expiry before the comparison, so the entry is right
    // whoever presented it.
    if (rows.empty()) return false;
    rememberToken(hash, rows[0].integer(0), rows[0].integer(1));
    return rows[0].integer(0) == userId && rows[0].integer(1) > now_();
}

// Reports nothing back, so the caller cannot tell whether the address is registered. The temporary
// password is hashed before the lookup and outside the lock, for an unknown address too.
void WebStore::forgotPassword(const std::string& email) {
    const std::string temporary = randomCode(12, "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    const std::string hash = hashPassword(temporary);
    write([&]() {
        SqlRows rows = db_->query("SELECT id FROM users WHERE email = ?", {email});
        if (rows.empty()) return 0;
        // A second password, valid for an hour, beside the current one: a stranger asking for a
        // reset cannot lock the owner out.
        db_->query("UPDATE users SET reset_hash = ?, reset_expires = ? WHERE id = ?",
                   {hash, now_() + 3600, rows[0].integer(0)});
        queueMessageLocked(email, "ORU Ludo password",
                           "Your temporary password, valid for one hour: " + temporary +
                               "\nSign in with it and change your password.");
        return 0;
    });
}

// The old password may also be the unexpired temporary one; that is how a user who forgot the
// password sets a new one. Both slow hash operations run between the two locked sections.
std::optional<Refusal> WebStore::changePassword(std::int64_t userId, const std::string& oldPassword,
                                                const std::string& newPassword) {
    std::string hash, resetHash;
    std::int64_t resetExpires = 0;
    {
        std::lock_guard lock(mutex_);
        SqlRows rows = db_->query("SELECT password_hash, reset_hash, reset_expires FROM users WHERE id = ?", {userId});
        if (rows.empty()) return Refusal{"Unknown user"};
        hash = rows[0].text(0);
        resetHash = rows[0].text(1);
        resetExpires = rows[0].integer(2);
    }
    if (!verifyPassword(hash, oldPassword) && !(resetExpires > now_() && verifyPassword(resetHash, oldPassword)))
        return Refusal{"The current password is wrong"};
    const std::string fresh = hashPassword(newPassword);
    return write([&]() -> std::optional<Refusal> {
        // Clearing the reset fields ends the temporary password at once, without waiting for its
        // hour to pass.
        db_->query("UPDATE users SET password_hash = ?, reset_hash = NULL, reset_expires = NULL WHERE id = ?",
                   {fresh, userId});
        // Ends all of this user's sessions, including the one that made the request, so the player
        // must sign in again.
        db_->query("DELETE FROM tokens WHERE user_id = ?", {userId});
        // The cache must be cleared as well, because checkToken trusts a hit without asking
        // storage. mutex_ is still held here, so a check that now misses the cache waits for the
        // commit and finds the rows gone; it cannot put an old token back.
        std::lock_guard tokenLock(tokenMutex_);
        std::erase_if(tokens_, [&](const auto& entry) { return entry.second.first == userId; });
        return std::nullopt;
    });
}

// Applies a partial change: absent fields stay as they are. The refusals all come before the first
// UPDATE, because write() commits after a refusal and would otherwise keep half of the change. The
// returned text is the message for the player and differs when a mobile code was queued.
Outcome<std::string> WebStore::updateProfile(std::int64_t userId, const ProfileChange& change) {
    return write([&]() -> Outcome<std::string> {
        auto me = userLocked(userId);
        if (!me) return Refusal{"Unknown user"};
        if (change.email && *change.email != me->email &&
            !db_->query("SELECT id FROM users WHERE email = ? AND id <> ?", {*change.email, userId}).empty())
            return Refusal{"This e-mail address belongs to another account"};
        std::int64_t referrer = 0;
        // A code can be applied once. Sending the code that is already applied passes through
        // without effect, so a client may resend the whole form. referrer stays 0 unless a new,
        // valid code was given, and that decides the reward below.
        if (!change.referCode.empty() && change.referCode != me->referredBy) {
            if (!me->referredBy.empty()) return Refusal{"A referral code was already applied to this account"};
            if (change.referCode == me->referCode) return Refusal{"You cannot use your own referral code"};
            SqlRows rows = db_->query("SELECT id FROM users WHERE refer_code = ?", {change.referCode});
            if (rows.empty()) return Refusal{"Invalid referral code"};
            referrer = rows[0].integer(0);
        }
        if (change.newMobile && *change.newMobile != me->mobile &&
            !db_->query("SELECT id FROM users WHERE mobile = ?", {*change.newMobile}).empty())
            return Refusal{"This mobile number belongs to another account"};

        if (change.name) db_->query("UPDATE users SET name = ? WHERE id = ?", {*change.name, userId});
        if (change.email) db_->query("UPDATE users SET email = ? WHERE id = ?", {*change.email, userId});
        // Set on each successful update, whichever fields were sent.
        db_->query("UPDATE users SET first_time = 0 WHERE id = ?", {userId});
        // The reward goes to the referrer's bonus coins, but its key carries the id of the new
        // user. A referrer can thus earn it once for each person brought in, and the same person
        // cannot trigger it twice.
        if (referrer) {
            db_->query("UPDATE users SET referred_by = ? WHERE id = ?", {referrer, userId});
            if (config_.referralReward > 0)
                postTransfer("referral:" + std::to_string(userId), "referral", referrer, 0,
                             {{house_, -config_.referralReward},
                              {accountId("bonus:" + std::to_string(referrer)), config_.referralReward}},
                             "");
        }
        // The number on the account is not changed here; it waits in pending_mobile until
        // confirmMobile gets the code. A newer request overwrites the pending number and code,
        // starts a fresh ten minutes and sets the count of wrong tries back to 0.
        if (change.newMobile && *change.newMobile != me->mobile) {
            const std::string code = randomCode(6, "0123456789");
            db_->query("UPDATE users SET pending_mobile = ?, pending_code_hash = ?, pending_expires = ?, "
                       "pending_tries = 0 WHERE id = ?",
                       {*change.newMobile, digest(code), now_() + 600, userId});
            queueMessageLocked(*change.newMobile, "ORU Ludo mobile number code",
                               "Your code to confirm this number: " + code);
            return std::string("A one-time code has been sent to " + *change.newMobile);
        }
        return std::string("Profile Info Updated Succesfully");
    });
}

// Second half of a number change begun in updateProfile. The number must be passed again with the
// code, so a code cannot confirm a different number from the one it was sent to.
std::optional<Refusal> WebStore::confirmMobile(std::int64_t userId, const std::string& mobile,
                                               const std::string& code) {
    return write([&]() -> std::optional<Refusal> {
        SqlRows rows = db_->query(
            "SELECT pending_mobile, pending_code_hash, pending_expires, pending_tries FROM users WHERE id = ?", {userId});
        if (rows.empty() || rows[0].isNull(0) || rows[0].text(0) != mobile)
            return Refusal{"No code was sent for this mobile number"};
        // Tested before the code is compared. After five wrong codes the counter is 5, so the
        // sixth call is refused even with the right code, and the pending number is dropped; the
        // player has to ask again.
        if (rows[0].integer(2) <= now_() || rows[0].integer(3) >= 5) {
            db_->query("UPDATE users SET pending_mobile = NULL, pending_code_hash = NULL WHERE id = ?", {userId});
            return Refusal{"The code has expired; ask for a new one"};
        }
        // The raised counter survives the refusal because write() commits when the body returns.
        // Throwing here would roll it back, and the limit of five would not work.
        if (digest(code) != rows[0].text(1)) {
            db_->query("UPDATE users SET pending_tries = pending_tries + 1 WHERE id = ?", {userId});
            return Refusal{"Incorrect code"};
        }
        // updateProfile made the same check when the code was sent, but another account may have
        // taken the number since then.
        if (!db_->query("SELECT id FROM users WHERE mobile = ? AND id <> ?", {mobile, userId}).empty())
            return Refusal{"This mobile number belongs to another account"};
        db_->query("UPDATE users SET mobile = ?, pending_mobile = NULL, pending_code_hash = NULL WHERE id = ?",
                   {mobile, userId});
        return std::nullopt;
    });
}

std::int64_t WebStore::setPicture(std::int64_t userId, const std::string& png) {
    // Encoded before the lock is taken, as pictures can be large. The column is text, hence
    // Base64.
    const std::string text = encodeBase64(png);
    return write([&]() {
        SqlRows rows = db_->query("SELECT version FROM pictures WHERE user_id = ?", {userId});
        // Counts up from 1 with each upload. userLocked puts this number into the picture's
        // address, so it must not be reused for a different image.
        const std::int64_t version = rows.empty() ? 1 : rows[0].integer(0) + 1;
        if (rows.empty())
            db_->query("INSERT INTO pictures (user_id, png_base64, version) VALUES (?, ?, ?)", {userId, text, version});
        else
            db_->query("UPDATE pictures SET png_base64 = ?, version = ? WHERE user_id = ?", {text, version, userId});
        return version;
    });
}

std::optional<std::string> WebStore::picture(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    SqlRows rows = db_->query("SELECT png_base64 FROM pictures WHERE user_id = ?", {userId});
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);  // Base64; the service decodes it
}

// ---- games ------------------------------------------------------------------------------

std::int64_t WebStore::prizeOf(std::int64_t pot, int feePercent) {
    // Whole-coin arithmetic: the share is worked out in hundredths and then rounded. It expects a
    // pot of 0 or more and a fee between 0 and 100.
    const std::int64_t scaled = pot * (100 - feePercent);
    std::int64_t q = scaled / 100;
    const std::int64_t r = scaled % 100;
    // With a fee of 5, a pot of 10 gives 950: q is 9 and r is 50, and since 9 is odd the prize is
    // 10. A pot of 30 gives 2850: q is 28 and r is 50, and since 28 is even the prize stays 28.
    if (r > 50 || (r == 50 && q % 2 == 1)) ++q;  // halves to the even neighbour
    return q;
}

// Takes a seat in the room's open game, opening one if there is none, and moves the stake to the
// house. Stake, game row and bet row are committed together. The amount must be positive, since
// postTransfer throws on a leg of 0. Repeating a bet in the same open game charges nothing.
Outcome<BetReceipt> WebStore::bet(std::int64_t userId, const std::string& tableType, std::int64_t amount,
                                  const std::string& room, const std::string& address) {
    return write([&]() -> Outcome<BetReceipt> {
        const std::int64_t now = now_();
        // A room name can be used for many games over time. Settled and expired ones are passed
        // over, so the next bet under that name starts a new game.
        SqlRows games = db_->query(
            "SELECT id, table_type, entry, seats, opened_at FROM games WHERE room = ? AND status = 'open' "
            "ORDER BY id DESC LIMIT 1",
            {room});
        std::int64_t gameId = 0;
        if (!games.empty()) {
            gameId = games[0].integer(0);
            // Expiry is found lazily, when somebody next bets in the room. Setting gameId to 0
            // sends the rest of the method down the path that opens a new game. The mark is kept
            // even if this bet is then refused.
            if (games[0].integer(4) + config_.gameLifetimeSeconds <= now) {
                db_->query("UPDATE games SET status = 'expired' WHERE id = ?", {gameId});
                gameId = 0;
            }
        }
        if (gameId) {
            SqlRows mine = db_->query("SELECT amount, from_bonus, from_main FROM bets WHERE game_id = ? AND user_id = ?",
                                      {gameId, userId});
            // Comes before the table and seat checks, so a player whose answer got lost can ask
            // again, even when the game is now full. The receipt shows what was taken the first
            // time, and its last field marks the repeat.
            if (!mine.empty())
                return BetReceipt{room, games[0].text(1), "open", mine[0].integer(0), mine[0].integer(1),
                                  mine[0].integer(2), true};
            if (games[0].text(1) != tableType || games[0].integer(2) != amount)
                return Refusal{"This game is played at another table or entry amount"};
            // Reached just by players without a bet in this game, so the count is of other
            // players. In a two-seat game the third player is refused.
            SqlRows count = db_->query("SELECT COUNT(*) FROM bets WHERE game_id = ?", {gameId});
            if (count[0].integer(0) >= games[0].integer(3)) return Refusal{"This game is full"};
        }
        const Balance b = balanceLocked(userId);
        std::int64_t fromBonus = 0, fromMain = amount;
        // Private rooms take main coins alone. Elsewhere the bonus is used up first: with 30 bonus
        // coins, a stake of 100 takes 30 from the bonus and 70 from the main account, so the
        // player needs at least 70 main coins.
        if (tableType == "333") {
            if (b.coins < amount) return Refusal{"For playing in private mode you must have main coins!"};
        } else {
            fromBonus = std::min(b.bonus, amount);
            fromMain = amount - fromBonus;
            if (b.coins < fromMain) return Refusal{"You do not have enough balance"};
        }
        // The game is created after the balance check because a refusal is still committed;
        // creating it earlier would leave an open game without players.
        if (!gameId) {
            SqlRows created = db_->query(
                "INSERT INTO games (room, table_type, entry, seats, status, opened_at) VALUES (?, ?, ?, ?, 'open', ?) "
                "RETURNING id",
                {room, tableType, amount, seatsOf(tableType), now});
            gameId = created.at(0).integer(0);
        }
        const std::string suffix = std::to_string(userId);
        std::vector<Leg> legs;
        // Parts of 0 are left out, since postTransfer rejects them. A stake covered by the bonus
        // alone has two legs, a mixed one has three.
        if (fromBonus) legs.push_back({accountId("bonus:" + suffix), -fromBonus});
        if (fromMain) legs.push_back({accountId("main:" + suffix), -fromMain});
        legs.push_back({house_, amount});
        postTransfer("bet:" + std::to_string(gameId) + ":" + suffix, "bet", userId, gameId, legs, address);
        db_->query("INSERT INTO bets (game_id, user_id, amount, from_bonus, from_main) VALUES (?, ?, ?, ?, ?)",
                   {gameId, userId, amount, fromBonus, fromMain});
        return BetReceipt{room, tableType, "open", amount, fromBonus, fromMain, false};
    });
}

// Settles the room's newest game for a player who bet in it. The payment is computed from the pot
// here; the claimed amount can cause a refusal but does not change what is paid.
Outcome<PrizeReceipt> WebStore::prize(std::int64_t userId, std::optional<std::int64_t> claimed,
                                      const std::string& room, const std::string& address) {
    return write([&]() -> Outcome<PrizeReceipt> {
        // No filter on status, unlike in bet(): a settled game must be found so that a repeated
        // claim can be answered.
        SqlRows games = db_->query(
            "SELECT id, table_type, entry, seats, status, opened_at, winner, prize FROM games WHERE room = ? "
            "ORDER BY id DESC LIMIT 1",
            {room});
        if (games.empty()) return Refusal{"No game is open under this name"};
        const auto& g = games[0];
        const std::int64_t gameId = g.integer(0);
        const std::string status = g.text(4);
        if (status == "settled") {
            // The winner asking again gets the stored prize, with the pot worked out by the same
            // rule as at settlement and the last field marking the repeat. No coins move.
            if (g.integer(6) == userId) {
                SqlRows pot = db_->query("SELECT COALESCE(SUM(amount), 0) FROM bets WHERE game_id = ?", {gameId});
                return PrizeReceipt{g.integer(7), g.text(1) == "333" ? pot[0].integer(0) : g.integer(2) * g.integer(3),
                                    true};
            }
            return Refusal{"This game has already been settled"};
        }
        // The time is checked along with the status because a game past its lifetime stays marked
        // open until someone bets in the room again.
        if (status != "open" || g.integer(5) + config_.gameLifetimeSeconds <= now_())
            return Refusal{"This game has expired"};
        if (db_->query("SELECT amount FROM bets WHERE game_id = ? AND user_id = ?", {gameId, userId}).empty())
            return Refusal{"You did not play in this game"};
        // Public tables: the house stands in for every seat a bot took. Private rooms: the bets.
        std::int64_t pot = g.integer(2) * g.integer(3);
        if (g.text(1) == "333")
            pot = db_->query("SELECT COALESCE(SUM(amount), 0) FROM bets WHERE game_id = ?", {gameId})[0].integer(0);
        // At a public two-seat table with an entry of 50 and a fee of 5, the pot is 100 and the
        // prize 95. The house keeps the difference simply because it collected the stakes and pays
        // out less.
        const std::int64_t prize = prizeOf(pot, config_.feePercent);
        // Compared with the whole pot and not with the prize, so a client that reports the pot
        // before the fee is accepted.
        if (claimed && *claimed > pot) return Refusal{"The winning amount is more than the pot"};
        // A tiny pot can round to a prize of 0: a pot of 1 with a fee of 50 gives q 0 and r 50,
        // which stays at 0. postTransfer would throw on that, so the game is settled without a
        // transfer. The key holds just the game id, which allows one prize for each game.
        if (prize > 0)
            postTransfer("prize:" + std::to_string(gameId), "prize", userId, gameId,
                         {{house_, -prize}, {accountId("main:" + std::to_string(userId)), prize}}, address);
        db_->query("UPDATE games SET status = 'settled', winner = ?, prize = ? WHERE id = ?", {userId, prize, gameId});
        return PrizeReceipt{prize, pot, false};
    });
}

// ---- payouts and deposits ---------------------------------------------------------------

void WebStore::saveKyc(std::int64_t userId, const KycDetails& d) {
    write([&]() {
        // Delete and insert stand in for an update, so one row per user remains. Both are in one
        // transaction, so a reader does not see the user without details in between.
        db_->query("DELETE FROM kyc WHERE user_id = ?", {userId});
        db_->query("INSERT INTO kyc (user_id, name, bankname, account, ifsc, panno, paytm_id, upi_id, status, updated_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Verified', ?)",
                   {userId, d.name, d.bankname, d.account, d.ifsc, d.panno, d.paytmId, d.upiId, now_()});
        return 0;
    });
}

std::optional<KycDetails> WebStore::kyc(std::int64_t userId) {
    std::lock_guard lock(mutex_);
    SqlRows rows = db_->query(
        "SELECT name, bankname, account, ifsc, panno, paytm_id, upi_id, status, updated_at FROM kyc WHERE user_id = ?",
        {userId});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    return KycDetails{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6), r.text(7),
                      formatTime(r.integer(8))};
}

// Gives the row in the form callers receive. withdraw and decideWithdrawal read it back after
// their changes, so their answers show what is stored.
std::optional<WithdrawalInfo> WebStore::withdrawalLocked(std::int64_t id) {
    SqlRows rows = db_->query("SELECT id, user_id, amount, method, status, created_at FROM withdrawals WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    return WithdrawalInfo{r.integer(0), r.integer(1), r.integer(2), r.text(3), r.text(4), formatTime(r.integer(5))};
}

// The coins leave the player's main account when the request is made and wait in the payout
// account for a decision. They cannot be staked or withdrawn again in the meantime.
Outcome<WithdrawalInfo> WebStore::withdraw(std::int64_t userId, std::int64_t amount, const std::string& method,
                                           const std::string& requestId) {
    return write([&]() -> Outcome<WithdrawalInfo> {
        // A request id makes a resend harmless: the first withdrawal is returned before the limits
        // and the balance are looked at, since the balance has already been reduced by it. Ids are
        // separate for each user.
        if (!requestId.empty()) {
            SqlRows seen = db_->query("SELECT id FROM withdrawals WHERE user_id = ? AND request_id = ?", {userId, requestId});
            if (!seen.empty()) return *withdrawalLocked(seen[0].integer(0));
        }
        if (db_->query("SELECT user_id FROM kyc WHERE user_id = ?", {userId}).empty())
            return Refusal{"Please Add KYC Details First"};
        if (amount < config_.minWithdraw) return Refusal{"Minimum withdraw request is " + std::to_string(config_.minWithdraw)};
        if (amount > config_.maxWithdraw) return Refusal{"Maximum withdraw request is " + std::to_string(config_.maxWithdraw)};
        // Counts main coins; bonus coins cannot be withdrawn.
        if (balanceLocked(userId).coins < amount)
            return Refusal{"Withdraw coins needs to be equal or less than your account balance!"};
        // A missing request id is stored as NULL, which the UNIQUE pair does not compare, so a
        // user may make many requests without one.
        SqlRows rows = db_->query(
            "INSERT INTO withdrawals (user_id, amount, method, status, request_id, created_at) VALUES (?, ?, ?, 'Pending', ?, ?) "
            "RETURNING id",
            {userId, amount, method, requestId.empty() ? SqlValue(nullptr) : SqlValue(requestId), now_()});
        const std::int64_t id = rows.at(0).integer(0);
        // The row is inserted first because its id is part of the key. check() looks for exactly
        // this key, one for each withdrawal.
        postTransfer("withdraw:" + std::to_string(id), "withdraw", userId, 0,
                     {{accountId("main:" + std::to_string(userId)), -amount}, {payout_, amount}}, "");
        return *withdrawalLocked(id);
    });
}

// Both outcomes empty the payout account of this request: paying sends the coins to the gateway
// account, rejecting returns them to the player's main account.
Outcome<WithdrawalInfo> WebStore::decideWithdrawal(std::int64_t id, bool pay) {
    return write([&]() -> Outcome<WithdrawalInfo> {
        auto w = withdrawalLocked(id);
        if (!w) return Refusal{"No withdrawal " + std::to_string(id)};
        // Repeating the same decision returns the withdrawal unchanged, and the opposite one is
        // refused. This keeps a paid request from being refunded as well. The posting keys alone
        // would not, as they end differently for paid and refund.
        if (w->status != "Pending") {
            if (w->status == (pay ? "Paid" : "Rejected")) return *w;
            return Refusal{"Withdrawal " + std::to_string(id) + " is already " + w->status};
        }
        if (pay)
            postTransfer("withdraw:" + std::to_string(id) + ":paid", "payout", w->userId, 0,
                         {{payout_, -w->amount}, {gateway_, w->amount}}, "");
        else
            postTransfer("withdraw:" + std::to_string(id) + ":refund", "refund", w->userId, 0,
                         {{payout_, -w->amount}, {accountId("main:" + std::to_string(w->userId)), w->amount}}, "");
        db_->query("UPDATE withdrawals SET status = ?, decided_at = ? WHERE id = ?",
                   {std::string(pay ? "Paid" : "Rejected"), now_(), id});
        return *withdrawalLocked(id);
    });
}

Outcome<WithdrawalInfo> WebStore::payWithdrawal(std::int64_t id) { return decideWithdrawal(id, true); }
Outcome<WithdrawalInfo> WebStore::rejectWithdrawal(std::int64_t id) { return decideWithdrawal(id, false); }

std::vector<WithdrawalInfo> WebStore::withdrawals(const std::string& status) {
    std::lock_guard lock(mutex_);
    SqlRows rows = db_->query(
        "SELECT id, user_id, amount, method, status, created_at FROM withdrawals WHERE status = ? OR ? = '' ORDER BY id",
        {status, status});
    std::vector<WithdrawalInfo> out;
    for (const auto& r : rows)
        out.push_back({r.integer(0), r.integer(1), r.integer(2), r.text(3), r.text(4), formatTime(r.integer(5))});
    return out;
}

// Opens an order without touching the ledger; coins appear when completeDeposit hears that it was
// paid. The limits need no database access, so they are tested before the lock is taken.
Outcome<DepositOrder> WebStore::createDeposit(std::int64_t userId, std::int64_t amount, const std::string& method) {
    if (amount < config_.minDeposit) return Refusal{"Minimum deposit coins should be " + std::to_string(config_.minDeposit)};
    if (amount > config_.maxDeposit) return Refusal{"Maximum deposit coins should be " + std::to_string(config_.maxDeposit)};
    return write([&]() -> Outcome<DepositOrder> {
        if (!userLocked(userId)) return Refusal{"Unknown user"};
        // Each page load opens an order; bound the open ones so page loads cannot fill the disk.
        SqlRows open = db_->query("SELECT COUNT(*) FROM deposits WHERE user_id = ? AND status = 'Pending' AND created_at > ?",
                                  {userId, now_() - 3600});
        // Pending orders from the last hour count, and the 21st is refused. Older ones drop out of
        // the count, so abandoned pages stop blocking the player after an hour.
        if (open[0].integer(0) >= 20) return Refusal{"Too many unfinished payments; please try again later"};
        const std::string order = randomHex(12);
        db_->query("INSERT INTO deposits (orderid, user_id, amount, method, status, created_at) VALUES (?, ?, ?, ?, 'Pending', ?)",
                   {order, userId, amount, method, now_()});
        DepositOrder d;
        d.orderId = order;
        d.userId = userId;
        d.amount = amount;
        d.method = method;
        d.status = "Pending";
        return d;
    });
}

// Turns the gateway's answer into a final status and returns nothing for an unknown order. The
// amount and the player come from the stored order, so the confirmation cannot alter them.
std::optional<DepositOrder> WebStore::completeDeposit(const std::string& orderId, bool paid) {
    return write([&]() -> std::optional<DepositOrder> {
        SqlRows rows = db_->query("SELECT user_id, amount, method, status FROM deposits WHERE orderid = ?", {orderId});
        if (rows.empty()) return std::nullopt;
        DepositOrder d;
        d.orderId = orderId;
        d.userId = rows[0].integer(0);
        d.amount = rows[0].integer(1);
        d.method = rows[0].text(2);
        d.status = rows[0].text(3);
        if (d.status != "Pending") return d;  // decided before: the first decision stands
        // Money from outside is booked against the gateway account. A deposit of 500 leaves it at
        // -500 and the player at +500; once a withdrawal of 200 is paid, it stands at -300, the
        // net sum that came in.
        if (paid)
            postTransfer("deposit:" + orderId, "deposit", d.userId, 0,
                         {{gateway_, -d.amount}, {accountId("main:" + std::to_string(d.userId)), d.amount}}, "");
        d.status = paid ? "Success" : "Failed";
        db_->query("UPDATE deposits SET status = ?, decided_at = ? WHERE orderid = ?", {d.status, now_(), orderId});
        return d;
    });
}

// Merges two tables into one list. Deposits appear once decided, so abandoned payment pages do not
// show, while withdrawals appear from the start because their coins are already gone.
std::vector<PaymentRow> WebStore::transactions(std::int64_t userId, std::size_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<PaymentRow> out;
    // Each query fetches up to the full limit, since the newest entries may come from one table
    // alone. The merged list is cut after sorting.
    SqlRows deposits = db_->query(
        "SELECT orderid, amount, status, created_at, method FROM deposits WHERE user_id = ? AND status <> 'Pending' "
        "ORDER BY created_at DESC LIMIT ?",
        {userId, static_cast<std::int64_t>(limit)});
    std::int64_t n = 0;
    for (const auto& r : deposits)
        out.push_back({++n, userId, r.integer(1), r.text(0), r.text(2) == "Success" ? "deposit:" + r.text(0) : "",
                       r.text(2), "Deposit", formatTime(r.integer(3)), r.text(4)});
    SqlRows withdrawals = db_->query(
        "SELECT id, amount, status, created_at, method FROM withdrawals WHERE user_id = ? ORDER BY id DESC LIMIT ?",
        {userId, static_cast<std::int64_t>(limit)});
    for (const auto& r : withdrawals)
        out.push_back({++n, userId, r.integer(1), "W" + r.text(0), "withdraw:" + r.text(0), r.text(2), "Withdraw",
                       formatTime(r.integer(3)), r.text(4)});
    // Newest first, comparing the formatted times as text. Rows from the same second keep their
    // order, deposits ahead of withdrawals.
    std::stable_sort(out.begin(), out.end(), [](const PaymentRow& a, const PaymentRow& b) { return a.datetime > b.datetime; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

// Built from the ledger, so the totals shown before and after are those recorded with the transfer
// and not today's balance. Other kinds, such as deposits and bonuses, are left out.
std::vector<GameRow> WebStore::gameHistory(std::int64_t userId, std::size_t limit) {
    std::lock_guard lock(mutex_);
    SqlRows rows = db_->query(
        "SELECT id, kind, amount, before_total, after_total, address, created_at FROM transfers "
        "WHERE user_id = ? AND kind IN ('bet', 'prize') ORDER BY id DESC LIMIT ?",
        {userId, static_cast<std::int64_t>(limit)});
    std::vector<GameRow> out;
    for (const auto& r : rows) {
        const bool debit = r.text(1) == "bet";
        out.push_back({r.integer(0), userId, r.integer(2), r.integer(3), r.integer(4), debit ? "Bet" : "Win",
                       debit ? "Dr" : "Cr", r.text(5), formatTime(r.integer(6))});
    }
    return out;
}

// ---- operator ---------------------------------------------------------------------------

std::vector<OutboxMessage> WebStore::outbox() {
    std::lock_guard lock(mutex_);
    std::vector<OutboxMessage> out;
    for (const auto& r : db_->query("SELECT id, recipient, subject, body, created_at FROM outbox ORDER BY id"))
        out.push_back({r.integer(0), r.text(1), r.text(2), r.text(3), formatTime(r.integer(4))});
    return out;
}

// Recomputes the ledger from its rows and compares it with the stored results. It changes nothing,
// and it holds the lock throughout, so no write of this store falls between two of the queries.
// Problems are collected and not thrown, so one run reports them together.
CheckReport WebStore::check() {
    std::lock_guard lock(mutex_);
    CheckReport report;
    auto problem = [&](std::string text) {
        report.balanced = false;
        report.problems.push_back(std::move(text));
    };
    report.transfers = db_->query("SELECT COUNT(*) FROM transfers")[0].integer(0);
    report.accounts = db_->query("SELECT COUNT(*) FROM accounts")[0].integer(0);
    // The LEFT JOIN keeps transfers that have no postings; their sum is 0, so the count below 2 is
    // what exposes them.
    for (const auto& r : db_->query(
             "SELECT t.tkey, COALESCE(SUM(p.amount), 0), COUNT(p.id) FROM transfers t LEFT JOIN postings p "
             "ON p.transfer_id = t.id GROUP BY t.id, t.tkey HAVING COALESCE(SUM(p.amount), 0) <> 0 OR COUNT(p.id) < 2"))
        problem("transfer " + r.text(0) + " does not balance (sum " + r.text(1) + ", " + r.text(2) + " postings)");
    // accounts.balance is a running copy of the postings, and new accounts start at 0, so the two
    // must agree. This catches a balance that was edited without a transfer.
    for (const auto& r : db_->query(
             "SELECT a.name, a.balance, COALESCE(SUM(p.amount), 0) FROM accounts a LEFT JOIN postings p "
             "ON p.account_id = a.id GROUP BY a.id, a.name, a.balance HAVING a.balance <> COALESCE(SUM(p.amount), 0)"))
        problem("account " + r.text(0) + " holds " + r.text(1) + " but its postings sum to " + r.text(2));
    for (const auto& r : db_->query("SELECT name, balance FROM accounts WHERE kind = 'player' AND balance < 0"))
        problem("player account " + r.text(0) + " is below zero: " + r.text(1));
    // Accounts start at 0 and each transfer adds up to 0, so the grand total must be 0 however
    // many coins are in play.
    const auto total = db_->query("SELECT COALESCE(SUM(balance), 0) FROM accounts")[0].integer(0);
    if (total != 0) problem("the balances of all accounts sum to " + std::to_string(total) + ", not 0");
    // A settled game with a prize above 0 needs exactly one prize transfer, and an unsettled one
    // must have none. A prize of 0 is exempt because prize() posts nothing for it.
    for (const auto& r : db_->query(
             "SELECT g.id, COUNT(t.id) FROM games g LEFT JOIN transfers t ON t.game_id = g.id AND t.kind = 'prize' "
             "GROUP BY g.id, g.status, g.prize HAVING (g.status = 'settled' AND g.prize > 0 AND COUNT(t.id) <> 1) "
             "OR (g.status <> 'settled' AND COUNT(t.id) <> 0)"))
        problem("game " + r.text(0) + " has " + r.text(1) + " prize transfers");
    // Matches the exact key of the request, such as withdraw:7. The later withdraw:7:paid or
    // withdraw:7:refund has a different key and is not counted.
    for (const auto& r : db_->query(
             "SELECT w.id, w.status, COUNT(t.id) FROM withdrawals w LEFT JOIN transfers t ON t.tkey = "
             "('withdraw:' || CAST(w.id AS TEXT)) GROUP BY w.id, w.status HAVING COUNT(t.id) <> 1"))
        problem("withdrawal " + r.text(0) + " has " + r.text(2) + " ledger transfers");
    return report;
}

}  // namespace ludo::server::web
