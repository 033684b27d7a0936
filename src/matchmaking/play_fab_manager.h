// The app's long-lived network manager. It signs the player in at the player-data service (keyed
// by the device's identifier), loads or creates his statistics, gets the realtime token and
// connects the room and chat services; then seats him at a table: a random public room whose "m"
// is mode + type + amount, or a private room by an 8-digit code. The room's master waits for
// humans, fills free seats with bots (announced so that every client seats the same ones) and
// starts the match; every client loads the match scene. It also carries the chat side:
// invitations to a private table and presence.
//
// Everything runs on the engine's main loop: service answers, room callbacks and events arrive
// inside the engine's servicing of the clients, timers are the component's named delayed calls.
// Whatever peers send (room properties, event contents, chat texts) is checked and dropped with a
// warning when it is not what the game writes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundations/api_records.h"
#include "matchmaking/i_matching_screen.h"
#include "matchmaking/matchmaking_settings.h"
#include "platform/engine/engine.h"
#include "platform/services/services.h"

namespace ludo {

class PlayFabManager : public Component {
public:
    PlayFabManager() = default;
    explicit PlayFabManager(MatchmakingSettings settings) : settings_(std::move(settings)) {}

    // Also in GameManager PlayFabId: the room nickname and chat user id.
    std::string PlayFabId;
    std::string authToken;
    std::shared_ptr<ChatService> chatClient;
    std::vector<PicturePtr> avatarSprites;
    bool roomOwner = false;
    float currentCount = 0;  // the wait before bots, seconds

    // --- sign-in and connection -------------------------------------------------------------
    void OnLogin(bool success, LoginData& loginData);
    void UserLogin();
    void getPlayerDataRequest();
    void setInitNewAccountData(std::map<std::string, std::string> olddata);
    void GetPhotonToken();
    void OnPhotonAuthenticationSuccess(const std::string& token);
    void connectToChat();
    void loadImagemy(const std::string& url);
    // A uniformly chosen built-in avatar; none when the app has no avatars.
    PicturePtr GetRandomSprite();
    // Signs out completely: clears the player, disconnects, deletes the stored settings, loads
    // "LoginSplash" and destroys the manager's object. (The connection-lost controller belongs to
    // the app shell, which removes its own object on the same Logout.)
    void switchUser();
    void DisconnecteFromPhoton();
    void OnPlayFabError(const PlayerDataError& error);

    // --- rooms ------------------------------------------------------------------------------
    void startRandomGame();
    void JoinRoomAndStartGame();
    void CreatePrivateRoom();
    // Joins a private room by its code at the chosen amount; the amount goes into the room's pot
    // once inside (what the table selection's join-by-code does).
    void joinPrivateRoom(const std::string& code);
    void WaitForNewPlayer();
    void StartGame();
    void startGameScene();
    void LoadGameScene();
    int GetFirstFreeSlot();
    void getOpponentData(const UserDataMap& data, int index, const std::string& id);
    // Adds the entry amount to the private room's pot "pc" as a compare-and-set on the value this
    // client last saw; when another joiner's write came first it tries again on the fresh value.
    void IncrementPayoutCoins();
    // The table key of the current choice: mode name + type name + amount.
    std::string tableKey() const;

    // --- bots -------------------------------------------------------------------------------
    // Replace the bot script / name indices with the room's; a text that is not one is refused
    // whole (false, a warning) and the previous one stays.
    bool extractBotMoves(const std::string& data);
    bool extractJoinedBotIndices(const std::string& data);
    void StartGameWithBots();
    void LoadBots();
    void AddBots();

    // --- room events ------------------------------------------------------------------------
    void OnEvent(std::uint8_t code, const EventContent& content, int sender);

    // --- chat -------------------------------------------------------------------------------
    void challengeFriend(const std::string& id, const std::string& message);
    // Opens a private room at the current amount and, once it exists, invites the chat user id to
    // it (the room code travels in the invitation's last field).
    void inviteToPrivateRoom(const std::string& id);
    void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string& channel);

    // The matching screen (a component implementing IMatchingScreen); held by handle.
    void setMatchingScreen(Component* screen);
    IMatchingScreen* matchingScreen() const;

    const MatchmakingSettings& settings() const { return settings_; }
    bool lobbyJoinedOnce() const { return lobbyJoinedOnce_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::shared_ptr<RoomService> room() const;
    std::shared_ptr<PlayerDataService> playerData() const;
    void onLoginResult(const LoginWithCustomIdResult& result);
    void onLoginError(const PlayerDataError& error);
    void onLobbyJoined();
    void onRoomJoined();
    void onRoomCreated();
    void onCreateFailed(int code, const std::string& message);
    void onJoinFailed(int code, const std::string& message);
    void onPlayerEntered(const Player& player);
    void onPlayerLeft(const Player& player);
    void onMasterSwitched(const Player& newMaster);
    void onRoomLeft();
    void onSetPropertiesFailed(int code);
    void closeRoom();
    void requestOpponentData(int slot, const std::string& id);
    Sequence joinRandomSequence(std::string key);
    Sequence createPublicRoomSequence();
    Sequence menuSceneLoad();
    Sequence addBot(int index, std::string botName);
    void stopBotSequences();
    const std::string& roomAppId() const;
    const std::string& chatAppId() const;
    void activateLoading(bool on);
    void listenToChat(ChatService& chat);

    MatchmakingSettings settings_;
    ListenerToken eventToken_;
    ListenerToken callbacksToken_;
    bool listeningToLogin_ = false;
    int chatFailures_ = 0;
    bool drivesRoom_ = false;  // this manager connected the room service (after its sign-in)
    bool lobbyJoinedOnce_ = false;
    bool creatingPrivate_ = false;
    int createFailures_ = 0;
    int potAttempts_ = 0;  // tries of the pending pot increment; 0: none pending
    double userDataRetryDelay_ = 0;
    std::string pendingInvite_;
    std::vector<SequenceId> botSequences_;
    Ref<Component> screen_;
};

}  // namespace ludo
