// The outside services one app talks to, held per engine instance (engine.Instance<Services>()).
// The app wires the real clients; tests put doubles or in-process forms here. Each may be empty
// (an offline table has no room).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/services/chat_service.h"
#include "platform/services/gallery_service.h"
#include "platform/services/playerdata_service.h"
#include "platform/services/room_service.h"
#include "platform/services/share_service.h"
#include "platform/services/toast_service.h"
#include "platform/services/webview_service.h"

namespace ludo {

struct Services {
    std::shared_ptr<PlayerDataService> playerData;
    std::shared_ptr<RoomService> room;
    std::shared_ptr<ChatService> chat;
    std::shared_ptr<ToastService> toast;
    std::shared_ptr<ShareService> share;
    std::shared_ptr<BrowserService> browser;
    std::shared_ptr<PushService> push;
    std::shared_ptr<WebViewService> webView;
    std::shared_ptr<GalleryService> gallery;
    // Asks for a capture of the screen into the file; it is written some frames later (or never,
    // without a window).
    std::function<void(const std::filesystem::path&)> captureScreen;
};

}  // namespace ludo
