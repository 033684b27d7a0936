// The player-data service over HTTP + JSON on the services' HTTP layer (server/http). Routes,
// request checking, login rate limits and the answer shapes live here; the rules live in
// PlayerDataStore. The only JSON code of the service is in this file.
#include <nlohmann/json.hpp>

#include <chrono>
#include <system_error>

#include "platform/engine/log.h"
#include "server/app/running_service.h"
#include "server/auth/auth_token.h"
#include "server/http/http_server.h"
#include "server/playerdata/login_throttle.h"
#include "server/playerdata/playerdata_store.h"
#include "server/store/sqlite_store.h"

namespace ludo::server {

namespace {

using nlohmann::json;
using playerdata::ErrorCode;
using playerdata::Failure;
using playerdata::Limits;
using playerdata::PlayerDataStore;
using HttpRequest = http::Request;
using HttpResponse = http::Response;

// Turns HTTP requests into calls on one PlayerDataStore and the outcomes back into JSON.
// startPlayerDataService checks the options, opens the store and starts a server whose handlers
// capture the running service. The login route passes the rate limits before it reaches the store;
// routes wrapped by authed first exchange the ticket header for a player id and then parse the
// body. Fields keeps the first bad field, so a handler can read several and check once. Handlers
// run on several threads and share the store, the throttle and a cached health result that has its
// own mutex.
constexpr const char* kTicketHeader = "x-session-ticket";
// One day, 86400 seconds, added to the current time when a realtime token is issued.
constexpr std::int64_t kRealtimeTokenSeconds = 24 * 3600;
constexpr auto kHealthCheckEvery = std::chrono::seconds(5);

// The switch has no default, so a compiler can warn when a new ErrorCode is left out. The return
// after it covers a value outside the enumerators.
int statusOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidRequest: return 400;
        case ErrorCode::NotAuthenticated: return 401;
        case ErrorCode::Forbidden: return 403;
        case ErrorCode::NotFound: return 404;
        case ErrorCode::Conflict: return 409;
        case ErrorCode::TooManyRequests: return 429;
        case ErrorCode::Internal: return 500;
    }
    return 500;
}

// These strings go out as error.code in the JSON, so renaming one changes what callers see. Keep
// the cases in step with statusOf.
const char* nameOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidRequest: return "InvalidRequest";
        case ErrorCode::NotAuthenticated: return "NotAuthenticated";
        case ErrorCode::Forbidden: return "Forbidden";
        case ErrorCode::NotFound: return "NotFound";
        case ErrorCode::Conflict: return "Conflict";
        case ErrorCode::TooManyRequests: return "TooManyRequests";
        case ErrorCode::Internal: return "Internal";
    }
    return "Internal";
}

// Leaves res.headers alone, so headers can be added before or after. dump throws when a string is
// not valid UTF-8; inside guarded that ends as a 500.
void sendJson(HttpResponse& res, const json& body, int status = 200) {
    res.status = status;
    res.contentType = "application/json; charset=utf-8";
    res.body = body.dump();
}

// The nested braces build an object, because each inner pair starts with a string:
// {"error":{"code":"NotFound","message":"..."}}.
void sendError(HttpResponse& res, int status, const std::string& code, const std::string& message) {
    sendJson(res, json{{"error", {{"code", code}, {"message", message}}}}, status);
}

void sendFailure(HttpResponse& res, const Failure& failure) {
    sendError(res, statusOf(failure.code), nameOf(failure.code), failure.message);
}

// The layer's own refusals (no route, limits, too many connections) in this service's shape.
HttpResponse layerError(int status, std::string_view message) {
    HttpResponse res;
    // Statuses without a name of their own fall through to InvalidRequest: 413 gives
    // InvalidRequest, while 503 gives Unavailable, a code that ErrorCode does not have.
    const char* code = status == 404   ? "NotFound"
                       : status == 500 ? "Internal"
                       : status == 503 ? "Unavailable"
                                       : "InvalidRequest";
    sendError(res, status, code, std::string(message));
    return res;
}

// Reads the request body's fields; the first problem found is kept and answered.
class Fields {
public:
    explicit Fields(const json& body) : body_(body) {}

