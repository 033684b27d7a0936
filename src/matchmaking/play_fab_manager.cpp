/*
 * Takes a signed-in player through to a running match. Login leads to user data, then to an
 * authentication token, which opens both the room and the chat connection. Once in the lobby, a
 * random join, a created room or a private code leads into a room, where opponents are seated,
 * bots fill the gaps after a wait, and the game scene loads by room event. Opponents, counts and
 * flags are shared through GameManager; the matching screen hears of seats through
 * IMatchingScreen. Answers arrive later, so callbacks check a Ref before they act.
 */
#include "matchmaking/play_fab_manager.h"

#include <algorithm>
#include <typeindex>

#include "foundations/enums.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/my_player_data.h"
#include "foundations/pref_manager.h"
#include "foundations/safe_int.h"
#include "foundations/static_strings.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "matchmaking/photon_chat_listener.h"
#include "platform/engine/parse_number.h"
#include "platform/engine/settings_store.h"
#include "platform/services/device/device_identity.h"
#include "rules/bot_script.h"

namespace ludo {
namespace {

// challengeFriend writes this as the first field and OnPrivateMessage searches for it, so clients
// must agree on the text.
constexpr const char* kInviteMarker = "INVITE_TO_PLAY_PRIVATE";
constexpr const char* kInvitationsChannel = "invitationsChannel";
constexpr const char* kRoomVersion = "8";
constexpr const char* kChatVersion = "1.4";
// Pause in seconds between checks while a sequence waits for the lobby.
constexpr double kRetryStep = 0.05;
// The user-data request repeats until it succeeds; the pause grows so a service that is down is
// not hammered.
constexpr double kUserDataRetryFirst = 0.5;
constexpr double kUserDataRetryMax = 4.0;
// Creation failures in a row before the player is told (a server that refuses every room).
constexpr int kMaxCreateFailures = 10;
constexpr int kMaxPotAttempts = 16;  // each refusal means another joiner's write landed
constexpr double kChatRetryMax = 8.0;

// Text that is empty or only white space gives an empty string.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Empty parts are kept, so field positions hold: "a;;b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// An integer room property as the game reads it: its decimal text, whatever type it was stored as.
std::optional<int> intProperty(const Room& room, const std::string& key) {
    // Absent, boolean and non-integer values all give nullopt, so a caller that must tell absent
    // from malformed also looks the key up itself. The text "+5" reads as 5.
    const PropertyValue* value = findProperty(room.properties, key);
    if (!value || std::holds_alternative<bool>(*value)) return std::nullopt;
    return parseNumber<int>(propertyText(*value), PlusSign::Accepted);
}

}  // namespace

// --- lifecycle ---------------------------------------------------------------------------------

void PlayFabManager::Awake() {
    gameObject().DontDestroyOnLoad();
    // Must come before the first use of playerData() or room(), since it fills the empty service
    // slots they read.
    wireMatchmakingServices(engine(), settings_);
    if (auto data = playerData()) data->setTitleId(settings_.titleId.empty() ? StaticStrings::PlayFabTitleID : settings_.titleId);

    GameManager& gm = GameManager::Instance(engine());
    gm.playfabManager = this;
    Ref<PlayFabManager> self = this;
    gm.loadImagemy = [self](const std::string& url) {
        if (auto* manager = self.get()) manager->loadImagemy(url);
    };

    auto rooms = room();
    if (!rooms) return;
    // Not bound to drivesRoom_, so start and ready events work on a connection made elsewhere too.
    eventToken_ = rooms->addEventHandler([self](std::uint8_t code, const EventContent& content, int sender) {
        if (auto* m = self.get()) m->OnEvent(code, content, sender);
    });
    // The room flow runs only on a connection this manager made: a room service that someone
    // else connected (the simulator, tools) is left alone apart from the match-control events.
    auto driving = [self]() -> PlayFabManager* {
        // drivesRoom_ turns true in OnPhotonAuthenticationSuccess; until then the callbacks below
        // do nothing.
        auto* m = self.get();
        return m && m->drivesRoom_ ? m : nullptr;
    };
    RoomCallbacks c;
    // Joining the lobby on every return to the master server is what the join and create sequences
    // wait for.
    c.onConnectedToMaster = [driving] {
        if (auto* m = driving())
            if (auto r = m->room()) r->joinLobby();
    };
    c.onLobbyJoined = [driving] { if (auto* m = driving()) m->onLobbyJoined(); };
    // No table matched, so this client opens one with the same key. Clearing creatingPrivate_
    // makes a failed creation retry the public way.
    c.onJoinRandomFailed = [driving](int, const std::string&) {
        if (auto* m = driving()) {
            m->creatingPrivate_ = false;
            m->StartCoroutine(m->createPublicRoomSequence());
        }
    };
    c.onRoomCreated = [driving] { if (auto* m = driving()) m->onRoomCreated(); };
    c.onCreateFailed = [driving](int code, const std::string& message) { if (auto* m = driving()) m->onCreateFailed(code, message); };
    c.onRoomJoined = [driving] { if (auto* m = driving()) m->onRoomJoined(); };
    c.onJoinFailed = [driving](int code, const std::string& message) { if (auto* m = driving()) m->onJoinFailed(code, message); };
    c.onPlayerEntered = [driving](const Player& p) { if (auto* m = driving()) m->onPlayerEntered(p); };
    c.onPlayerLeft = [driving](const Player& p) { if (auto* m = driving()) m->onPlayerLeft(p); };
    c.onMasterSwitched = [driving](const Player& p) { if (auto* m = driving()) m->onMasterSwitched(p); };
    c.onRoomLeft = [driving] { if (auto* m = driving()) m->onRoomLeft(); };
    c.onSetPropertiesFailed = [driving](int code, const std::string&) { if (auto* m = driving()) m->onSetPropertiesFailed(code); };
    callbacksToken_ = rooms->addCallbacks(std::move(c));
}

void PlayFabManager::OnEnable() {
    // Keeps one registration however often the component is enabled; a second listener would start
    // a second login.
    if (listeningToLogin_) return;
    MyEventManager::Instance(engine()).OnLoginResponse.AddListener(this, &PlayFabManager::OnLogin);
    listeningToLogin_ = true;
}

void PlayFabManager::OnDisable() {
    if (!listeningToLogin_) return;
    listeningToLogin_ = false;
    // Only a live event holder: at shutdown it may be gone already, and must not be made again.
    Engine& e = engine();
    if (auto* events = static_cast<MyEventManager*>(e.resolveComponent(e.singletonSlot(typeid(MyEventManager)))))
        events->OnLoginResponse.RemoveListener(this, &PlayFabManager::OnLogin);
}

void PlayFabManager::Start() {
    if (auto r = room()) r->setBackgroundKeepAlive(StaticStrings::photonDisconnectTimeoutLong);
    GameManager::Instance(engine()).playfabManager = this;
    if (auto* holder = StaticGameVariablesController::Find(engine())) avatarSprites = holder->avatars;
}

void PlayFabManager::Update() {
    // connectToChat does not register the chat client with the engine, so it is serviced from this
    // call each frame.
    if (chatClient) chatClient->service();
}

void PlayFabManager::OnDestroy() {
    eventToken_.reset();
    callbacksToken_.reset();
    // GameManager and Services hold the same client and may keep it alive, so its callbacks into
    // this object are cut.
    if (chatClient) chatClient->setCallbacks({});
}

std::shared_ptr<RoomService> PlayFabManager::room() const { return engine().Instance<Services>().room; }
std::shared_ptr<PlayerDataService> PlayFabManager::playerData() const { return engine().Instance<Services>().playerData; }

const std::string& PlayFabManager::roomAppId() const {
    return settings_.roomAppId.empty() ? StaticStrings::PhotonAppID : settings_.roomAppId;
}
const std::string& PlayFabManager::chatAppId() const {
    return settings_.chatAppId.empty() ? StaticStrings::PhotonChatID : settings_.chatAppId;
}

void PlayFabManager::activateLoading(bool on) {
    if (settings_.activateLoading) settings_.activateLoading(on);
}

void PlayFabManager::setMatchingScreen(Component* screen) {
    // Held as a component Ref, so a destroyed screen reads as null; a component that is not an
    // IMatchingScreen clears the registration.
    screen_ = screen && dynamic_cast<IMatchingScreen*>(screen) ? Ref<Component>(screen) : Ref<Component>();
}

IMatchingScreen* PlayFabManager::matchingScreen() const { return dynamic_cast<IMatchingScreen*>(screen_.get()); }

// --- sign-in -----------------------------------------------------------------------------------

void PlayFabManager::OnLogin(bool success, LoginData& loginData) {
    engine().log().info("==============>LOGIN");
    // Email logins go on at once; other types wait while an OTP still has to be verified.
    if (success && (loginData.loginType == LoginType::Email || !loginData.verifyOtp)) UserLogin();
}

// Signs in to the player-data service with an identifier kept in the settings, taken from the
// device the first time. The answer continues in onLoginResult or onLoginError.
void PlayFabManager::UserLogin() {
    activateLoading(true);
    SettingsStore& store = engine().settings();
    std::string id = store.GetString(StaticStrings::UniqueId);
    // Stored once and then reused, so the same installation returns to the same account until
    // switchUser deletes the settings.
    if (id.empty()) {
        id = deviceUniqueIdentifier(settings_.deviceAppId, settings_.deviceIdSources, engine().log());
        store.SetString(StaticStrings::UniqueId, id);
    }
    auto data = playerData();
    if (!data) {
        onLoginError({"no player-data service"});
        return;
    }
    Ref<PlayFabManager> self = this;
    data->loginWithCustomId(
        id, true, [self](const LoginWithCustomIdResult& r) { if (auto* m = self.get()) m->onLoginResult(r); },
        [self](const PlayerDataError& e) { if (auto* m = self.get()) m->onLoginError(e); }, lifetime());
}

// Fills gaps in the stored profile (name, coins, picture), collects the values in olddata, and
// sends them either as part of a new account's data or as an update of an existing one. Both ways
// lead to GetPhotonToken.
void PlayFabManager::onLoginResult(const LoginWithCustomIdResult& result) {
    Engine& e = engine();
    GameManager& gm = GameManager::Instance(e);
    SettingsStore& store = e.settings();
    PlayFabId = result.PlayFabId;
    gm.PlayFabId = PlayFabId;
    e.log().info("PlayFabId: " + PlayFabId);

    std::map<std::string, std::string> olddata;
    // A player without a name becomes "Guest" plus six random digits, and the name is stored so
    // the next login keeps it.
    if (store.GetString(StaticStrings::Username).empty()) {
        std::string name = "Guest";
        for (int i = 0; i < 6; ++i) name += static_cast<char>('0' + e.random().range(0, 9));
        store.SetString(StaticStrings::Username, name);
    }
    olddata[MyPlayerData::PlayerName] = store.GetString(StaticStrings::Username);
    gm.nameMy = store.GetString(StaticStrings::Username);

    if (!store.HasKey(StaticStrings::Coins)) store.SetInt(StaticStrings::Coins, 0);
    // The backend client stores the balance as text; an integer is what this step writes.
    const std::string coinsText = store.GetString(StaticStrings::Coins);
    // Text wins over the integer when both could be read; text that is no integer counts as 0.
    const int coins = coinsText.empty() ? store.GetInt(StaticStrings::Coins) : parseNumber<int>(coinsText, PlusSign::Accepted).value_or(0);
    olddata[MyPlayerData::CoinsKey] = std::to_string(coins);

    if (store.GetString(StaticStrings::UserImage).empty())
        store.SetString(StaticStrings::UserImage, e.Instance<BackendClientState>().defaultAvatarUrl);
    olddata[MyPlayerData::AvatarIndexKey] = store.GetString(StaticStrings::UserImage);
    loadImagemy(store.GetString(StaticStrings::UserImage));

    if (result.NewlyCreated) {
        // A new account has nothing to read back, so its data is built locally. An existing one is
        // updated with the local values and then read, with retries.
        setInitNewAccountData(olddata);
    } else {
        MyPlayerData(e).UpdateUserData(olddata);
        getPlayerDataRequest();
    }

    store.SetString(StaticStrings::LoggedType, "Guest");
    store.Save();
    MyEventManager::Instance(e).OnPlayfabLoggedIn.Dispatch();
}

void PlayFabManager::onLoginError(const PlayerDataError& error) {
    activateLoading(false);
    engine().log().error("Error logging in player with custom ID:" + error.message);
    if (settings_.showConnectionLost) settings_.showConnectionLost();
}

// Builds the initial data of a new account around the values already known on the device, uploads
// it and goes on to the token without waiting for the upload's answer.
void PlayFabManager::setInitNewAccountData(std::map<std::string, std::string> olddata) {
    GameManager& gm = GameManager::Instance(engine());
    gm.myPlayerData = std::make_shared<MyPlayerData>(engine());
    auto values = gm.myPlayerData->InitialUserData(std::move(olddata));
    // Only starts the wait: the menu loads after the lobby is joined, which needs the token
    // requested below.
    if (engine().settings().GetString(StaticStrings::FirstTime) == "NO") StartCoroutine(menuSceneLoad());
    gm.myPlayerData->UpdateUserData(values);
    GetPhotonToken();
}

// Reads the player's own data and only then asks for the token, so the room connection starts with
// myPlayerData in place. An error schedules another read.
void PlayFabManager::getPlayerDataRequest() {
    activateLoading(true);
    auto data = playerData();
    if (!data) return;
    Ref<PlayFabManager> self = this;
    data->getUserData(
        PlayFabId,
        [self](const UserDataMap& map) {
            auto* m = self.get();
            if (!m) return;
            // Back to the short pause, so a later outage starts its retries from the beginning.
            m->userDataRetryDelay_ = 0;
            GameManager::Instance(m->engine()).myPlayerData = std::make_shared<MyPlayerData>(m->engine(), map, true);
            m->GetPhotonToken();
            m->activateLoading(false);
        },
        [self](const PlayerDataError& error) {
            auto* m = self.get();
            if (!m) return;
            // The pauses run 0.5, 1, 2, 4 and then stay at 4 seconds.
            m->userDataRetryDelay_ = m->userDataRetryDelay_ <= 0 ? kUserDataRetryFirst
                                                                   : std::min(m->userDataRetryDelay_ * 2, kUserDataRetryMax);
            m->engine().log().warning("user data not read (" + error.message + "); asking again in " +
                                      std::to_string(m->userDataRetryDelay_) + " s");
            m->Invoke("getPlayerDataRequest", m->userDataRetryDelay_, [self] {
                if (auto* again = self.get()) again->getPlayerDataRequest();
            });
            m->activateLoading(false);
        },
        lifetime());
}

// Checks every 0.1 s and has no time limit: it ends only when the lobby is reached and the menu
// scene is asked for.
Sequence PlayFabManager::menuSceneLoad() {
    for (;;) {
        co_await WaitSeconds(0.1);
        auto r = room();
        if (r && r->inLobby()) {
            activateLoading(false);
            engine().LoadScene("MenuScene");
            co_return;
        }
    }
}

void PlayFabManager::GetPhotonToken() {
    auto data = playerData();
    if (!data) return;
    Ref<PlayFabManager> self = this;
    data->getPhotonAuthenticationToken(
        trim(roomAppId()), [self](const std::string& token) { if (auto* m = self.get()) m->OnPhotonAuthenticationSuccess(token); },
        [self](const PlayerDataError& e) { if (auto* m = self.get()) m->OnPlayFabError(e); }, lifetime());
}

// Opens the room connection with the token, then the chat. The identity must be set before
// connect, because the service takes it along with the connection.
void PlayFabManager::OnPhotonAuthenticationSuccess(const std::string& token) {
    activateLoading(true);
    auto r = room();
    if (!r) return;
    Authentication auth;
    auth.userId = PlayFabId;
    auth.parameters["username"] = PlayFabId;
    auth.parameters["Token"] = token;
    r->setAuthentication(auth);
    // The nickname goes first: the service takes it with the connection.
    r->setNickName(PlayFabId);
    RoomServiceSettings where;
    where.applicationId = trim(roomAppId());
    where.server = settings_.realtimeServer;
    where.port = settings_.realtimePort;
    // Set before connect, so that the first callbacks of this connection are not ignored by the
    // driving check in Awake.
    drivesRoom_ = true;
    r->connect(where, kRoomVersion);
    // Kept because connectToChat reads it now and again on each reconnect.
    authToken = token;
    connectToChat();
}

// Sets the chat's chain of steps: connected leads to the subscription, subscribed to the online
// status, and a disconnect to a scheduled connectToChat.
void PlayFabManager::listenToChat(ChatService& chat) {
    Ref<PlayFabManager> self = this;
    ChatCallbacks c;
    c.onConnected = [self] {
        auto* m = self.get();
        if (!m || !m->chatClient) return;
        // A successful connection resets the count, so the next drop is retried at once.
        m->chatFailures_ = 0;
        m->chatClient->subscribe({kInvitationsChannel});
    };
    c.onSubscribed = [self](const std::vector<std::string>&) {
        if (auto* m = self.get())
            if (m->chatClient) m->chatClient->setOnlineStatus(OnlineStatus::Online);
    };
    // The first reconnect goes at once; a refusal that repeats (a token the server will not take)
    // is retried at a growing pause rather than every frame. The delayed call also keeps the
    // client from being replaced inside its own callback.
    c.onDisconnected = [self](DisconnectCause cause) {
        auto* m = self.get();
        if (!m) return;
        // The pauses are 0, 1, 2, 4, 8 and then 8 seconds: after four failures 0.5 * 16 is 8, and
        // after five 0.5 * 32 is cut to 8. Capping the shift at 5 keeps it from overflowing.
        const double pause = m->chatFailures_ == 0 ? 0.0 : std::min(kChatRetryMax, 0.5 * (1 << std::min(m->chatFailures_, 5)));
        ++m->chatFailures_;
        m->engine().log().warning(std::string("chat disconnected (") + describe(cause) + "); reconnecting");
        m->Invoke("connectToChat", pause, [self] { if (auto* again = self.get()) again->connectToChat(); });
    };
    c.onPrivateMessage = [self](const std::string& sender, const std::string& message, const std::string& channel) {
        if (auto* m = self.get()) m->OnPrivateMessage(sender, message, channel);
    };
    chat.setCallbacks(std::move(c));
}

void PlayFabManager::connectToChat() {
    // A late disconnect report from the old client would otherwise schedule one more reconnect.
    if (chatClient) chatClient->setCallbacks({});
    chatClient = makeChatClient(engine(), settings_);
    GameManager::Instance(engine()).chatClient = chatClient;
    // GameManager, Services and this manager must all point at the new client; a holder left out
    // would go on using the old one.
    engine().Instance<Services>().chat = chatClient;
    if (!chatClient) return;
    listenToChat(*chatClient);
    Authentication auth;
    auth.userId = PlayFabId;
    auth.parameters["username"] = PlayFabId;
    auth.parameters["Token"] = authToken;
    // The chat is reached with the room service's token, which names the room application.
    chatClient->connect(trim(chatAppId()), kChatVersion, auth);
}

// Loads the player's own picture and announces it. The event is sent even when no picture came, so
// listeners should expect avatarMy to be null.
void PlayFabManager::loadImagemy(const std::string& url) {
    engine().log().info("Loading My Image - " + url);
    Ref<PlayFabManager> self = this;
    auto done = [self](PicturePtr picture) {
        auto* m = self.get();
        if (!m) return;
        GameManager& gm = GameManager::Instance(m->engine());
        // The first picture stays; a later load does not replace it until switchUser clears
        // avatarMy.
        if (!gm.avatarMy && picture) gm.avatarMy = std::move(picture);
        MyEventManager::Instance(m->engine()).OnProfilePictureUpdated.Dispatch();
    };
    if (settings_.loadPicture && !url.empty())
        settings_.loadPicture(url, done);
    else
        done(nullptr);
}

PicturePtr PlayFabManager::GetRandomSprite() {
    if (avatarSprites.empty()) return nullptr;
    // The upper bound of range is exclusive, so with five sprites the index runs from 0 to 4.
    return avatarSprites[static_cast<std::size_t>(engine().random().range(0, static_cast<int>(avatarSprites.size())))];
}

// Signs the player out: drops both connections, clears the profile and the stored settings, and
// returns to the login scene.
void PlayFabManager::switchUser() {
    Engine& e = engine();
    GameManager& gm = GameManager::Instance(e);
    gm.nameMy.clear();
    gm.avatarMy = nullptr;
    gm.avatarMyurl.clear();
    if (auto r = room()) r->disconnect();
    if (chatClient) {
        // Cleared before disconnecting, because the disconnect callback would schedule a reconnect
        // with the old identity.
        chatClient->setCallbacks({});
        chatClient->disconnect();
    }
    gm.logged = false;
    gm.resetAllData();
    // This also removes the stored UniqueId and user name, so the next sign-in sets them up again.
    e.settings().DeleteAll();
    e.LoadScene("LoginSplash");
    e.settings().Save();
    // The object is marked to survive scene loads, so it has to be destroyed explicitly.
    e.Destroy(objectRef());
}

void PlayFabManager::DisconnecteFromPhoton() {
    if (auto r = room()) r->disconnect();
}

void PlayFabManager::OnPlayFabError(const PlayerDataError& error) { engine().log().error(error.message); }

// --- lobby and rooms ---------------------------------------------------------------------------

void PlayFabManager::onLobbyJoined() {
    lobbyJoinedOnce_ = true;
    Engine& e = engine();
    // A win record still kept in the preferences is handed to the WinnerAPI listeners each time
    // the lobby is joined.
    auto record = PrefManager::Instance(e).GetCustomPref<WinApiData>(StaticStrings::WinData);
    if (record) {
        e.log().info("Found Win Data");
        MyEventManager::Instance(e).WinnerAPI.Dispatch(*record);
        activateLoading(true);
    } else {
        e.log().info("No WIn Data Found");
    }
    if (settings_.refreshLobbyBalance) settings_.refreshLobbyBalance();
    activateLoading(false);
}

// The matching key of a public table: mode, type and stake run together, so a stake of 100 ends
// the key in "100". The random join filters on it and created rooms carry it, so both must build
// it through this method.
std::string PlayFabManager::tableKey() const {
    const GameManager& gm = GameManager::Instance(engine());
    return std::string(modeName(gm.MyGameMode)) + typeName(gm.MyGameType) + std::to_string(gm.BetAmount);
}

// Prepares the matching screen before searching, because MatchPlayer sets requiredPlayers, which a
// newly created room uses as its size.
void PlayFabManager::startRandomGame() {
    if (auto* screen = matchingScreen()) {
        screen->MatchPlayer();
        screen->setBackButton(true);
    }
    JoinRoomAndStartGame();
}

void PlayFabManager::JoinRoomAndStartGame() {
    std::string key = tableKey();
    engine().log().info("---- " + key);
    StartCoroutine(joinRandomSequence(std::move(key)));
}

// Waits until the client is in the lobby and then sends one random join. The key was built when
// the game was asked for, so later changes to mode or stake don't affect this search.
Sequence PlayFabManager::joinRandomSequence(std::string key) {
    for (;;) {
        co_await WaitSeconds(kRetryStep);
        auto r = room();
        if (!r) co_return;
        if (r->inRoom()) {
            engine().log().warning("random join asked for while in a room; leave it first");
            co_return;
        }
        if (r->inLobby()) {
            r->joinRandomRoom({{"m", key}}, 0);
            co_return;
        }
        // Reconnects and keeps looping; the connected callback joins the lobby, and a later pass
        // then sends the join.
        if (r->state() == ClientState::Disconnected) {
            RoomServiceSettings where;
            where.applicationId = trim(roomAppId());
            where.server = settings_.realtimeServer;
            where.port = settings_.realtimePort;
            r->connect(where, kRoomVersion);
        }
    }
}

// Opens a public table once the lobby is reached, and gives up if the client is in a room by then.
// The room's properties carry what the players must agree on.
Sequence PlayFabManager::createPublicRoomSequence() {
    for (;;) {
        auto r = room();
        if (!r || r->inRoom()) co_return;
        if (r->inLobby()) break;
        engine().log().info("Not In Lobby and master");
        co_await WaitSeconds(kRetryStep);
    }
    engine().log().info("In Lobby");
    GameManager& gm = GameManager::Instance(engine());
    RoomOptions options;
    options.maxPlayers = gm.requiredPlayers;
    options.lobbyKeys = {"m", "v"};
    // The same key joinRandomSequence filters on, so that other players searching for this kind of
    // table can find it.
    options.properties["m"] = tableKey();
    // Drawn once by the creator and stored in the room: each client reads the script, first seat
    // and names in onRoomJoined and so plays the same bots.
    options.properties["bt"] = generateBotMoves(engine().random(), gm.isFreePlay, gm.playerTime);
    // The upper bound is exclusive: a two-player table gives 0 or 1. The max keeps the range from
    // being empty.
    options.properties["fp"] = engine().random().range(0, std::max(1, gm.requiredPlayers));
    options.properties["indices"] = generateBotNameIndices(engine().random(), gm.GetOpponentCount());
    room()->createRoom("", options);
}

// Creates a two-player room whose name is the code a friend types in, with the creator's own stake
// already in the pot.
void PlayFabManager::CreatePrivateRoom() {
    GameManager& gm = GameManager::Instance(engine());
    gm.JoinedByID = false;
    creatingPrivate_ = true;
    std::string code;
    // Eight digits from 1 to 8, as the upper bound is exclusive. A code refused by the server
    // comes back through onCreateFailed, which calls this again for a new one.
    for (int i = 0; i < 8; ++i) code += static_cast<char>('0' + engine().random().range(1, 9));
    RoomOptions options;
    options.maxPlayers = 2;
    options.lobbyKeys = {"pc"};
    options.properties["pc"] = static_cast<std::int32_t>(gm.BetAmount);
    if (auto r = room()) r->createRoom(code, options);
}

void PlayFabManager::joinPrivateRoom(const std::string& code) {
    GameManager& gm = GameManager::Instance(engine());
    gm.MyGameType = MyGameType::Private;
    gm.JoinedByID = true;
    // Set before the join, so that onRoomJoined adds this player's stake to the pot.
    gm.isNeedtoSetCoins = true;
    if (auto* screen = matchingScreen()) screen->MatchPlayer();
    if (auto r = room()) r->joinRoom(code);
}

void PlayFabManager::onCreateFailed(int code, const std::string& message) {
    engine().log().warning("room not created (" + std::to_string(code) + "): " + message);
    // The count rises first, so ten failures in a row are retried and the eleventh is reported. A
    // created room resets it.
    if (++createFailures_ > kMaxCreateFailures) {
        createFailures_ = 0;
        if (auto* screen = matchingScreen()) screen->ShowJoinFailed(message);
        return;
    }
    // The private way draws a new code each time; the public one waits for the lobby again.
    if (creatingPrivate_)
        CreatePrivateRoom();
    else
        StartCoroutine(createPublicRoomSequence());
}

void PlayFabManager::onRoomCreated() {
    createFailures_ = 0;
    GameManager& gm = GameManager::Instance(engine());
    // onRoomJoined skips seating the players present when this is set; the owner seats them one by
    // one in onPlayerEntered.
    roomOwner = true;
    gm.roomOwner = true;
    gm.currentPlayersCount = 1;
    const Room* current = room() ? room()->currentRoom() : nullptr;
    const std::string name = current ? current->name : std::string();
    if (auto* screen = matchingScreen()) screen->updateRoomID(name);
    if (!pendingInvite_.empty() && creatingPrivate_) {
        // The invitation needs the room's name, so it waits in pendingInvite_ until the room
        // exists. A stake of 100 gives "100;" and the name, behind the marker and player name that
        // challengeFriend adds.
        challengeFriend(pendingInvite_, std::to_string(gm.BetAmount) + ";" + name);
        pendingInvite_.clear();
    }
}

// Takes over the room's shared settings, then decides what the table needs: a bot wait when alone,
// closing when full. Finally it pays a pending stake and seats the players already present.
void PlayFabManager::onRoomJoined() {
    Engine& e = engine();
    GameManager& gm = GameManager::Instance(e);
    auto r = room();
    const Room* current = r ? r->currentRoom() : nullptr;
    if (!current) return;
    e.log().info(current->name);

    if (const PropertyValue* bt = findProperty(current->properties, "bt")) {
        // A refused script counts as none: the names stay with the previous script too.
        if (const auto* text = std::get_if<std::string>(bt); text && extractBotMoves(*text)) {
            const PropertyValue* indices = findProperty(current->properties, "indices");
            const auto* indicesText = indices ? std::get_if<std::string>(indices) : nullptr;
            if (indicesText)
                extractJoinedBotIndices(*indicesText);
            else
                e.log().warning("room has a bot script but no name indices; the previous names stay");
        } else if (!text) {
            e.log().warning("room property bt is not a text; the previous bot script stays");
        }
    }
    // Without a usable value seat 0 starts.
    const auto fp = intProperty(*current, "fp");
    if (findProperty(current->properties, "fp") && !fp) e.log().warning("room property fp is not an integer; seat 0 starts");
    gm.firstPlayerInGame = fp.value_or(0);
    gm.avatarOpponent = nullptr;
    // Counts the local player only; each opponent is added by the matching screen when
    // PlayerJoined is called.
    gm.currentPlayersCount = 1;
    if (auto* screen = matchingScreen()) screen->setCancelButton();

    if (current->playerCount() == 1) {
        // An empty room makes this client the owner in GameManager even if it did not create it.
        gm.roomOwner = true;
        WaitForNewPlayer();
    } else if (current->playerCount() >= gm.requiredPlayers) {
        closeRoom();
    }
    if (gm.isNeedtoSetCoins) {
        // Cleared first, so the stake is added once per join; a conflicting write is repeated by
        // onSetPropertiesFailed, not through this flag.
        gm.isNeedtoSetCoins = false;
        IncrementPayoutCoins();
    }
    if (!roomOwner) {
        for (const Player& p : r->otherPlayers()) {
            const int slot = GetFirstFreeSlot();
            // The id claims the seat at once, so that the next round of the loop finds another
            // free one. Name and picture follow with the answer.
            gm.opponentsIDs[static_cast<std::size_t>(slot)] = p.nickName;
            requestOpponentData(slot, p.nickName);
        }
    }
}

void PlayFabManager::closeRoom() {
    if (auto r = room()) {
        r->setRoomOpen(false);
        r->setRoomVisible(false);
    }
}

// An empty id means a free seat, and the lowest one is taken. The result is 0 as well when no seat
// is empty, so it does not tell the caller that the table is full.
int PlayFabManager::GetFirstFreeSlot() {
    const auto& ids = GameManager::Instance(engine()).opponentsIDs;
    int index = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i].empty()) {
            index = static_cast<int>(i);
            break;
        }
    engine().log().info("index - " + std::to_string(index));
    return index;
}

