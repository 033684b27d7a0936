// Desktop forms of the phone's share sheet, system browser and push notifications. Outside
// programs (xdg-open, notify-send) are started detached with an argument vector, never a shell,
// so the frame loop never waits for them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/share_service.h"
#include "platform/services/toast_service.h"

namespace ludo {

class Log;

// Starts program with args, detached; false (with a log line) when it could not be started.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
ProgramLauncher detachedLauncher(Log& log);

// The folder for pictures the player keeps: $XDG_PICTURES_DIR, else ~/Pictures (from $HOME).
std::filesystem::path picturesFolder();

// Share: the text goes to the clipboard, the attachment is copied into the Pictures folder, and a
// toast says where both went.
class DesktopShare : public ShareService {
public:
    using Clipboard = std::function<bool(const std::string& text)>;
    // clipboard empty: SDL's clipboard (needs SDL's video to be running).
    DesktopShare(Log& log, std::shared_ptr<ToastService> toast, Clipboard clipboard = {},
                 std::filesystem::path pictures = picturesFolder());
    void Share(const ShareRequest& request) override;

private:
    Log& log_;
    std::shared_ptr<ToastService> toast_;
    Clipboard clipboard_;
    std::filesystem::path pictures_;
};

// Opens http and https addresses with xdg-open; anything else is refused with a log line.
class DesktopBrowser : public BrowserService {
public:
    DesktopBrowser(Log& log, ProgramLauncher launch);
    void OpenURL(const std::string& url) override;

private:
    Log& log_;
    ProgramLauncher launch_;
};

// Notifications through notify-send where the desktop has it, else the log.
class DesktopPush : public PushService {
public:
    DesktopPush(Log& log, ProgramLauncher launch, bool haveNotifySend = notifySendAvailable());
    void Initialize(const std::string& applicationId) override;
    void Notify(const std::string& title, const std::string& body) override;
    static bool notifySendAvailable();

private:
    Log& log_;
    ProgramLauncher launch_;
    bool haveNotifySend_;
};

}  // namespace ludo