    // A JSON null counts as absent. On a problem it records the error and returns an empty string,
    // so the caller may read on but must ask failed() before using the value. A present but empty
    // string passes even when required; checkText refuses it later where that matters.
    std::string string(const char* name, bool required) {
        auto it = body_.find(name);
        if (it == body_.end() || it->is_null()) {
            if (required) setError(std::string(name) + " is required");
            return {};
        }
        if (!it->is_string()) {
            setError(std::string(name) + " must be a string");
            return {};
        }
        return it->get<std::string>();
    }

    // Does not convert: 1 or "true" is an error, while an absent or null field gives the fallback.
    bool boolean(const char* name, bool fallback) {
        auto it = body_.find(name);
        if (it == body_.end() || it->is_null()) return fallback;
        if (!it->is_boolean()) {
            setError(std::string(name) + " must be true or false");
            return fallback;
        }
        return it->get<bool>();
    }

    // The pointer leads into the body and lives as long as it does. It is null exactly when an
    // error was recorded, so check failed() before following it.
    const json* object(const char* name) {
        auto it = body_.find(name);
        if (it == body_.end() || it->is_null()) {
            setError(std::string(name) + " is required");
            return nullptr;
        }
        if (!it->is_object()) {
            setError(std::string(name) + " must be an object");
            return nullptr;
        }
        return &*it;
    }

    // Later errors are dropped: with titleId missing and customId a number, the answer names
    // titleId, since login reads it first.
    void setError(std::string message) {
        if (!error_) error_ = std::move(message);
    }
    // Answers 400 and returns true when some field was wrong.
    bool failed(HttpResponse& res) const {
        if (!error_) return false;
        sendError(res, 400, "InvalidRequest", *error_);
        return true;
    }

private:
    // A reference, not a copy: the parsed body must outlive this object.
    const json& body_;
    std::optional<std::string> error_;
};

