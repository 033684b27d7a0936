// Writes the seed corpora: one file per message type (both directions) for the decoder, and a few
// scripted sessions for the core. Run by .ci/fuzz before fuzzing, so the seeds follow the format.
#include <fstream>
#include <string>

#include "platform/net/protocol.h"

using namespace ludo::net;

namespace {

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A core script step: command byte for session i, then the message with its length.
void step(std::vector<std::uint8_t>& script, int session, const ClientMessage& m) {
    auto bytes = encode(m);
    if (bytes.size() > 255) return;
    script.push_back(static_cast<std::uint8_t>(session));
    script.push_back(static_cast<std::uint8_t>(bytes.size()));
    script.insert(script.end(), bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string decodeDir = argv[1], coreDir = argv[2];
    std::vector<ClientMessage> client = {
        Hello{ServiceKind::Room, "app", "8", "u", {{"username", "u"}, {"Token", "2.9.ab.app"}}, "u"},
        SetNickname{"n"}, JoinLobby{},
        CreateRoom{"", 4, true, true, {{"m", std::string("ClassicFourPlayer50")}, {"fp", 2}}, {"m", "v"}},
        JoinRoom{"12345678"}, JoinRandomRoom{{{"m", std::string("QuickTwoPlayer100")}}, 0}, LeaveRoom{},
        UpdateRoom{{{"pc", 200}}, true, false, true, false, {{"pc", 100}}}, RaiseEvent{51, std::string("3;0;4")}, Ping{},
        ChatSubscribe{{"invitationsChannel"}}, ChatUnsubscribe{{"invitationsChannel"}}, ChatSetStatus{2, false, {}},
        ChatAddFriends{{"b"}}, ChatRemoveFriends{{"b"}}, ChatSendPrivate{"b", "INVITE_TO_PLAY_PRIVATE;A;50;2"}};
    std::vector<ServerMessage> server = {
        Welcome{"u"}, Closing{CloseReason::Flood, "flood"}, LobbyJoined{},
        RoomList{true, {{"r", 1, 4, true, false, {{"m", std::string("x")}}}}},
        RoomJoined{true, "r", 2, true, true, {{"pc", 100}}, {"pc"}, 1, 1, {{1, "a", "a"}}},
        OperationFailed{Operation::JoinRoom, 2, "room does not exist"}, RoomLeft{}, PlayerEntered{{2, "b", "b"}},
        PlayerLeft{1, 2}, RoomUpdated{{{"pc", 200}}, false, false}, EventDelivery{172, 2, std::int32_t(1)}, Pong{},
        ChatSubscribed{{"c"}}, ChatUnsubscribed{{"c"}}, ChatStatus{"a", 2, false, {}}, ChatPrivate{"a", "b", "hi"},
        OperationFailed{Operation::UpdateRoom, 10, "property pc has changed"}};
    for (std::size_t i = 0; i < client.size(); ++i) write(decodeDir + "/client-" + std::to_string(i), encode(client[i]));
    for (std::size_t i = 0; i < server.size(); ++i) write(decodeDir + "/server-" + std::to_string(i), encode(server[i]));

    // Session 0 is a signed-in room client, 1 a signed-in chat client, 2 and 3 are fresh.
    std::vector<std::uint8_t> rooms;
    step(rooms, 0, JoinLobby{});
    step(rooms, 0, CreateRoom{"t", 2, true, true, {{"m", std::string("k")}}, {"m"}});
    step(rooms, 2, client[0]);
    step(rooms, 0, UpdateRoom{{{"pc", 1}}, true, false, false, true, {}});
    step(rooms, 0, UpdateRoom{{{"pc", 3}}, false, true, false, true, {{"pc", 1}}});  // compare-and-set that holds
    step(rooms, 0, UpdateRoom{{{"pc", 4}}, false, true, false, true, {{"pc", 1}}});  // and one refused
    step(rooms, 0, RaiseEvent{50, std::string("6;2")});
    rooms.push_back(0x3c);  // time step and tick
    step(rooms, 0, LeaveRoom{});
    write(coreDir + "/rooms", rooms);
    std::vector<std::uint8_t> chat;
    step(chat, 1, ChatSubscribe{{"invitationsChannel"}});
    step(chat, 1, ChatAddFriends{{"b", "a"}});
    step(chat, 1, ChatSetStatus{2, true, "here"});
    step(chat, 1, ChatSendPrivate{"b", "hi"});
    chat.push_back(0x05);  // session 1 disconnects
    write(coreDir + "/chat", chat);
    return 0;
}
