// The desktop share sheet, browser and notifications with their outside programs replaced.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/log.h"
#include "platform/services/desktop/desktop_platform.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

// Records each command line instead of starting a program, so the tests can check the exact
// arguments the desktop services would pass on. The launcher it hands out keeps a pointer to the
// record, which therefore has to outlive the service using it. The share test replaces the
// clipboard and the toasts in the same way but copies real files in a temporary folder. Only the
// last test starts a real program.
struct Launches {
    std::vector<std::vector<std::string>> calls;
    bool result = true;
    ProgramLauncher launcher() {
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return result;
        };
    }
};

TEST(DesktopShare, TextToClipboardAttachmentToPicturesWithToast) {
    TempDir dir;
    const auto source = dir.path() / "shot.png";
    std::ofstream(source) << "png bytes";
    Log log;
    auto toasts = std::make_shared<RecordingToasts>();
    std::string clipboard;
    // The clipboard function reports success by returning true, and the last argument is the
    // folder that receives attachments.
    DesktopShare share(log, toasts, [&](const std::string& t) { clipboard = t; return true; }, dir.path() / "Pictures");
    share.Share({"ORU Ludo", "join me", source.string()});
    EXPECT_EQ(clipboard, "join me");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Pictures" / "shot.png"));
    ASSERT_EQ(toasts->shown.size(), 1u);
    EXPECT_NE(toasts->shown[0].text.find("clipboard"), std::string::npos);
    EXPECT_NE(toasts->shown[0].text.find("Pictures"), std::string::npos);

    // A missing attachment still shares the text, and says nothing about a picture.
    share.Share({"ORU Ludo", "again", (dir.path() / "gone.png").string()});
    EXPECT_EQ(clipboard, "again");
    // Exact equality here, unlike the searches above, proves that no mention of a picture slipped
    // in.
    EXPECT_EQ(toasts->shown.back().text, "Text copied to the clipboard");
}

TEST(DesktopBrowser, OpensOnlyWebAddressesAsOneArgument) {
    Log log;
    Launches launches;
    DesktopBrowser browser(log, launches.launcher());
    // The semicolon and spaces would split the command in a shell; as one argv element they stay
    // part of the address.
    browser.OpenURL("https://127.0.0.1/pay?a=1&b=2; rm -rf x");
    browser.OpenURL("file:///etc/passwd");
    // A leading dash would make the opener read this as an option.
    browser.OpenURL("--help");
    ASSERT_EQ(launches.calls.size(), 1u);
    EXPECT_EQ(launches.calls[0], (std::vector<std::string>{"xdg-open", "https://127.0.0.1/pay?a=1&b=2; rm -rf x"}));
}

TEST(DesktopPush, NotifySendWhenPresentElseLog) {
    Log log;
    Launches launches;
    DesktopPush with(log, launches.launcher(), true);
    with.Initialize("00000000-0000-0000-0000-000000000000");
    with.Notify("Title", "-body");
    ASSERT_EQ(launches.calls.size(), 1u);
    // The "--" ends option parsing, so the body "-body" is shown as text.
    EXPECT_EQ(launches.calls[0], (std::vector<std::string>{"notify-send", "--", "Title", "-body"}));
    DesktopPush without(log, launches.launcher(), false);
    without.Notify("Title", "body");
    // Both instances share one record, so an unchanged count means the second launched nothing.
    EXPECT_EQ(launches.calls.size(), 1u);
}

TEST(DesktopLauncher, StartsWithoutWaitingForTheProgram) {
    Log log;
    auto launch = detachedLauncher(log);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(launch({"sleep", "2"}));
    // The program sleeps for 2 s, so returning within 1 s shows the launcher did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace ludo::test