// A JSON object or an answered 400.
std::optional<json> parseObject(const HttpRequest& req, HttpResponse& res) {
    // With exceptions switched off, a syntax error comes back as a discarded value, which is
    // tested next and answered with 400 instead of reaching guarded as a 500.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        sendError(res, 400, "InvalidRequest", "the request body is not valid JSON");
        return std::nullopt;
    }
    if (!body.is_object()) {
        sendError(res, 400, "InvalidRequest", "the request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// A ticket acts only for its own player: a request naming another player is refused.
bool checkOwnPlayer(Fields& fields, const std::string& player, HttpResponse& res) {
    // Naming the player is optional; an absent, null or empty playerId means the ticket's own. The
    // failed() check also answers errors the caller recorded in fields earlier.
    const std::string named = fields.string("playerId", false);
    if (fields.failed(res)) return false;
    if (!named.empty() && named != player) {
        sendError(res, 403, "Forbidden", "a session ticket acts only for its own player");
        return false;
    }
    return true;
}

const char* permissionName(bool isPublic) { return isPublic ? "public" : "private"; }

// The running service: owns the store, the throttle and the server. Its handlers hold a bare this,
// so the object must stay at one address and outlive the server's work.
class PlayerDataRunning final : public RunningService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    PlayerDataRunning(std::unique_ptr<PlayerDataStore> store, std::string secret, Clock clock)
        : store_(std::move(store)), secret_(std::move(secret)), clock_(std::move(clock)) {}
    // Stops the server while all members still exist, since handlers use them through this.
    ~PlayerDataRunning() override { stop(); }

    bool start(const std::string& bind, std::uint16_t port, std::string& error) {
        http::ServerOptions options;
        options.name = "playerdata";
        options.bind = bind;
        options.port = port;
        // Bodies over this limit are left to the HTTP layer, whose refusals go through layerError
        // below and so have the same JSON shape.
        options.limits.bodyBytes = Limits::requestBodyBytes;
        options.errorResponder = layerError;
        // Every handler takes the store's one lock: more workers than this only queue on it.
        options.workerThreads = 4;
        server_ = http::Server::start(std::move(options), routes(), error);
        if (!server_) return false;
        // Reports the port the server gives, not the one asked for.
        description_ = "playerdata listening on " + bind + ":" + std::to_string(server_->port());
        return true;
    }

    std::string describe() const override { return description_; }
    std::uint16_t port() const override { return server_ ? server_->port() : 0; }

    void stop() override {
        // server_ is null before start and after a failed one, and the destructor calls stop in
        // those cases too.
        if (server_) server_->stop();
    }

private:
    using Authed = std::function<void(const std::string& player, const json& body, HttpResponse&)>;

    std::chrono::system_clock::time_point now() const {
        // An empty clock means the system clock; a supplied one drives tickets, token expiry, rate
        // limits and the health interval alike.
        return clock_ ? clock_() : std::chrono::system_clock::now();
    }
    // Whole seconds since the epoch, the unit the store and the tokens use; the fraction is cut
    // off, so 1999 ms gives 1.
    std::int64_t nowSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    }
    // The throttle needs finer steps than seconds, because its buckets refill by the millisecond.
    playerdata::Millis nowMillis() const {
        return std::chrono::duration_cast<playerdata::Millis>(now().time_since_epoch());
    }

    // Wraps a route: ticket check, body parse, and a JSON 500 for anything unexpected.
    http::Handler authed(Authed handler) {
        // The handler is moved into the returned closure, which the router keeps beyond this call.
        return [this, handler = std::move(handler)](const HttpRequest& req) {
            return guarded([&](HttpResponse& res) {
                // The ticket is checked before the body is parsed, so a bad ticket with broken
                // JSON answers 401, not 400. It also means an unauthenticated request costs no
                // parsing.
                auto who = store_->authenticate(req.header(kTicketHeader), nowSeconds());
                if (auto* failure = std::get_if<Failure>(&who)) return sendFailure(res, *failure);
                auto body = parseObject(req, res);
                if (!body) return;
                handler(std::get<std::string>(who), *body, res);
            });
        };
    }

    // Runs fn on a fresh response and returns it. An exception's text goes to the log, and the
    // caller gets a fixed message.
    template <class Fn>
    static HttpResponse guarded(Fn&& fn) {
        HttpResponse res;
        try {
            fn(res);
        } catch (const std::exception& e) {
            Log::process().error(std::string("playerdata: request failed: ") + e.what());
            // Starts over, so that no header or half-built body from before the exception is sent
            // with the 500.
            res = HttpResponse{};
            sendError(res, 500, "Internal", "the service failed to answer");
        }
        return res;
    }

    static void sendRefusal(HttpResponse& res, const playerdata::LoginThrottle::Refusal& refusal) {
        sendError(res, 429, "TooManyRequests", refusal.message);
        res.headers.emplace_back("Retry-After", std::to_string(refusal.retryAfterSeconds));
    }

    // The store's quick check reads every page: run it at most once per interval.
    void health(HttpResponse& res) {
        // Held during the check itself, so callers arriving meanwhile wait and then share its
        // result instead of starting their own.
        std::lock_guard lock(healthMutex_);
        const auto at = now();
        // After a check at 10 s, a call at 12 s reuses the result and one at 15 s checks again.
        // The last condition covers a clock set back, which would otherwise keep the old result
        // until time caught up.
        if (!lastHealthCheck_ || at - *lastHealthCheck_ >= kHealthCheckEvery || at < *lastHealthCheck_) {
            healthFailure_ = store_->checkHealth();
            lastHealthCheck_ = at;
        }
        if (healthFailure_)
            return sendJson(res, json{{"status", "failing"},
                                      {"error", {{"code", "Unavailable"}, {"message", healthFailure_->message}}}},
                            503);
        sendJson(res, json{{"status", "ok"}});
    }

    // Order matters here: malformed requests are answered before they use any allowance, then the
    // login limits apply, then the creation limit, then the store.
    void login(const HttpRequest& req, HttpResponse& res) {
        auto body = parseObject(req, res);
        if (!body) return;
        Fields fields(*body);
        const std::string titleId = fields.string("titleId", true);
        const std::string customId = fields.string("customId", true);
        bool create = fields.boolean("createAccount", false);
        if (fields.failed(res)) return;
        // One reading serves both limits, so they judge the request at the same moment.
        const auto at = nowMillis();
        // Counted before the outcome is known, so failed logins use up the allowance as well.
        if (auto refused = throttle_.admitLogin(req.remoteAddress, titleId, customId, at))
            return sendRefusal(res, *refused);
        std::optional<playerdata::LoginThrottle::Refusal> noCreation;
        // A refused creation does not end the request. It clears create, so an existing account
        // still logs in, and noCreation keeps the refusal in case there is none.
        if (create && (noCreation = throttle_.admitAccountCreation(req.remoteAddress, at))) create = false;
        auto outcome = store_->loginWithCustomId(titleId, customId, create, nowSeconds());
        // Points into outcome, and is null when the store returned a Failure.
        const auto* login = std::get_if<playerdata::LoginResult>(&outcome);
        // create is still true only if an allowance was taken above, so a refused creation is
        // never refunded. An existing account logging in with createAccount set gets its allowance
        // back here.
        if (create && !(login && login->newlyCreated)) throttle_.noAccountMade(req.remoteAddress);
        if (!login) {
            const auto& failure = std::get<Failure>(outcome);
            // Refused creation is why there is no account: say so rather than "no account".
            if (noCreation && failure.code == ErrorCode::NotFound) return sendRefusal(res, *noCreation);
            return sendFailure(res, failure);
        }
        sendJson(res, json{{"playerId", login->playerId},
                           {"newlyCreated", login->newlyCreated},
                           {"sessionTicket", login->sessionTicket}});
    }

    // Builds the route table. Health and login go straight to guarded, as they need no ticket; the
    // rest are wrapped by authed, which calls guarded itself.
    http::Router routes() {
        http::Router router;
        router.get("/v1/health", [this](const HttpRequest&) {
            return guarded([&](HttpResponse& res) { health(res); });
        });

        router.post("/v1/login/custom-id", [this](const HttpRequest& req) {
            return guarded([&](HttpResponse& res) { login(req, res); });
        });

        router.post("/v1/user-data/get", authed([this](const std::string& player, const json& body,
                                                       HttpResponse& res) {
            Fields fields(body);
            // Unlike the other routes, this one may name another player; the store then returns
            // just that player's public entries.
            std::string of = fields.string("playerId", false);
            if (fields.failed(res)) return;
            if (of.empty()) of = player;
            auto outcome = store_->getUserData(player, of);
            if (auto* failure = std::get_if<Failure>(&outcome)) return sendFailure(res, *failure);
            // Starts as an object so that a player without entries gets {} rather than null.
            json data = json::object();
            for (const auto& [key, entry] : std::get<playerdata::UserData>(outcome))
                data[key] = {{"value", entry.value}, {"permission", permissionName(entry.isPublic)}};
            sendJson(res, json{{"playerId", of}, {"data", data}});
        }));

        router.post("/v1/user-data/update", authed([this](const std::string& player, const json& body,
                                                          HttpResponse& res) {
            Fields fields(body);
            if (!checkOwnPlayer(fields, player, res)) return;
            const json* data = fields.object("data");
            const std::string permission = fields.string("permission", false);
            // Past this point data is not null, because object() records an error whenever it
            // returns null.
            if (fields.failed(res)) return;
            // Applies to all keys in the request. With permission left out they become private,
            // including keys that were public before.
            bool isPublic = false;
            if (permission == "public") {
                isPublic = true;
            } else if (!permission.empty() && permission != "private") {
                return sendError(res, 400, "InvalidRequest", "permission must be \"public\" or \"private\"");
            }
            std::vector<std::pair<std::string, std::string>> changes;
            for (const auto& [key, value] : data->items()) {
                // All values are checked before the store is called, so one wrong type means
                // nothing is written.
                if (!value.is_string())
                    return sendError(res, 400, "InvalidRequest", "the value of " + key + " must be a string");
                changes.emplace_back(key, value.get<std::string>());
            }
            if (auto failure = store_->updateUserData(player, changes, isPublic, nowSeconds()))
                return sendFailure(res, *failure);
            sendJson(res, json::object());
        }));

        router.post("/v1/auth/realtime-token", authed([this](const std::string& player, const json& body,
                                                             HttpResponse& res) {
            Fields fields(body);
            const std::string applicationId = fields.string("applicationId", true);
            if (fields.failed(res)) return;
            // Checked here because the application id goes into the token and does not pass
            // through the store, which checks its own arguments.
            if (auto bad = playerdata::checkText("applicationId", applicationId, Limits::applicationIdBytes))
                return sendFailure(res, *bad);
            // At 1700000000 this gives 1700086400. The same value is signed into the token call
            // and returned, so the caller knows when to ask for a new one.
            const std::int64_t expiresAt = nowSeconds() + kRealtimeTokenSeconds;
            sendJson(res, json{{"token", issueAuthToken(secret_, player, applicationId, expiresAt)},
                               {"expiresAt", expiresAt}});
        }));

        router.post("/v1/friends/list", authed([this](const std::string& player, const json& body,
                                                      HttpResponse& res) {
            Fields fields(body);
            if (!checkOwnPlayer(fields, player, res)) return;
            // Accepted for callers that ask for linked social friends; this service links none.
            fields.boolean("includeSocialFriends", false);
            // The flag's value is dropped, but a flag that is not a boolean still answers 400
            // here.
            if (fields.failed(res)) return;
            auto outcome = store_->friends(player);
            if (auto* failure = std::get_if<Failure>(&outcome)) return sendFailure(res, *failure);
            // An array from the start, so a player without friends gets [] rather than null.
            json list = json::array();
            for (const auto& f : std::get<std::vector<playerdata::FriendEntry>>(outcome))
                list.push_back({{"playerId", f.playerId}, {"username", f.username}});
            sendJson(res, json{{"friends", list}});
        }));

        router.post("/v1/friends/add", authed([this](const std::string& player, const json& body,
                                                     HttpResponse& res) {
            Fields fields(body);
            if (!checkOwnPlayer(fields, player, res)) return;
            const std::string friendId = fields.string("friendPlayerId", true);
            if (fields.failed(res)) return;
            if (auto failure = store_->addFriend(player, friendId, nowSeconds()))
                return sendFailure(res, *failure);
            sendJson(res, json::object());
        }));
        return router;
    }

    std::unique_ptr<PlayerDataStore> store_;
    std::string secret_;
    Clock clock_;
    // Built with the default limits, such as 20 logins at once per address and one more each
    // second after that. Each of its limiters has its own mutex, so handlers call it without a
    // lock here.
    playerdata::LoginThrottle throttle_;
    // Guards the two fields below.
    std::mutex healthMutex_;
    std::optional<std::chrono::system_clock::time_point> lastHealthCheck_;
    // Empty when the last check passed; a failure stays here and is answered until the next check
    // replaces it.
    std::optional<Failure> healthFailure_;
    std::unique_ptr<http::Server> server_;  // last: stopped and destroyed before what its handlers use
    std::string description_;
};

}  // namespace

// Returns null with error set when an option is missing or the store cannot be opened.
std::unique_ptr<RunningService> startPlayerDataService(const ServiceOptions& options,
                                                       std::string& error) {
    if (options.sharedSecret.empty()) {
        error = "no shared secret to sign realtime tokens with";
        return nullptr;
    }
    if (options.dataDir.empty()) {
        error = "no data folder";
        return nullptr;
    }
    // Must come before the store, which creates or opens its database file inside this folder.
    if (!store::makePrivateFolder(options.dataDir, error)) return nullptr;
    std::unique_ptr<PlayerDataStore> store;
    try {
        // The constructor opens the file and runs the migrations; either can throw StoreError,
        // which becomes the error text here.
        store = std::make_unique<PlayerDataStore>(options.dataDir / "playerdata.sqlite3");
    } catch (const store::StoreError& e) {
        error = e.what();
        return nullptr;
    }
    auto running = std::make_unique<PlayerDataRunning>(std::move(store), options.sharedSecret, options.clock);
    // On failure running goes out of scope, which also destroys the store it took over.
    if (!running->start(options.bind, options.port, error)) return nullptr;
    return running;
}

}  // namespace ludo::server
