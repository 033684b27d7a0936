// The player-data service's rules and storage, free of HTTP and JSON: accounts keyed by title and
// custom id, session tickets, key/value user data with a public/private permission, one-way
// friend lists. Thread-safe (one lock around one SQLite connection).
//
// Session tickets are random and only their hash is stored, so the data file alone lets nobody
// act as a player. Every operation after login names the acting player by the id that
// authenticate() gave for a ticket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ludo::store {
class Database;
}

namespace ludo::server::playerdata {

// Bounds on everything a caller sends; larger input is refused, never truncated.
struct Limits {
    static constexpr std::size_t titleIdBytes = 64;
    static constexpr std::size_t customIdBytes = 100;
    static constexpr std::size_t playerIdBytes = 32;
    static constexpr std::size_t keyBytes = 64;
    static constexpr std::size_t valueBytes = 10000;
    static constexpr std::size_t keysPerUpdate = 16;
    static constexpr std::size_t keysPerPlayer = 100;
    static constexpr std::size_t applicationIdBytes = 128;
    static constexpr std::size_t friendsPerPlayer = 500;
    static constexpr std::size_t requestBodyBytes = 256 * 1024;
};

constexpr std::int64_t kSessionSeconds = 24 * 3600;
// Live sessions one player keeps; a login beyond them ends the oldest.
constexpr std::size_t kSessionsPerPlayer = 8;

enum class ErrorCode {
    InvalidRequest,    // malformed or out-of-bounds input
    NotAuthenticated,  // missing, unknown or expired session ticket
    Forbidden,         // a ticket used for another player
    NotFound,          // no such player
    Conflict,          // already a friend
    TooManyRequests,   // a login or account-creation rate limit
    Internal,          // storage failure
};

struct Failure {
    ErrorCode code;
    std::string message;
};

template <class T>
using Outcome = std::variant<T, Failure>;

struct LoginResult {
    std::string playerId;
    bool newlyCreated = false;
    std::string sessionTicket;
};

struct UserDataEntry {
    std::string value;
    bool isPublic = true;
};
using UserData = std::map<std::string, UserDataEntry>;

struct FriendEntry {
    std::string playerId;
    std::string username;  // the friend's public "PlayerName", empty when it has none
};

class PlayerDataStore {
public:
    // Opens or creates the data file and brings its schema up to date. Throws store::StoreError.
    explicit PlayerDataStore(const std::filesystem::path& file);
    ~PlayerDataStore();

    Outcome<LoginResult> loginWithCustomId(const std::string& titleId, const std::string& customId,
                                           bool createAccount, std::int64_t now);
    // The player a ticket acts for.
    Outcome<std::string> authenticate(const std::string& ticket, std::int64_t now);
    // Everything for one's own id; another player's public entries only.
    Outcome<UserData> getUserData(const std::string& actingPlayer, const std::string& ofPlayer);
    std::optional<Failure> updateUserData(const std::string& actingPlayer,
                                          const std::vector<std::pair<std::string, std::string>>& changes,
                                          bool isPublic, std::int64_t now);
    Outcome<std::vector<FriendEntry>> friends(const std::string& actingPlayer);
    std::optional<Failure> addFriend(const std::string& actingPlayer, const std::string& friendId,
                                     std::int64_t now);

    // Nothing when the database passes SQLite's quick check; it reads every page, under the lock.
    std::optional<Failure> checkHealth();

private:
    bool playerExists(const std::string& playerId);
    std::mutex mutex_;
    std::unique_ptr<store::Database> db_;
};

// Validation shared with the HTTP layer: non-empty, within the bound, no control characters.
std::optional<Failure> checkText(const std::string& field, const std::string& value,
                                 std::size_t maxBytes);

}  // namespace ludo::server::playerdata
