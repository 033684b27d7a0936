// The player-data service over HTTP + JSON (cpp-httplib on its own thread pool). Routes, request
// checking and the answer shapes live here; the rules live in PlayerDataStore. The only JSON code
// of the service is in this file.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/engine/log.h"
#include "server/app/running_service.h"
#include "server/auth/auth_token.h"
#include "server/playerdata/playerdata_store.h"
#include "server/store/sqlite_store.h"

namespace ludo::server {

namespace {

using nlohmann::json;
using playerdata::ErrorCode;
using playerdata::Failure;
using playerdata::Limits;
using playerdata::PlayerDataStore;

constexpr const char* kTicketHeader = "X-Session-Ticket";
constexpr std::int64_t kRealtimeTokenSeconds = 24 * 3600;
constexpr std::size_t kWorkerThreads = 32;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int statusOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidRequest: return 400;
        case ErrorCode::NotAuthenticated: return 401;
        case ErrorCode::Forbidden: return 403;
        case ErrorCode::NotFound: return 404;
        case ErrorCode::Conflict: return 409;
        case ErrorCode::Internal: return 500;
    }
    return 500;
}

const char* nameOf(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidRequest: return "InvalidRequest";
        case ErrorCode::NotAuthenticated: return "NotAuthenticated";
        case ErrorCode::Forbidden: return "Forbidden";
        case ErrorCode::NotFound: return "NotFound";
        case ErrorCode::Conflict: return "Conflict";
        case ErrorCode::Internal: return "Internal";
    }
    return "Internal";
}

void sendJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
    sendJson(res, json{{"error", {{"code", code}, {"message", message}}}}, status);
}

void sendFailure(httplib::Response& res, const Failure& failure) {
    sendError(res, statusOf(failure.code), nameOf(failure.code), failure.message);
}

// Reads the request body's fields; the first problem found is kept and answered.
class Fields {
public:
    explicit Fields(const json& body) : body_(body) {}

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

    bool boolean(const char* name, bool fallback) {
        auto it = body_.find(name);
        if (it == body_.end() || it->is_null()) return fallback;
        if (!it->is_boolean()) {
            setError(std::string(name) + " must be true or false");
            return fallback;
        }
        return it->get<bool>();
    }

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

    void setError(std::string message) {
        if (!error_) error_ = std::move(message);
    }
    // Answers 400 and returns true when some field was wrong.
    bool failed(httplib::Response& res) const {
        if (!error_) return false;
        sendError(res, 400, "InvalidRequest", *error_);
        return true;
    }

private:
    const json& body_;
    std::optional<std::string> error_;
};

