// Request bodies and answer parsing for the player-data client; the only JSON code of the client.
#include "platform/services/playerdata/http_playerdata_service.h"

#include <nlohmann/json.hpp>

namespace ludo {

namespace {

using nlohmann::json;

// Headers are handed over as whole "Name: value" lines, so the colon and space belong to the
// prefix and the ticket is appended directly.
constexpr const char* kTicketHeader = "X-Session-Ticket: ";

// An empty weak_ptr and an expired one both answer true to expired(), yet an empty one here means
// "no bound" while an expired one means "drop the callback". Owner order tells them apart: an
// empty pointer is equivalent only to other empty ones, so if either side sorts before the other,
// the token was made from a real owner, even if that owner is gone by now.
bool bound(const CallbackLifetime& lifetime) {
    const CallbackLifetime none;
    return lifetime.owner_before(none) || none.owner_before(lifetime);
}

// The service's own message for an error answer, else a description of what came back.
std::string errorMessage(const HttpResponse& response) {
    // A transport failure has no body worth reading, so its own text is used as it is.
    if (response.networkError) return response.errorText;
    // The false argument turns parse exceptions off: text that is not JSON gives a discarded
    // value, for which is_object() is false. A 502 with an HTML page thus ends as "the player-data
    // service answered HTTP 502", while {"error":{"message":"no such player"}} gives "no such
    // player".
    json body = json::parse(response.body, nullptr, false);
    if (body.is_object()) {
        auto error = body.find("error");
        if (error != body.end() && error->is_object()) {
            auto message = error->find("message");
            if (message != error->end() && message->is_string()) return message->get<std::string>();
        }
    }
    return "the player-data service answered HTTP " + std::to_string(response.status);
}

// Reads a field of an answer; a missing or wrongly typed one leaves a message in error.
std::string stringField(const json& object, const char* name, std::string& error) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        // The first message is kept, so a caller can read several fields in a row and check error
        // once at the end; if both playerId and sessionTicket are missing, the report names
        // playerId.
        if (error.empty()) error = std::string("the answer lacks the text field ") + name;
        return {};
    }
    return it->get<std::string>();
}

// On failure the result is an empty object, not the bad value, so callers may go on looking up
// fields before they check error. The message set here also survives those lookups, because
// stringField does not overwrite it.
json parseAnswer(const std::string& body, std::string& error) {
    json answer = json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        error = "the player-data service sent an answer that is not a JSON object";
        return json::object();
    }
    return answer;
}

}  // namespace

