/*
 * Connects the matchmaking manager to concrete services and to the app's backend client. Rooms and
 * player data are created once and serviced by the engine, while a chat client is built on each
 * call and left to its caller to service.
 */
#include "matchmaking/matchmaking_settings.h"

#include "backend/api_manager.h"
#include "platform/engine/engine.h"
#include "platform/services/chat/chat_client.h"
#include "platform/services/playerdata/http_playerdata_service.h"
#include "platform/services/room/room_client.h"

namespace ludo {

void wireMatchmakingServices(Engine& engine, const MatchmakingSettings& settings) {
    Services& services = engine.Instance<Services>();
    Engine* e = &engine;
    // A slot that is already filled is kept, so a service put there earlier, such as a test's,
    // wins.
    if (!services.room) {
        std::shared_ptr<RoomService> room = makeEnetRoomService([e] { return e->time(); }, engine.log());
        // Registered before the move below, which empties the local pointer.
        engine.addServiced(room);
        services.room = std::move(room);
    }
    if (!services.playerData) {
        auto data = std::make_shared<HttpPlayerDataService>(settings.playerDataUrl);
        engine.addServiced(std::static_pointer_cast<FrameServiced>(data));
        services.playerData = std::move(data);
    }
}

void connectBackendHooks(Engine& engine, MatchmakingSettings& settings) {
    Engine* e = &engine;
    settings.activateLoading = [e](bool on) { APIManager::Instance(*e).ActivateLoading(on); };
    settings.refreshLobbyBalance = [e] {
        APIManager& api = APIManager::Instance(*e);
        if (api.coinState != GetCoin::Login) api.UpdateCoins(GetCoin::Lobby);
    };
}

std::shared_ptr<ChatService> makeChatClient(Engine& engine, const MatchmakingSettings& settings) {
    Engine* e = &engine;
    net::Endpoint endpoint;
    endpoint.host = settings.realtimeServer;
    endpoint.port = settings.realtimePort;
    // The clock is read through the engine pointer whenever the lambda runs, so the engine must
    // outlive the chat client.
    return makeEnetChatService(endpoint, [e] { return e->time(); }, engine.log());
}

}  // namespace ludo