// Asks for the data of the opponent in a seat; the answer is used only if that seat still holds
// the same id.
void PlayFabManager::requestOpponentData(int slot, const std::string& id) {
    auto data = playerData();
    if (!data) return;
    Ref<PlayFabManager> self = this;
    data->getUserData(
        id,
        [self, slot, id](const UserDataMap& map) {
            auto* m = self.get();
            if (!m) return;
            // The player may have gone (or the room been left) while the answer was on its way.
            const auto& ids = GameManager::Instance(m->engine()).opponentsIDs;
            if (ids[static_cast<std::size_t>(slot)] != id) return;
            m->getOpponentData(map, slot, id);
        },
        [](const PlayerDataError&) {}, lifetime());
}

// Sets the opponent's name, then finds a picture and reports the seat to the matching screen. The
// report comes last, after any picture load, so the screen can read name and avatar when it hears
// of the player.
void PlayFabManager::getOpponentData(const UserDataMap& data, int index, const std::string& id) {
    GameManager& gm = GameManager::Instance(engine());
    if (index < 0 || index >= static_cast<int>(gm.opponentsIDs.size())) return;
    const auto slot = static_cast<std::size_t>(index);
    auto name = data.find(MyPlayerData::PlayerName);
    // The id stands in when the player's data holds no name.
    gm.opponentsNames[slot] = name != data.end() ? name->second.Value : id;

    auto seat = [this, slot, index, id](PicturePtr picture) {
        GameManager& g = GameManager::Instance(engine());
        // Checked again because the seat can be freed or given to someone else while the picture
        // loads. A null picture is replaced by a random sprite.
        if (g.opponentsIDs[slot] != id) return;
        g.opponentsAvatars[slot] = picture ? std::move(picture) : GetRandomSprite();
        if (auto* screen = matchingScreen()) screen->PlayerJoined(index, id);
    };
    auto avatar = data.find(MyPlayerData::AvatarIndexKey);
    if (avatar == data.end()) {
        PicturePtr builtIn;
        // Without an avatar entry one of the first four sprites is drawn: with ten sprites the
        // index is 0 to 3, with two it is 0 or 1.
        if (!avatarSprites.empty())
            builtIn = avatarSprites[static_cast<std::size_t>(
                engine().random().range(0, std::min(4, static_cast<int>(avatarSprites.size()))))];
        seat(builtIn);
        return;
    }
    if (avatar->second.Value.empty() || !settings_.loadPicture) {
        seat(nullptr);
        return;
    }
    Ref<PlayFabManager> self = this;
    settings_.loadPicture(avatar->second.Value, [self, seat](PicturePtr picture) {
        // The Ref is checked before seat runs, since seat uses this directly.
        if (self.get()) seat(std::move(picture));
    });
}

