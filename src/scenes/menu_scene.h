// "MenuScene": the lobby. The main menu (coins strip, the player's name and avatar, the four table
// screens, the offline table against the computer, wallet, deposit, profile, referral, settings),
// the table-selection screens with their mode tabs, colours, entry and prize and the play button,
// the private room's code dialog, and the matching screen. The wallet and account popups come from
// their own builders and open from the menu's buttons when those builders made them.
#pragma once

#include <functional>

#include "lobby/control_avatars.h"
#include "lobby/enter_private_code_dialog_controller.h"
#include "lobby/game_configration_controller.h"
#include "lobby/init_menu_script.h"
#include "match/offline_table.h"
#include "platform/engine/engine.h"
#include "scenes/account_popups.h"
#include "scenes/wallet_popups.h"

namespace ludo {

struct MenuSceneOptions {
    // The mode and colour of the tables against the computer (the seats are the buttons').
    OfflineTableOptions offlineTable;
    // Opens the settings window. Empty: the settings button shows the object named
    // "SettingsWindow" if the scene has one.
    std::function<void(Engine&)> openSettings;
};

// What the builder made, for the app and for tests that press the controls.
struct LobbyMenuObjects {
    ObjectRef menu;  // carries InitMenuScript
    Ref<InitMenuScript> script;
    ObjectRef currencyPanel;  // the wallet's strip, or the menu's own when the wallet makes none
    Ref<Label> coinsLabel;    // the menu's own strip's text (none with the wallet's strip)
    ObjectRef twoPlayerButton, fourPlayerButton, privateButton, freePlayButton;
    ObjectRef offlineButton, offlineFourButton;  // against the computer, two and four seats
    ObjectRef walletButton, depositButton, profileButton, referButton, settingsButton, shareButton, quitButton;
    // The table screens, in ShowGameConfiguration's order: two players, four players, private, free.
    ObjectRef tableScreens[4];
    ObjectRef playButtons[4];  // each screen's sit-down
    ObjectRef createRoomButton, joinWithCodeButton;
    ObjectRef codeDialog, notEnoughCoinsDialog, joinFailedDialog, referralDialog;
    // The parent of the scene's popups, above every screen: a settings window built here under
    // the name "SettingsWindow" is what the settings button opens.
    ObjectRef dialogs;
    Ref<EnterPrivateCodeDialogController> codeController;
    ObjectRef matching;  // the matching screen (SetMyData and ControlAvatars)
    Ref<ControlAvatars> seats;
    AccountPopups account;
    WalletPopups wallet;
};

// Builds the scene's objects under the active scene. Call from the scene's builder.
LobbyMenuObjects BuildLobbyMenu(Engine& engine, const MenuSceneOptions& options);

// Registers "MenuScene" with this builder.
void RegisterMenuScene(Engine& engine, MenuSceneOptions options);

}  // namespace ludo
