/*
 * Hands the game's shared text, pictures, web addresses and notices to the desktop. Sharing
 * happens in process, through a clipboard function and a file copy, while the browser and push
 * classes go through a ProgramLauncher, so another launcher can stand in for detachedLauncher().
 * Share, OpenURL and Notify return nothing: a step that fails goes to the log and the caller is
 * not told.
 */
#include "platform/services/desktop/desktop_platform.h"

#include <SDL.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/engine/log.h"

namespace ludo {

namespace fs = std::filesystem;

// The returned function holds log by reference, so the Log has to outlive each copy of the
// launcher.
ProgramLauncher detachedLauncher(Log& log) {
    return [&log](const std::vector<std::string>& args) {
        if (args.empty()) return false;
        // Built before the fork, because a child forked from a threaded process should not
        // allocate. The pointers borrow the strings in args, and execvp needs the closing null.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Fork twice so the program is adopted by init and never becomes our zombie; the
        // intermediate child exits at once, so the wait below is immediate.
        const pid_t child = ::fork();
        if (child < 0) {
            log.warning("cannot start " + args[0]);
            return false;
        }
        if (child == 0) {
            // Both children leave with _exit, which skips the exit handlers and stream flushes
            // that belong to the game's process.
            if (::fork() == 0) {
                ::execvp(argv[0], argv.data());
                ::_exit(127);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
}

fs::path picturesFolder() {
    // A variable that is set but empty counts as unset. With only HOME=/home/player the result is
    // /home/player/Pictures.
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir && *dir) return dir;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Pictures";
    return fs::temp_directory_path();
}

DesktopShare::DesktopShare(Log& log, std::shared_ptr<ToastService> toast, Clipboard clipboard, fs::path pictures)
    : log_(log), toast_(std::move(toast)), clipboard_(std::move(clipboard)), pictures_(std::move(pictures)) {
    // SDL reports success as 0, which the comparison turns into the true that Share() expects.
    if (!clipboard_)
        clipboard_ = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
}

void DesktopShare::Share(const ShareRequest& request) {
    std::string notice;
    if (!request.text.empty()) {
        if (clipboard_(request.text))
            notice = "Text copied to the clipboard";
        else
            log_.warning("share: the clipboard refused the text");
    }
    if (!request.attachment.empty()) {
        std::error_code ec;
        // This error is not read on its own: copy_file resets ec, and a folder that could not be
        // made shows up there as a failed copy.
        fs::create_directories(pictures_, ec);
        // Only the last path component is kept, so /tmp/a/shot.png lands as shot.png and replaces
        // an earlier picture of that name.
        const fs::path target = pictures_ / fs::path(request.attachment).filename();
        fs::copy_file(request.attachment, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            log_.warning("share: cannot save " + target.string() + ": " + ec.message());
        } else {
            notice += (notice.empty() ? "Picture saved to " : "; picture saved to ") + target.string();
        }
    }
    if (!notice.empty() && toast_) toast_->Show(notice, 3.0f);
}

DesktopBrowser::DesktopBrowser(Log& log, ProgramLauncher launch) : log_(log), launch_(std::move(launch)) {}

void DesktopBrowser::OpenURL(const std::string& url) {
    // The address comes from the backend; only web addresses reach the desktop's opener.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        log_.warning("browser: not a web address, not opened: " + url);
        return;
    }
    if (!launch_({"xdg-open", url})) log_.warning("browser: xdg-open did not start");
}

DesktopPush::DesktopPush(Log& log, ProgramLauncher launch, bool haveNotifySend)
    : log_(log), launch_(std::move(launch)), haveNotifySend_(haveNotifySend) {}

bool DesktopPush::notifySendAvailable() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    std::size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) start goes 0, 9, 14 and the loop ends. The <= lets an
    // empty last entry be tried too; an empty entry means the current directory.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "notify-send";
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

void DesktopPush::Initialize(const std::string& applicationId) {
    log_.info("push notifications for " + applicationId +
              (haveNotifySend_ ? " shown by notify-send" : " written to the log"));
}

void DesktopPush::Notify(const std::string& title, const std::string& body) {
    // The "--" ends the options, so a title starting with a dash is still shown as text.
    if (haveNotifySend_ && launch_({"notify-send", "--", title, body})) return;
    log_.info("notification: " + title + ": " + body);
}

}  // namespace ludo