// Adds this player's stake to the room's pot by reading the value and writing the sum on condition
// that the pot is still what was read. A pot of 100 and a stake of 100 give 200; if another write
// came first, onSetPropertiesFailed calls this again.
void PlayFabManager::IncrementPayoutCoins() {
    auto r = room();
    const Room* current = r ? r->currentRoom() : nullptr;
    if (!current) return;
    const PropertyValue* seen = findProperty(current->properties, "pc");
    const auto pot = intProperty(*current, "pc");
    if (seen && !pot) engine().log().warning("room property pc is not an integer; counted as 0");
    // Two joiners may read the same pot: the write only lands on the value it was computed from.
    RoomProperties expected;
    // The property goes in as stored, not as the parsed number, so the comparison sees its
    // original type. With no pot there is no condition.
    if (seen) expected["pc"] = *seen;
    ++potAttempts_;
    r->setRoomProperties({{"pc", static_cast<std::int32_t>(pot.value_or(0) + GameManager::Instance(engine()).BetAmount)}},
                         expected);
}

void PlayFabManager::onSetPropertiesFailed(int code) {
    // Reacts only to a conflict, and only when a pot write was made in this room.
    if (potAttempts_ == 0 || code != RoomErrorCode::Conflict) return;
    // Counts the first write too, so the stake is tried at most 16 times.
    if (potAttempts_ >= kMaxPotAttempts) {
        engine().log().warning("room property pc kept changing; the entry amount was not added");
        potAttempts_ = 0;
        return;
    }
    // The write that came first reached this client's room before the refusal did.
    IncrementPayoutCoins();
}

