// The line protocol between `ludo` and its `ludo-desktop` helper: one JSON object per line, with
// the message's kind in "op". Requests go to the helper's standard input, reports come back on its
// standard output (docs/desktop-helper.md). Both sides use this codec; neither links the other's
// libraries (no GTK, no engine here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ludo {

// Ids name a web view or a pick; the client hands them out, 0 is never one.
using DesktopId = std::uint32_t;

// An area of the screen in the desktop's coordinates (the game window's, moved by the margins).
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect&) const = default;
};

// --- requests (client → helper) ---------------------------------------------------------------
struct OpenViewRequest {  // "open": a web view window covering rect, loading url
    DesktopId id = 0;
    std::string url;
    ScreenRect rect;
    bool operator==(const OpenViewRequest&) const = default;
};
struct LoadRequest {  // "load": the view loads another address
    DesktopId id = 0;
    std::string url;
    bool operator==(const LoadRequest&) const = default;
};
struct CloseViewRequest {  // "close": the view goes away without a closed report
    DesktopId id = 0;
    bool operator==(const CloseViewRequest&) const = default;
};
struct PickPictureRequest {  // "pick": a file chooser filtered to pictures
    DesktopId id = 0;
    std::string title;
    std::string mime = "image/*";
    bool operator==(const PickPictureRequest&) const = default;
};
struct QuitRequest {  // "quit": the helper closes everything and exits
    bool operator==(const QuitRequest&) const = default;
};
using DesktopRequest =
    std::variant<OpenViewRequest, LoadRequest, CloseViewRequest, PickPictureRequest, QuitRequest>;

// --- reports (helper → client) ----------------------------------------------------------------
struct PageStartedReport {  // "page-started"
    DesktopId id = 0;
    std::string url;
    bool operator==(const PageStartedReport&) const = default;
};
struct PageFinishedReport {  // "page-finished": every finished load, with the view's address
    DesktopId id = 0;
    std::string url;
    bool operator==(const PageFinishedReport&) const = default;
};
struct LoadErrorReport {  // "load-error"
    DesktopId id = 0;
    std::string url;
    std::string error;
    bool operator==(const LoadErrorReport&) const = default;
};
struct ScriptMessageReport {  // "script-message": window.webkit.messageHandlers.ludo.postMessage
    DesktopId id = 0;
    std::string message;
    bool operator==(const ScriptMessageReport&) const = default;
};
struct ClosedByPlayerReport {  // "closed": the player (or the page itself) closed the window
    DesktopId id = 0;
    bool operator==(const ClosedByPlayerReport&) const = default;
};
struct PickedReport {  // "picked": the chosen file, or null when the player cancelled
    DesktopId id = 0;
    std::optional<std::string> path;
    bool operator==(const PickedReport&) const = default;
};
using DesktopReport = std::variant<PageStartedReport, PageFinishedReport, LoadErrorReport,
                                   ScriptMessageReport, ClosedByPlayerReport, PickedReport>;

// A line longer than this (newline excluded) is refused by both readers.
inline constexpr std::size_t kDesktopMaxLine = 1u << 20;

// One line without its newline. Strings that are not valid UTF-8 are sent with U+FFFD in place of
// the bad bytes, so encoding never fails.
std::string encodeDesktopRequest(const DesktopRequest& request);
std::string encodeDesktopReport(const DesktopReport& report);

// The message of one line (a trailing '\r' or '\n' is ignored), or nothing with the reason in
// *error: not JSON, not an object, an unknown "op", a missing or mistyped field, an id of 0 or
// above 2^32-1, a rect with no area or beyond ±2^20, a line over kDesktopMaxLine.
std::optional<DesktopRequest> decodeDesktopRequest(std::string_view line, std::string* error = nullptr);
std::optional<DesktopReport> decodeDesktopReport(std::string_view line, std::string* error = nullptr);

}  // namespace ludo