HttpPlayerDataService::HttpPlayerDataService(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

HttpPlayerDataService::~HttpPlayerDataService() = default;

void HttpPlayerDataService::setTitleId(const std::string& titleId) { titleId_ = titleId; }

// Queues a failure for the next service() so that the caller never sees its callback run inside
// its own call.
void HttpPlayerDataService::failLater(Failed failed, std::string message, CallbackLifetime lifetime) {
    // Must be worked out before the capture below moves lifetime away, and kept as a flag because
    // an expired token alone does not say whether there was an owner.
    const bool isBound = bound(lifetime);
    deferred_.push_back([failed = std::move(failed), message = std::move(message),
                         lifetime = std::move(lifetime), isBound] {
        // These entries bypass HttpClient and its owner check, so the same rule is applied here by
        // hand, at the time of running rather than of queuing.
        if (isBound && lifetime.expired()) return;
        if (failed) failed(PlayerDataError{message});
    });
}

// The common path of every route. Exactly one outcome is reported: onSuccess either runs the
// caller's done and leaves error empty, or fills error and leaves done alone, and a filled error
// goes to failed. A new Parse must keep to that, or the caller could hear both.
void HttpPlayerDataService::call(const std::string& route, std::string body, bool needsTicket,
                                 Parse onSuccess, Failed failed, CallbackLifetime lifetime) {
    HttpRequestOptions options;
    if (needsTicket) {
        // The ticket is read when the call is made, not when it is sent on. A call made while the
        // login is still under way therefore fails, so calls that need a ticket belong in the
        // login's done or later.
        if (sessionTicket_.empty())
            return failLater(std::move(failed), "not logged in to the player-data service",
                             std::move(lifetime));
        options.headers.push_back(kTicketHeader + sessionTicket_);
    }
    // Small bodies: a plain Content-Length is cheaper than chunks.
    options.chunkedTransfer = false;
    http_.postJson(
        baseUrl_ + route, std::move(body),
        [onSuccess = std::move(onSuccess), failed = std::move(failed)](const HttpResponse& response) {
            // Any 2xx counts as success; redirects and 4xx/5xx that reach this point become
            // failures.
            if (response.networkError || response.status < 200 || response.status >= 300) {
                if (failed) failed(PlayerDataError{errorMessage(response)});
                return;
            }
            std::string error;
            // Called without a null check, unlike failed and the done callbacks, so each route has
            // to pass a real function.
            onSuccess(response.body, error);
            if (!error.empty() && failed) failed(PlayerDataError{error});
        },
        lifetime, std::move(options));
}

// Goes out without a ticket and is the one place that stores one. Capturing this is possible
// because http_ is a member: its destructor drops running requests, so no completion outlives the
// service.
void HttpPlayerDataService::loginWithCustomId(const std::string& customId, bool createAccount,
                                              Done<LoginWithCustomIdResult> done, Failed failed,
                                              CallbackLifetime lifetime) {
    json body{{"titleId", titleId_}, {"customId", customId}, {"createAccount", createAccount}};
    call("/v1/login/custom-id", body.dump(), false,
         [this, done = std::move(done)](const std::string& text, std::string& error) {
             json answer = parseAnswer(text, error);
             LoginWithCustomIdResult result;
             result.PlayFabId = stringField(answer, "playerId", error);
             result.SessionTicket = stringField(answer, "sessionTicket", error);
             auto created = answer.find("newlyCreated");
             // Optional, unlike the two text fields: a missing or non-boolean value reads as false
             // and does not fail the login.
             result.NewlyCreated = created != answer.end() && created->is_boolean() && created->get<bool>();
             // An incomplete answer leaves the ticket and player id of an earlier login in place.
             if (!error.empty()) return;
             // Stored before done runs, so that done can already make calls that need the ticket.
             sessionTicket_ = result.SessionTicket;
             playerId_ = result.PlayFabId;
             if (done) done(result);
         },
         std::move(failed), std::move(lifetime));
}

void HttpPlayerDataService::getUserData(const std::string& playFabId, Done<UserDataMap> done,
                                        Failed failed, CallbackLifetime lifetime) {
    json body = json::object();
    // With an empty id the field is left out and the body is just {}, rather than carrying an
    // empty playerId.
    if (!playFabId.empty()) body["playerId"] = playFabId;
    call("/v1/user-data/get", body.dump(), true,
         [done = std::move(done)](const std::string& text, std::string& error) {
             json answer = parseAnswer(text, error);
             auto data = answer.find("data");
             // Testing error first keeps the message from parseAnswer when the text was not an
             // object at all.
             if (error.empty() && (data == answer.end() || !data->is_object()))
                 error = "the answer lacks the data object";
             if (!error.empty()) return;
             UserDataMap map;
             for (const auto& [key, entry] : data->items()) {
                 // One bad entry rejects the whole answer; done never gets a partly filled map.
                 if (!entry.is_object()) {
                     error = "the answer's entry " + key + " is not an object";
                     return;
                 }
                 UserDataRecord record;
                 record.Value = stringField(entry, "value", error);
                 auto permission = entry.find("permission");
                 // Only the exact text "private" gives Private; a missing field or any other value
                 // falls back to Public, the default of UserDataRecord.
                 record.Permission = permission != entry.end() && *permission == "private"
                                         ? UserDataPermission::Private
                                         : UserDataPermission::Public;
                 if (!error.empty()) return;
                 map.emplace(key, std::move(record));
             }
             if (done) done(map);
         },
         std::move(failed), std::move(lifetime));
}

void HttpPlayerDataService::updateUserData(const std::map<std::string, std::string>& changes,
                                           UserDataPermission permission, Ok done, Failed failed,
                                           CallbackLifetime lifetime) {
    // Starting from an explicit object makes an empty change set go out as {} instead of null.
    json data = json::object();
    for (const auto& [key, value] : changes) data[key] = value;
    json body{{"data", data},
              {"permission", permission == UserDataPermission::Public ? "public" : "private"}};
    // The answer's body is not read: a 2xx status alone counts as success.
    call("/v1/user-data/update", body.dump(), true,
         [done = std::move(done)](const std::string&, std::string&) {
             if (done) done();
         },
         std::move(failed), std::move(lifetime));
}

void HttpPlayerDataService::getPhotonAuthenticationToken(const std::string& applicationId,
                                                         Done<std::string> done, Failed failed,
                                                         CallbackLifetime lifetime) {
    json body{{"applicationId", applicationId}};
    call("/v1/auth/realtime-token", body.dump(), true,
         [done = std::move(done)](const std::string& text, std::string& error) {
             json answer = parseAnswer(text, error);
             std::string token = stringField(answer, "token", error);
             // An empty token string still counts as a token; only a missing or non-text one is an
             // error.
             if (error.empty() && done) done(token);
         },
         std::move(failed), std::move(lifetime));
}

void HttpPlayerDataService::getFriendsList(bool includeFacebookFriends,
                                           Done<std::vector<FriendInfo>> done, Failed failed,
                                           CallbackLifetime lifetime) {
    // The name on the wire differs from the parameter's name.
    json body{{"includeSocialFriends", includeFacebookFriends}};
    call("/v1/friends/list", body.dump(), true,
         [done = std::move(done)](const std::string& text, std::string& error) {
             json answer = parseAnswer(text, error);
             auto friends = answer.find("friends");
             // An empty array is a valid answer and yields an empty list; only a missing or
             // non-array value is an error.
             if (error.empty() && (friends == answer.end() || !friends->is_array()))
                 error = "the answer lacks the friends list";
             if (!error.empty()) return;
             std::vector<FriendInfo> list;
             for (const auto& entry : *friends) {
                 if (!entry.is_object()) {
                     error = "a friends entry is not an object";
                     return;
                 }
                 FriendInfo info;
                 info.FriendPlayFabId = stringField(entry, "playerId", error);
                 auto name = entry.find("username");
                 // A friend without a username is kept with an empty Username, whereas a missing
                 // playerId fails the whole list.
                 if (name != entry.end() && name->is_string()) info.Username = name->get<std::string>();
                 if (!error.empty()) return;
                 list.push_back(std::move(info));
             }
             if (done) done(list);
         },
         std::move(failed), std::move(lifetime));
}

void HttpPlayerDataService::addFriend(const std::string& friendPlayFabId, Ok done, Failed failed,
                                      CallbackLifetime lifetime) {
    json body{{"friendPlayerId", friendPlayFabId}};
    // As with updateUserData, the status decides and the body is ignored.
    call("/v1/friends/add", body.dump(), true,
         [done = std::move(done)](const std::string&, std::string&) {
             if (done) done();
         },
         std::move(failed), std::move(lifetime));
}

void HttpPlayerDataService::service() {
    // Failures found before sending (no ticket yet) run first, then what the network brought.
    std::deque<std::function<void()>> ready;
    // Taking the queue out first means a callback that makes another ticketless call appends to
    // the fresh deferred_, not to the queue being walked. That new failure waits for the next
    // service(), so a caller that retries at once cannot keep this loop running forever.
    ready.swap(deferred_);
    for (auto& run : ready) run();
    http_.service();
}

}  // namespace ludo
