// The desktop gallery picker: a file chooser of the `ludo-desktop` helper filtered to pictures.
// The desktop always grants; the answer arrives inside the helper's service(), on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/desktop/desktop_helper_protocol.h"
#include "platform/services/gallery_service.h"

namespace ludo {

class DesktopHelper;

class DesktopGallery final : public GalleryService {
public:
    explicit DesktopGallery(std::shared_ptr<DesktopHelper> helper);
    ~DesktopGallery() override;
    DesktopGallery(const DesktopGallery&) = delete;
    DesktopGallery& operator=(const DesktopGallery&) = delete;

    // One pick at a time: a request while one is open, or when the helper cannot start, is
    // answered with nothing at the next service(). maxSize does not apply (the file is as it is).
    GalleryPermission PickImage(const GalleryRequest& request,
                                std::function<void(std::optional<std::string> path)> picked) override;
    bool IsMediaPickerBusy() const override { return pendingId_ != 0; }

private:
    void answerLater(std::function<void(std::optional<std::string>)> picked);

    std::shared_ptr<DesktopHelper> helper_;
    int token_ = 0;
    DesktopId pendingId_ = 0;
    std::function<void(std::optional<std::string>)> pending_;
    std::shared_ptr<int> life_ = std::make_shared<int>();  // posted answers check it
};

}  // namespace ludo