// A JSON object or an answered 400.
std::optional<json> parseObject(const httplib::Request& req, httplib::Response& res) {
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
bool checkOwnPlayer(Fields& fields, const std::string& player, httplib::Response& res) {
    const std::string named = fields.string("playerId", false);
    if (fields.failed(res)) return false;
    if (!named.empty() && named != player) {
        sendError(res, 403, "Forbidden", "a session ticket acts only for its own player");
        return false;
    }
    return true;
}

const char* permissionName(bool isPublic) { return isPublic ? "public" : "private"; }

class PlayerDataRunning final : public RunningService {
public:
    PlayerDataRunning(std::unique_ptr<PlayerDataStore> store, std::string secret)
        : store_(std::move(store)), secret_(std::move(secret)) {}
    ~PlayerDataRunning() override { stop(); }

    bool start(const std::string& bind, std::uint16_t port, std::string& error) {
        // Without these a keep-alive client stalls on Nagle against delayed ACKs, and every
        // connection holds one pool thread for its whole life.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(100000);
        // An idle keep-alive connection holds its thread until this runs out, and stop() waits for
        // it: long enough to cover a client's burst of calls, short enough for a prompt stop.
        server_.set_keep_alive_timeout(2);
        server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        server_.set_payload_max_length(Limits::requestBodyBytes);
        // httplib's default sets SO_REUSEPORT, which lets a second instance share the port and
        // take part of the traffic; a taken port must fail the start instead.
        server_.set_socket_options([this](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listenSocket_ = sock;
        });
        routes();
        int bound = -1;
        if (port == 0) {
            bound = server_.bind_to_any_port(bind);
        } else if (server_.bind_to_port(bind, port)) {
            bound = port;
        }
        if (bound <= 0) {
            error = "cannot listen on " + bind + ":" + std::to_string(port);
            return false;
        }
        // The library listens with a backlog of 5: a burst of connects overflows it and the
        // kernel makes the extra clients retry after a second. Listening again only resizes it.
        if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
        port_ = static_cast<std::uint16_t>(bound);
        description_ = "playerdata listening on " + bind + ":" + std::to_string(port_);
        // The socket already listens, so clients may connect before this thread gets going.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        return true;
    }

    std::string describe() const override { return description_; }
    std::uint16_t port() const override { return port_; }

    void stop() override {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

private:
    using Authed = std::function<void(const std::string& player, const json& body, httplib::Response&)>;

    // Wraps a route: ticket check, body parse, and a JSON 500 for anything unexpected.
    httplib::Server::Handler authed(Authed handler) {
        return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] {
                auto who = store_->authenticate(req.get_header_value(kTicketHeader), nowSeconds());
                if (auto* failure = std::get_if<Failure>(&who)) return sendFailure(res, *failure);
                auto body = parseObject(req, res);
                if (!body) return;
                handler(std::get<std::string>(who), *body, res);
            });
        };
    }

    template <class Fn>
    static void guarded(httplib::Response& res, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::process().error(std::string("playerdata: request failed: ") + e.what());
            sendError(res, 500, "Internal", "the service failed to answer");
        }
    }

    void routes() {
        server_.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
            sendJson(res, json{{"status", "ok"}});
        });

        server_.Post("/v1/login/custom-id", [this](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] {
                auto body = parseObject(req, res);
                if (!body) return;
                Fields fields(*body);
                const std::string titleId = fields.string("titleId", true);
                const std::string customId = fields.string("customId", true);
                const bool create = fields.boolean("createAccount", false);
                if (fields.failed(res)) return;
                auto outcome = store_->loginWithCustomId(titleId, customId, create, nowSeconds());
                if (auto* failure = std::get_if<Failure>(&outcome)) return sendFailure(res, *failure);
                const auto& login = std::get<playerdata::LoginResult>(outcome);
                sendJson(res, json{{"playerId", login.playerId},
                                   {"newlyCreated", login.newlyCreated},
                                   {"sessionTicket", login.sessionTicket}});
            });
        });

        server_.Post("/v1/user-data/get", authed([this](const std::string& player, const json& body,
                                                        httplib::Response& res) {
            Fields fields(body);
            std::string of = fields.string("playerId", false);
            if (fields.failed(res)) return;
            if (of.empty()) of = player;
            auto outcome = store_->getUserData(player, of);
            if (auto* failure = std::get_if<Failure>(&outcome)) return sendFailure(res, *failure);
            json data = json::object();
            for (const auto& [key, entry] : std::get<playerdata::UserData>(outcome))
                data[key] = {{"value", entry.value}, {"permission", permissionName(entry.isPublic)}};
            sendJson(res, json{{"playerId", of}, {"data", data}});
        }));

        server_.Post("/v1/user-data/update", authed([this](const std::string& player, const json& body,
                                                           httplib::Response& res) {
            Fields fields(body);
            if (!checkOwnPlayer(fields, player, res)) return;
            const json* data = fields.object("data");
            const std::string permission = fields.string("permission", false);
            if (fields.failed(res)) return;
            bool isPublic = false;
            if (permission == "public") {
                isPublic = true;
            } else if (!permission.empty() && permission != "private") {
                return sendError(res, 400, "InvalidRequest", "permission must be \"public\" or \"private\"");
            }
            std::vector<std::pair<std::string, std::string>> changes;
            for (const auto& [key, value] : data->items()) {
                if (!value.is_string())
                    return sendError(res, 400, "InvalidRequest", "the value of " + key + " must be a string");
                changes.emplace_back(key, value.get<std::string>());
            }
            if (auto failure = store_->updateUserData(player, changes, isPublic, nowSeconds()))
                return sendFailure(res, *failure);
            sendJson(res, json::object());
        }));

        server_.Post("/v1/auth/realtime-token", authed([this](const std::string& player,
                                                              const json& body, httplib::Response& res) {
            Fields fields(body);
            const std::string applicationId = fields.string("applicationId", true);
            if (fields.failed(res)) return;
            if (auto bad = playerdata::checkText("applicationId", applicationId, Limits::applicationIdBytes))
                return sendFailure(res, *bad);
            const std::int64_t expiresAt = nowSeconds() + kRealtimeTokenSeconds;
            sendJson(res, json{{"token", issueAuthToken(secret_, player, applicationId, expiresAt)},
                               {"expiresAt", expiresAt}});
        }));

        server_.Post("/v1/friends/list", authed([this](const std::string& player, const json& body,
                                                       httplib::Response& res) {
            Fields fields(body);
            if (!checkOwnPlayer(fields, player, res)) return;
            // Accepted for callers that ask for linked social friends; this service links none.
            fields.boolean("includeSocialFriends", false);
            if (fields.failed(res)) return;
            auto outcome = store_->friends(player);
            if (auto* failure = std::get_if<Failure>(&outcome)) return sendFailure(res, *failure);
            json list = json::array();
            for (const auto& f : std::get<std::vector<playerdata::FriendEntry>>(outcome))
                list.push_back({{"playerId", f.playerId}, {"username", f.username}});
            sendJson(res, json{{"friends", list}});
        }));

        server_.Post("/v1/friends/add", authed([this](const std::string& player, const json& body,
                                                      httplib::Response& res) {
            Fields fields(body);
            if (!checkOwnPlayer(fields, player, res)) return;
            const std::string friendId = fields.string("friendPlayerId", true);
            if (fields.failed(res)) return;
            if (auto failure = store_->addFriend(player, friendId, nowSeconds()))
                return sendFailure(res, *failure);
            sendJson(res, json::object());
        }));

        // Unknown routes, wrong methods and oversized bodies get the same JSON error shape.
        server_.set_error_handler(httplib::Server::HandlerWithResponse(
            [](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const std::string message = res.status == 404   ? "no such route"
                                        : res.status == 413 ? "the request body is too large"
                                                            : "the request was refused";
            sendError(res, res.status, res.status == 404 ? "NotFound" : "InvalidRequest", message);
            return httplib::Server::HandlerResponse::Handled;
        }));
    }

    httplib::Server server_;
    std::unique_ptr<PlayerDataStore> store_;
    std::string secret_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    int listenSocket_ = -1;
    std::string description_;
};

}  // namespace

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
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        error = "cannot create " + options.dataDir.string() + ": " + ec.message();
        return nullptr;
    }
    std::unique_ptr<PlayerDataStore> store;
    try {
        store = std::make_unique<PlayerDataStore>(options.dataDir / "playerdata.sqlite3");
    } catch (const store::StoreError& e) {
        error = e.what();
        return nullptr;
    }
    auto running = std::make_unique<PlayerDataRunning>(std::move(store), options.sharedSecret);
    if (!running->start(options.bind, options.port, error)) return nullptr;
    return running;
}

}  // namespace ludo::server
