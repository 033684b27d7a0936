// Two players in two real windows against the same services: one creates a private room, the
// other joins with the code the first one's screen shows, the creator starts, and the match is
// played over the realtime service with the mouse on both sides. Both windows end on the same
// result, and the backend settles a pot of two stakes.
#include "e2e/e2e_world.h"

namespace ludo::e2e {
namespace {

std::string labelText(ObjectRef o) {
    auto* l = o ? o->GetComponent<Label>() : nullptr;
    return l ? l->text : "";
}

TEST(EndToEnd, APrivateRoomJoinedByItsCodeIsPlayedBetweenTwoWindowsForAPotOfTwoStakes) {
    LUDO_E2E_REQUIRE_DISPLAY();
    LocalServices services;
    ASSERT_TRUE(services.running()) << services.error();
    GameWindow host(services, services.dir() / "host", 21, 0);
    GameWindow guest(services, services.dir() / "guest", 22, 600);
    ASSERT_TRUE(host.valid() && guest.valid()) << "no window";

    signUpNewNumber(host, "9123400011", "Host");
    ASSERT_FALSE(HasFatalFailure());
    signUpNewNumber(guest, "9123400012", "Guest");
    ASSERT_FALSE(HasFatalFailure());
    // A private room takes main coins only, which a deposit on the test payment page gives.
    for (GameWindow* w : {&host, &guest}) ASSERT_TRUE(services.deposit(w->userId(), w->token(), 100));
    const auto hostBefore = services.balance(host.userId(), host.token());
    const auto guestBefore = services.balance(guest.userId(), guest.token());
    ASSERT_TRUE(hostBefore && guestBefore);
    ASSERT_EQ(hostBefore->coins, 100);
    for (int i = 0; i < 30; ++i) host.frame(), guest.frame();

    // The host: the private table, Create Room; the matching screen shows the room's code.
    host.click(host.find({"MainMenu", "PrivateRoom"}));
    ObjectRef create = host.find({"PrivateConfigurationScreen", "CreateRoom"});
    ASSERT_TRUE(runUntil({&host, &guest}, [&] { return GameWindow::clickable(create); }, 10)) << "no private table screen";
    for (int i = 0; i < 30; ++i) host.frame();
    host.click(create);
    ObjectRef codeLabel = host.find({"MatchPlayersCanvas", "RoomIDText"});
    std::string code;
    ASSERT_TRUE(runUntil({&host, &guest}, [&] {
        code = labelText(codeLabel);
        return codeLabel && codeLabel->activeInHierarchy() && code.size() == 8 &&
               code.find_first_not_of("0123456789") == std::string::npos;
    }, 20)) << "the room code label shows \"" << labelText(codeLabel) << "\"";

    // The guest: the private table, Join with Code, the code typed, Join.
    guest.click(guest.find({"MainMenu", "PrivateRoom"}));
    ObjectRef joinWithCode = guest.find({"PrivateConfigurationScreen", "JoinWithCode"});
    ASSERT_TRUE(runUntil({&host, &guest}, [&] { return GameWindow::clickable(joinWithCode); }, 10));
    for (int i = 0; i < 30; ++i) guest.frame();
    guest.click(joinWithCode);
    ObjectRef dialog = guest.find({"EnterPrivateCodeDialog"});
    ObjectRef codeRow = GameWindow::findUnder(dialog, "Code");
    auto* codeField = codeRow ? codeRow->GetComponentInChildren<InputField>(true) : nullptr;
    ASSERT_TRUE(codeField);
    ASSERT_TRUE(runUntil({&host, &guest}, [&] { return codeField->isActiveAndEnabled(); }, 5)) << "no code dialog";
    for (int i = 0; i < 20; ++i) guest.frame();
    guest.click(codeField->objectRef());
    guest.type(code);
    EXPECT_EQ(codeField->text(), code);
    guest.click(GameWindow::findUnder(dialog, "Join"));

    // The host's start button once the guest is in; both go to the match.
    ObjectRef start = host.find({"MatchPlayersCanvas", "Start"});
    ASSERT_TRUE(runUntil({&host, &guest}, [&] { return GameWindow::clickable(start); }, 30)) << "the host cannot start";
    for (int i = 0; i < 10; ++i) host.frame();
    host.click(start);
    ASSERT_TRUE(runUntil({&host, &guest}, [&] { return host.scene() == "GameScene" && guest.scene() == "GameScene"; }, 30))
        << "scenes " << host.scene() << " and " << guest.scene();

    auto table = [](GameWindow& w) { return w.gm().gameGUIController.get(); };
    auto finished = [&](GameWindow& w) { return table(w) && table(w)->FinishWindowActive; };
    ASSERT_TRUE(runUntil({&host, &guest}, [&] { return finished(host) && finished(guest); }, 3600, 500, [&] {
        host.playTurnStep();
        guest.playTurnStep();
    })) << "no result on both after " << host.engine().time() << " s";
    EXPECT_GT(host.diceClicks, 3);
    EXPECT_GT(guest.diceClicks, 3);

    // The same placings on both sides.
    auto placings = [&](GameWindow& w) {
        std::vector<std::string> ids;
        for (const auto& p : table(w)->playersFinished) ids.push_back(p->id);
        return ids;
    };
    const std::vector<std::string> order = placings(host);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(placings(guest), order);
    const bool hostWon = order.front() == table(host)->myId;
    EXPECT_EQ(order.front() == table(guest)->myId, !hostWon);

    // The pot is both stakes: the winner gets it less the fee, the loser is down his stake.
    const int stake = 50, prize = prizeAfterFee(2 * stake);
    const int hostExpected = hostBefore->total() - stake + (hostWon ? prize : 0);
    const int guestExpected = guestBefore->total() - stake + (hostWon ? 0 : prize);
    ASSERT_TRUE(runUntil({&host, &guest}, [&] {
        auto h = services.balance(host.userId(), host.token());
        auto g = services.balance(guest.userId(), guest.token());
        return h && g && h->total() == hostExpected && g->total() == guestExpected;
    }, 30)) << "host " << services.balance(host.userId(), host.token()).value_or(Balance{}).total() << " (expected "
            << hostExpected << "), guest " << services.balance(guest.userId(), guest.token()).value_or(Balance{}).total()
            << " (expected " << guestExpected << ")";
}

}  // namespace
}  // namespace ludo::e2e