void PlayFabManager::onPlayerEntered(const Player& player) {
    GameManager& gm = GameManager::Instance(engine());
    // The bot wait stops when a human arrives; the matching screen starts it again through
    // WaitForNewPlayer if seats are still free after PlayerJoined.
    CancelInvoke("StartGameWithBots");
    auto r = room();
    if (r && r->currentRoom() && r->currentRoom()->playerCount() >= gm.requiredPlayers) closeRoom();
    if (auto* screen = matchingScreen()) screen->setStartButtonPrivateInteractable(true);
    const int slot = GetFirstFreeSlot();
    // Claimed before the data request, so that a player who enters before the answer gets a
    // different seat.
    gm.opponentsIDs[static_cast<std::size_t>(slot)] = player.nickName;
    requestOpponentData(slot, player.nickName);
}

void PlayFabManager::onPlayerLeft(const Player& player) {
    GameManager& gm = GameManager::Instance(engine());
    gm.opponentDisconnected = true;
    gm.invitationID.clear();
    // During a match the match table handles leaves.
    if (gm.gameSceneStarted) return;
    auto* screen = matchingScreen();
    if (!screen) return;
    auto r = room();
    const int remaining = r && r->currentRoom() ? r->currentRoom()->playerCount() : 0;
    // A private game can be started only while someone besides the local player is in the room.
    screen->setStartButtonPrivateInteractable(remaining > 1);
    // Stays -1 when the leaving player had no seat; PlayerDisconnected accepts that value and
    // frees nothing.
    int slot = -1;
    for (std::size_t i = 0; i < gm.opponentsIDs.size(); ++i)
        if (gm.opponentsIDs[i] == player.nickName) {
            slot = static_cast<int>(i);
            break;
        }
    screen->PlayerDisconnected(slot);
}

