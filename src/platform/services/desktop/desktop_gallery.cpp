/*
 * Asks the desktop helper for a picture file and passes the answer to the caller's callback.
 * PickImage sends a request under a fresh id and remembers the callback; the listener set up in
 * the constructor matches the report by that id, or answers with nothing when the helper is lost.
 */
#include "platform/services/desktop/desktop_gallery.h"

#include "platform/services/desktop/desktop_helper.h"

namespace ludo {

DesktopGallery::DesktopGallery(std::shared_ptr<DesktopHelper> helper) : helper_(std::move(helper)) {
    auto finish = [this](std::optional<std::string> path) {
        // The pending pick is cleared before the callback runs, so the callback can start another
        // PickImage.
        auto picked = std::move(pending_);
        pending_ = nullptr;
        pendingId_ = 0;
        if (picked) picked(std::move(path));
    };
    token_ = helper_->listen({[this, finish](const DesktopReport& r) {
                                  const auto* p = std::get_if<PickedReport>(&r);
                                  if (p && pendingId_ != 0 && p->id == pendingId_) finish(p->path);
                              },
                              [this, finish] {
                                  if (pendingId_ != 0) finish(std::nullopt);
                              }});
}

DesktopGallery::~DesktopGallery() { helper_->unlisten(token_); }

void DesktopGallery::answerLater(std::function<void(std::optional<std::string>)> picked) {
    // unlisten() does not remove posted functions, so the weak pointer drops the answer if the
    // gallery is gone by then.
    helper_->post([alive = std::weak_ptr<int>(life_), picked = std::move(picked)] {
        if (!alive.expired() && picked) picked(std::nullopt);
    });
}

GalleryPermission DesktopGallery::PickImage(const GalleryRequest& request,
                                            std::function<void(std::optional<std::string>)> picked) {
    if (pendingId_ != 0) {
        answerLater(std::move(picked));
        return GalleryPermission::Granted;
    }
    const DesktopId id = helper_->nextId();
    PickPictureRequest pick{id, request.title, request.mimeType.empty() ? "image/*" : request.mimeType};
    if (!helper_->send(pick)) {
        answerLater(std::move(picked));
        return GalleryPermission::Granted;
    }
    // Stored only after a successful send, so a failed start never leaves the picker busy. Reports
    // arrive inside service(), so none can come before this.
    pendingId_ = id;
    pending_ = std::move(picked);
    return GalleryPermission::Granted;
}

}  // namespace ludo
