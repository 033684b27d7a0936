// Player-data rules over SQLite. Every value reaches SQL as a bound parameter.
#include "server/playerdata/playerdata_store.h"

#include <sodium.h>

#include "platform/engine/log.h"
#include "server/auth/secure_random.h"
#include "server/store/sqlite_store.h"

namespace ludo::server::playerdata {

namespace {

using store::Database;
using store::StoreError;
using store::Transaction;

// Keeps players, sessions, user data and friend links in one SQLite database and applies the rules
// on them. A login finds or creates the player, stores the hash of a fresh ticket and trims old
// sessions; authenticate hashes a ticket it is given and finds that row, which yields the player
// id to act for. Arguments are checked before the one mutex is taken, and the calls that write use
// a transaction that must reach commit. Database errors caught there become Internal failures.
const std::vector<store::Migration>& migrations() {
    static const std::vector<store::Migration> list = {
        {1, R"sql(
CREATE TABLE players (
    player_id  TEXT PRIMARY KEY,
    title_id   TEXT NOT NULL,
    custom_id  TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    UNIQUE (title_id, custom_id)
);
CREATE TABLE sessions (
    ticket_hash BLOB PRIMARY KEY,
    player_id   TEXT NOT NULL REFERENCES players (player_id),
    expires_at  INTEGER NOT NULL
);
CREATE INDEX sessions_by_player ON sessions (player_id);
CREATE TABLE user_data (
    player_id  TEXT NOT NULL REFERENCES players (player_id),
    key        TEXT NOT NULL,
    value      TEXT NOT NULL,
    is_public  INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (player_id, key)
);
CREATE TABLE friends (
    player_id TEXT NOT NULL REFERENCES players (player_id),
    friend_id TEXT NOT NULL REFERENCES players (player_id),
    added_at  INTEGER NOT NULL,
    PRIMARY KEY (player_id, friend_id)
);
)sql"},
    };
    return list;
}

void sodiumOnce() {
    // A function-local static is initialised once even when several threads arrive together, so
    // later calls cost almost nothing.
    static const int ready = sodium_init();
    (void)ready;
}

// Hashes without a key, so the same ticket gives the same bytes at login and at authenticate. The
// result is raw binary, not hex, which is why it is bound as a blob.
std::string ticketHash(const std::string& ticket) {
    sodiumOnce();
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(ticket.data()),
                       ticket.size(), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

// Touches a to f alone, enough for hex: "3fa9" becomes "3FA9".
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

Failure invalid(std::string message) { return {ErrorCode::InvalidRequest, std::move(message)}; }

// The detail goes to the log; the caller gets a general message without SQL or file names.
Failure storageFailure(const StoreError& e) {
    // The SQL message never holds a ticket: tickets only reach SQL as hashes.
    Log::process().error(std::string("playerdata storage: ") + e.what());
    return {ErrorCode::Internal, "the service could not read or write its data"};
}

// 32 random bytes written as hex, two characters each. Login and the length check in authenticate
// both rest on this number.
constexpr std::size_t kTicketHexChars = 64;

}  // namespace

// Accepts 1 to maxBytes bytes without ASCII control characters. The limit counts bytes, not
// letters: "é" in UTF-8 takes two.
std::optional<Failure> checkText(const std::string& field, const std::string& value,
                                 std::size_t maxBytes) {
    if (value.empty()) return invalid(field + " must not be empty");
    if (value.size() > maxBytes)
        return invalid(field + " is longer than " + std::to_string(maxBytes) + " bytes");
    // unsigned char matters: where char is signed, the UTF-8 byte 0xC3 would be negative, fall
    // below 0x20 and be refused.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return invalid(field + " must not contain control characters");
    return std::nullopt;
}

PlayerDataStore::PlayerDataStore(const std::filesystem::path& file) : db_(Database::open(file)) {
    // The tables must exist before any method prepares a statement on them.
    db_->migrate(migrations());
}

PlayerDataStore::~PlayerDataStore() = default;

// Takes no lock and catches nothing: callers already hold mutex_ and handle StoreError.
bool PlayerDataStore::playerExists(const std::string& playerId) {
    auto& s = db_->prepare("SELECT 1 FROM players WHERE player_id = ?1");
    s.bindAll(playerId);
    const bool found = s.step();
    s.reset();
    return found;
}

// Finds the player, or creates one if allowed, and opens a new session in the same transaction, so
// a new account is not committed without its ticket. now is in seconds.
Outcome<LoginResult> PlayerDataStore::loginWithCustomId(const std::string& titleId,
                                                        const std::string& customId,
                                                        bool createAccount, std::int64_t now) {
    if (auto bad = checkText("titleId", titleId, Limits::titleIdBytes)) return *bad;
    if (auto bad = checkText("customId", customId, Limits::customIdBytes)) return *bad;
    std::lock_guard lock(mutex_);
    try {
        Transaction tx(*db_);
        LoginResult result;
        auto& find = db_->prepare("SELECT player_id FROM players WHERE title_id = ?1 AND custom_id = ?2");
        find.bindAll(titleId, customId);
        if (find.step()) result.playerId = find.text(0);
        find.reset();
        // Empty means no row was found, since a stored id is never empty.
        if (result.playerId.empty()) {
            // Leaves before commit; nothing has been written yet.
            if (!createAccount)
                return Failure{ErrorCode::NotFound, "no account with this custom id for this title"};
            auto& insert = db_->prepare(
                "INSERT INTO players (player_id, title_id, custom_id, created_at) VALUES (?1, ?2, ?3, ?4)");
            // 64 random bits: a collision is retried rather than assumed away.
            for (int attempt = 0; result.playerId.empty(); ++attempt) {
                // 8 bytes give 16 hex characters, for example "09AF3C5511D2E07B".
                std::string id = upper(randomHex(8));
                if (playerExists(id)) {
                    // Attempts count from 0, so ten ids in a row must be taken before this gives
                    // up.
                    if (attempt > 8) return Failure{ErrorCode::Internal, "could not allocate a player id"};
                    continue;
                }
                insert.bindAll(id, titleId, customId, now).run();
                insert.reset();
                result.playerId = id;
            }
            result.newlyCreated = true;
        }
        // Drops this player's expired sessions. The <= matches authenticate, which refuses a
        // ticket from the very second it expires.
        auto& purge = db_->prepare("DELETE FROM sessions WHERE player_id = ?1 AND expires_at <= ?2");
        purge.bindAll(result.playerId, now).run();
        purge.reset();
        // The plain ticket exists just in this result; the table receives its hash, so it cannot
        // be read back later.
        result.sessionTicket = randomHex(kTicketHexChars / 2);
        auto& session = db_->prepare(
            "INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?1, ?2, ?3)");
        session.bindBlob(1, ticketHash(result.sessionTicket))
            .bind(2, result.playerId)
            .bind(3, now + kSessionSeconds)
            .run();
        session.reset();
        // Sessions are ordered by expiry, which is login time plus a constant; rowid breaks ties.
        auto& cap = db_->prepare(
            "DELETE FROM sessions WHERE player_id = ?1 AND rowid NOT IN "
            "(SELECT rowid FROM sessions WHERE player_id = ?1 ORDER BY expires_at DESC, rowid DESC LIMIT ?2)");
        cap.bindAll(result.playerId, static_cast<std::int64_t>(kSessionsPerPlayer)).run();
        cap.reset();
        tx.commit();
        return result;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

// Returns the player id behind a ticket. It changes nothing, so using a ticket does not extend it.
Outcome<std::string> PlayerDataStore::authenticate(const std::string& ticket, std::int64_t now) {
    if (ticket.empty()) return Failure{ErrorCode::NotAuthenticated, "a session ticket is required"};
    // A wrong length cannot match, so this answers without taking the lock or hashing.
    if (ticket.size() != kTicketHexChars)
        return Failure{ErrorCode::NotAuthenticated, "the session ticket is not valid"};
    std::lock_guard lock(mutex_);
    try {
        // The lookup is by hash, so timing says nothing about how much of a guessed ticket matched.
        auto& s = db_->prepare("SELECT player_id, expires_at FROM sessions WHERE ticket_hash = ?1");
        s.bindBlob(1, ticketHash(ticket));
        if (!s.step()) {
            s.reset();
            return Failure{ErrorCode::NotAuthenticated,
                           "the session ticket is not valid (unknown, or ended by newer logins); log in again"};
        }
        // Copied out before reset, after which the row's columns can no longer be read.
        std::string player = s.text(0);
        const std::int64_t expires = s.int64(1);
        s.reset();
        if (expires <= now)
            return Failure{ErrorCode::NotAuthenticated, "the session ticket has expired; log in again"};
        return player;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

// An unknown player is NotFound, while a known one with nothing visible gives an empty map.
Outcome<UserData> PlayerDataStore::getUserData(const std::string& actingPlayer,
                                               const std::string& ofPlayer) {
    if (auto bad = checkText("playerId", ofPlayer, Limits::playerIdBytes)) return *bad;
    std::lock_guard lock(mutex_);
    try {
        if (!playerExists(ofPlayer))
            return Failure{ErrorCode::NotFound, "no player with id " + ofPlayer};
        const bool own = actingPlayer == ofPlayer;
        auto& s = db_->prepare(
            "SELECT key, value, is_public FROM user_data WHERE player_id = ?1 AND (?2 OR is_public)");
        // ?2 is 1 for the player's own data, which makes the condition true for all rows; with 0
        // the is_public column decides.
        s.bindAll(ofPlayer, own ? 1 : 0);
        UserData data;
        while (s.step()) data[s.text(0)] = UserDataEntry{s.text(1), s.int64(2) != 0};
        s.reset();
        return data;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

// Writes all changes or none. Keys not named are left as they are, and there is no removal: an
// empty value is stored as an empty value.
std::optional<Failure> PlayerDataStore::updateUserData(
    const std::string& actingPlayer, const std::vector<std::pair<std::string, std::string>>& changes,
    bool isPublic, std::int64_t now) {
    if (changes.empty()) return invalid("data must hold at least one key");
    if (changes.size() > Limits::keysPerUpdate)
        return invalid("at most " + std::to_string(Limits::keysPerUpdate) + " keys per update");
    for (const auto& [key, value] : changes) {
        if (auto bad = checkText("key", key, Limits::keyBytes)) return bad;
        // Values are limited in size alone; unlike keys they may be empty or hold control
        // characters such as line breaks.
        if (value.size() > Limits::valueBytes)
            return invalid("the value of " + key + " is longer than " +
                           std::to_string(Limits::valueBytes) + " bytes");
    }
    std::lock_guard lock(mutex_);
    try {
        Transaction tx(*db_);
        // An existing key is overwritten in place, including its permission, so it does not add to
        // the count below.
        auto& upsert = db_->prepare(
            "INSERT INTO user_data (player_id, key, value, is_public, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (player_id, key) DO UPDATE SET "
            "value = excluded.value, is_public = excluded.is_public, updated_at = excluded.updated_at");
        for (const auto& [key, value] : changes) {
            upsert.bindAll(actingPlayer, key, value, isPublic ? 1 : 0, now).run();
            upsert.reset();
        }
        // Counted after the writes because the batch may mix new and existing keys: 3 changes of
        // which 2 overwrite add one key, not three.
        auto& count = db_->prepare("SELECT count(*) FROM user_data WHERE player_id = ?1");
        count.bindAll(actingPlayer).step();
        const auto keys = static_cast<std::size_t>(count.int64(0));
        count.reset();
        // Returns before commit, so a batch that goes over the limit is not kept.
        if (keys > Limits::keysPerPlayer)
            return invalid("a player keeps at most " + std::to_string(Limits::keysPerPlayer) + " keys");
        tx.commit();
        return std::nullopt;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

Outcome<std::vector<FriendEntry>> PlayerDataStore::friends(const std::string& actingPlayer) {
    std::lock_guard lock(mutex_);
    try {
        // The LEFT JOIN keeps friends who have no public PlayerName, and coalesce gives them an
        // empty name; with the conditions in WHERE they would vanish from the list. Ordering by
        // rowid lists friends as they were added.
        auto& s = db_->prepare(
            "SELECT f.friend_id, coalesce(u.value, '') FROM friends f "
            "LEFT JOIN user_data u ON u.player_id = f.friend_id AND u.key = 'PlayerName' AND u.is_public "
            "WHERE f.player_id = ?1 ORDER BY f.rowid");
        s.bindAll(actingPlayer);
        std::vector<FriendEntry> list;
        while (s.step()) list.push_back({s.text(0), s.text(1)});
        s.reset();
        return list;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

// Writes one row from the acting player to the friend. The link is one-way: the friend's own list
// does not change.
std::optional<Failure> PlayerDataStore::addFriend(const std::string& actingPlayer,
                                                  const std::string& friendId, std::int64_t now) {
    if (auto bad = checkText("friendPlayerId", friendId, Limits::playerIdBytes)) return bad;
    if (friendId == actingPlayer) return invalid("a player cannot add himself as a friend");
    std::lock_guard lock(mutex_);
    try {
        Transaction tx(*db_);
        if (!playerExists(friendId)) return Failure{ErrorCode::NotFound, "no player with id " + friendId};
        auto& count = db_->prepare("SELECT count(*) FROM friends WHERE player_id = ?1");
        // A count query yields a row even for a player without friends. It is taken before the
        // insert, so it excludes the new link.
        count.bindAll(actingPlayer).step();
        const auto existing = static_cast<std::size_t>(count.int64(0));
        count.reset();
        auto& insert = db_->prepare(
            "INSERT INTO friends (player_id, friend_id, added_at) VALUES (?1, ?2, ?3) "
            "ON CONFLICT DO NOTHING");
        insert.bindAll(actingPlayer, friendId, now).run();
        insert.reset();
        // ON CONFLICT DO NOTHING leaves the change count at 0 for a link that already exists. It
        // must be read before another statement writes.
        if (db_->changes() == 0)
            return Failure{ErrorCode::Conflict, friendId + " is already a friend"};
        // Tested after the duplicate check, so adding an existing friend with a full list answers
        // Conflict rather than the limit. This return skips commit, so the new row is not kept.
        if (existing >= Limits::friendsPerPlayer)
            return invalid("a player has at most " + std::to_string(Limits::friendsPerPlayer) + " friends");
        tx.commit();
        return std::nullopt;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

std::optional<Failure> PlayerDataStore::checkHealth() {
    std::lock_guard lock(mutex_);
    try {
        // The argument 1 stops the check at the first problem; a healthy database answers with the
        // single row "ok".
        auto& check = db_->prepare("PRAGMA quick_check(1)");
        // A check that returns no row counts as failed, because "no answer" differs from "ok".
        std::string verdict = check.step() ? check.text(0) : std::string("no answer");
        check.reset();
        if (verdict != "ok") {
            Log::process().error("playerdata: the database failed its check: " + verdict);
            return Failure{ErrorCode::Internal, "the database failed its integrity check"};
        }
        return std::nullopt;
    } catch (const StoreError& e) {
        return storageFailure(e);
    }
}

}  // namespace ludo::server::playerdata