void PlayFabManager::onMasterSwitched(const Player& newMaster) {
    GameManager& gm = GameManager::Instance(engine());
    // In the match the table carries on without a master decision.
    if (gm.gameSceneStarted) return;
    auto* screen = matchingScreen();
    // A private table ends when its host goes: the guest leaves too and is told so.
    if (screen && gm.MyGameType == MyGameType::Private) {
        if (auto r = room(); r && r->inRoom()) r->leaveRoom();
        screen->ShowJoinFailed("Room closed");
    } else if (newMaster.nickName == PlayFabId) {
        WaitForNewPlayer();
    }
}

void PlayFabManager::onJoinFailed(int code, const std::string& message) {
    engine().log().warning("room not joined (" + std::to_string(code) + "): " + message);
    // The pot of a room never joined is not this client's to add to; a room made next must not get it.
    GameManager::Instance(engine()).isNeedtoSetCoins = false;
    // A public table may have filled or closed in the meantime, so the search starts over. A
    // private code names one room, so there the failure is shown instead.
    if (GameManager::Instance(engine()).MyGameType != MyGameType::Private) {
        startRandomGame();
    } else if (auto* screen = matchingScreen()) {
        screen->ShowJoinFailed(message);
    }
}

// Ends everything tied to the room, so that neither a timer nor a pending bot acts on the next
// one.
void PlayFabManager::onRoomLeft() {
    GameManager& gm = GameManager::Instance(engine());
    roomOwner = false;
    gm.roomOwner = false;
    gm.invitationID.clear();
    gm.isNeedtoSetCoins = false;
    potAttempts_ = 0;
    // These names must match the ones given to Invoke, as they are how the timers are found.
    CancelInvoke("StartGameWithBots");
    CancelInvoke("AddBots");
    CancelInvoke("startGameScene");
    stopBotSequences();
    gm.resetAllData();
}

// Starts the countdown after which bots fill the table. Only the master runs it, and never for
// private games, which wait for a human.
void PlayFabManager::WaitForNewPlayer() {
    auto r = room();
    GameManager& gm = GameManager::Instance(engine());
    if (!r || !r->isMaster() || gm.MyGameType == MyGameType::Private) return;
    // Drops a countdown already running, so a repeated call restarts the wait instead of adding a
    // second timer.
    CancelInvoke("StartGameWithBots");
    currentCount = StaticStrings::WaitTimeUntilStartWithBots;  // the same 2 s at free tables
    Ref<PlayFabManager> self = this;
    Invoke("StartGameWithBots", currentCount, [self] { if (auto* m = self.get()) m->StartGameWithBots(); });
}

// Closes the room to newcomers and starts the match three seconds later; startGameScene looks at
// the table again before loading.
void PlayFabManager::StartGame() {
    closeRoom();
    CancelInvoke("StartGameWithBots");
    Ref<PlayFabManager> self = this;
    Invoke("startGameScene", 3.0, [self] { if (auto* m = self.get()) m->startGameScene(); });
}

void PlayFabManager::startGameScene() {
    GameManager& gm = GameManager::Instance(engine());
    auto r = room();
    const bool isPrivate = gm.MyGameType == MyGameType::Private;
    // Checked again because a player can leave during the three seconds. Private games start
    // whatever the count, since the host starts them by hand.
    if (gm.currentPlayersCount >= gm.requiredPlayers || isPrivate) {
        LoadGameScene();
        // The event makes the other clients load the scene through OnEvent; this client has done
        // so already.
        if (r) r->raiseEvent(eventCode(isPrivate ? EnumPhoton::BeginPrivateGame : EnumPhoton::StartGame), std::monostate{});
    } else if (r && r->isMaster()) {
        // The table is no longer full, so the master goes back to waiting.
        WaitForNewPlayer();
    }
}

void PlayFabManager::LoadGameScene() {
    GameManager& gm = GameManager::Instance(engine());
    gm.GameScene = "GameScene";
    // Several ways lead to this method, such as the local timer and a start event; the flag lets
    // the first one load the scene.
    if (gm.gameSceneStarted) return;
    engine().log().info("Loading " + gm.GameScene);
    engine().LoadScene(gm.GameScene);
    gm.gameSceneStarted = true;
}

// --- bots --------------------------------------------------------------------------------------

bool PlayFabManager::extractBotMoves(const std::string& data) {
    // Parsed in full before anything is stored, so dice values and delays always come from the
    // same script.
    auto script = parseBotMoves(data);
    if (!script) {
        engine().log().warning("room bot script refused; the previous script stays");
        return false;
    }
    GameManager& gm = GameManager::Instance(engine());
    gm.botDiceValues = std::move(script->diceValues);
    gm.botDelays = std::move(script->delays);
    return true;
}

bool PlayFabManager::extractJoinedBotIndices(const std::string& data) {
    GameManager& gm = GameManager::Instance(engine());
    auto indices = parseBotNameIndices(data, gm.GetOpponentCount());
    if (!indices) {
        engine().log().warning("room bot name indices refused; the previous names stay");
        return false;
    }
    // Reached only after the parse succeeded; a refused text leaves the old list untouched.
    gm.JoinedBotIndices = std::move(*indices);
    return true;
}

void PlayFabManager::StartGameWithBots() {
    auto r = room();
    const Room* current = r ? r->currentRoom() : nullptr;
    // The state may have changed during the wait, so room, master role and free seats are checked
    // again.
    if (r && current && r->isMaster() && current->playerCount() < GameManager::Instance(engine()).requiredPlayers) LoadBots();
}

// The master waits three more seconds before adding bots, while the other clients add them
// straight away. They get here through the event the master sends from AddBots, so the two sides
// act at about the same time.
void PlayFabManager::LoadBots() {
    engine().log().error("ROOM CLOSED");
    closeRoom();
    auto r = room();
    if (r && r->isMaster()) {
        Ref<PlayFabManager> self = this;
        Invoke("AddBots", 3.0, [self] { if (auto* m = self.get()) m->AddBots(); });
    } else {
        AddBots();
    }
}

void PlayFabManager::AddBots() {
    Engine& e = engine();
    GameManager& gm = GameManager::Instance(e);
    e.log().info("Add Bots with delay");
    auto r = room();
    const Room* current = r ? r->currentRoom() : nullptr;
    // Nothing to fill when the room was left or humans took the seats during the delay.
    if (!current || current->playerCount() >= gm.requiredPlayers) return;
    e.log().info("PlayerCount - " + std::to_string(gm.currentPlayersCount) + " Required - " + std::to_string(gm.requiredPlayers));
    if (r->isMaster()) {
        e.log().info("Is Master Client");
        // Tells the other clients to run LoadBots, so that each one seats the same bots itself.
        r->raiseEvent(eventCode(EnumPhoton::StartWithBots), std::monostate{});
    }
    const auto& names = gm.isFreePlay ? gm.ComputerNames : gm.BotNames;
    // There is one opponent seat fewer than players: two players give seat 0, four give seats 0 to
    // 2.
    for (int i = 0; i <= gm.requiredPlayers - 2 && i < static_cast<int>(gm.opponentsIDs.size()); ++i) {
        e.log().info("I = " + std::to_string(i));
        const auto slot = static_cast<std::size_t>(i);
        // Seats held by humans are kept; bots go only into the empty ones.
        if (!gm.opponentsIDs[slot].empty()) continue;
        std::string name;
        // The index list comes from the room, so clients give a seat's bot the same name. The
        // range checks cover a short list or an index beyond the names.
        if (slot < gm.JoinedBotIndices.size() && gm.JoinedBotIndices[slot] >= 0 &&
            static_cast<std::size_t>(gm.JoinedBotIndices[slot]) < names.size()) {
            name = names[static_cast<std::size_t>(gm.JoinedBotIndices[slot])];
        } else {
            e.log().warning("no bot name index for slot " + std::to_string(i));
            // Falls back to the seat number, wrapped around the list: seat 2 with two names takes
            // the first.
            name = names.empty() ? std::string() : names[slot % names.size()];
        }
        // The ids are kept so that leaving the room can stop bots that have not sat down yet.
        botSequences_.push_back(StartCoroutine(addBot(i, std::move(name))));
    }
}

Sequence PlayFabManager::addBot(int index, std::string botName) {
    GameManager& gm = GameManager::Instance(engine());
    // Free play seats bots at the next fixed step. Otherwise the seat number sets the pace: bot 0
    // comes within 0.9 s and bot 1 between 1 and 1.9 s, so they arrive one after another.
    if (gm.isFreePlay)
        co_await FixedStep{};
    else
        co_await WaitSeconds(index + engine().random().range(0.0f, 0.9f));
    const auto slot = static_cast<std::size_t>(index);
    const std::string id = "_BOT" + std::to_string(index);
    gm.opponentsAvatars[slot] = GetRandomSprite();
    // The id must be in place before PlayerJoined, because the seat logic looks it up there before
    // it decides on waiting or starting.
    gm.opponentsIDs[slot] = id;
    gm.opponentsNames[slot] = botName;
    if (auto* screen = matchingScreen()) screen->PlayerJoined(index, id);
}

// Called on leaving a room; a bot still waiting would otherwise sit down in the seats that were
// just reset.
void PlayFabManager::stopBotSequences() {
    for (SequenceId id : botSequences_) StopCoroutine(id);
    botSequences_.clear();
}

// --- room events -------------------------------------------------------------------------------

void PlayFabManager::OnEvent(std::uint8_t code, const EventContent& content, int sender) {
    Engine& e = engine();
    e.log().info("Received event: " + std::to_string(code) + " Sender ID: " + std::to_string(sender));
    // Start events carry no content, so one that has any is dropped with a warning.
    const bool empty = std::holds_alternative<std::monostate>(content);
    switch (code) {
        case eventCode(EnumPhoton::BeginPrivateGame):
        case eventCode(EnumPhoton::StartGame):
            if (!empty) {
                e.log().warning("start event with content dropped");
                return;
            }
            LoadGameScene();
            return;
        case eventCode(EnumPhoton::StartWithBots): {
            if (!empty) {
                e.log().warning("bot start event with content dropped");
                return;
            }
            auto r = room();
            const Player* self = r ? r->localPlayer() : nullptr;
            // The sender is already adding its own bots in AddBots, so an event from the local
            // player is ignored.
            if (self && sender != self->actorNumber) LoadBots();
            return;
        }
        case eventCode(EnumPhoton::ReadyToPlay):
            // Only the type is checked; the number itself is not used, and each valid event counts
            // one more ready player.
            if (!std::holds_alternative<std::int32_t>(content)) {
                e.log().warning("ready event without an integer dropped");
                return;
            }
            ++GameManager::Instance(e).readyPlayersCount;
            return;
        default:
            return;
    }
}

// --- chat --------------------------------------------------------------------------------------

void PlayFabManager::challengeFriend(const std::string& id, const std::string& message) {
    GameManager& gm = GameManager::Instance(engine());
    // Together with the message from onRoomCreated this gives marker;name;amount;room, the four
    // fields OnPrivateMessage reads.
    const std::string text = std::string(kInviteMarker) + ";" + gm.nameMy + ";" + message;
    if (chatClient) chatClient->sendPrivateMessage(id, text);
    gm.invitationID = id;
}

void PlayFabManager::inviteToPrivateRoom(const std::string& id) {
    GameManager::Instance(engine()).MyGameType = MyGameType::Private;
    // Stored before the room is made; onRoomCreated sends the invitation once the room's name is
    // known.
    pendingInvite_ = id;
    CreatePrivateRoom();
}

void PlayFabManager::OnPrivateMessage(const std::string& sender, const std::string& message, const std::string&) {
    Engine& e = engine();
    GameManager& gm = GameManager::Instance(e);
    // Messages under the player's own id are skipped, so an invitation he sent himself does not
    // open a dialog.
    if (sender != PlayFabId && message.find(kInviteMarker) != std::string::npos) {
        const auto fields = split(message, ';');
        // Fewer than four fields, or an amount that is not an integer, drops the invitation before
        // any state changes.
        const auto amount = fields.size() >= 4 ? parseNumber<int>(fields[2], PlusSign::Accepted) : std::nullopt;
        if (!amount) {
            e.log().warning("invitation dropped: not marker;name;amount;room");
        } else {
            gm.invitationID = sender;
            // Set before the dialog opens: it shows this amount, and accepting compares it with
            // the player's coins.
            gm.BetAmount = *amount;
            ObjectRef dialog = gm.invitationDialog;
            // The registered dialog can be of another kind, since PhotonChatListener2 registers
            // itself in the same place; without a PhotonChatListener on it nothing is shown.
            auto* listener = dialog ? dialog->GetComponent<PhotonChatListener>() : nullptr;
            if (listener) listener->showInvitationDialog("0", fields[1], fields[2], fields[3], 0);
        }
    }
    if (!gm.invitationID.empty() && gm.invitationID == sender) gm.invitationID.clear();
}

}  // namespace ludo
