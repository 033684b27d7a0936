// The gallery picker: the player chooses a picture file. The desktop form is a file chooser of the
// `ludo-desktop` helper filtered to pictures; tests answer with a path of their choosing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ludo {

enum class GalleryPermission { Denied, NotDetermined, Granted };

struct GalleryRequest {
    std::string mimeType;  // "image/*"
    std::string title;
    int maxSize = -1;      // pixels; -1 no limit
};

class GalleryService {
public:
    virtual ~GalleryService() = default;
    // Opens the picker. `permission` answers at once with the platform's permission state (the
    // desktop always grants); `picked` runs later on the main loop with the chosen file, or
    // nothing when the player cancelled. Never blocks.
    virtual GalleryPermission PickImage(const GalleryRequest& request,
                                        std::function<void(std::optional<std::string> path)> picked) = 0;
    virtual bool IsMediaPickerBusy() const = 0;
    // Asks the platform for the permission (a no-op where it is always granted).
    virtual void RequestPermission() {}
    // Opens the app's settings page where the platform has one; false where it has none.
    virtual bool OpenSettings() { return false; }
};

// Answers with `permission`; a test completes the pick with answer().
class RecordingGallery : public GalleryService {
public:
    GalleryPermission permission = GalleryPermission::Granted;
    std::vector<GalleryRequest> requests;
    int permissionRequests = 0;
    int settingsOpened = 0;

    GalleryPermission PickImage(const GalleryRequest& request,
                                std::function<void(std::optional<std::string>)> picked) override {
        requests.push_back(request);
        if (permission == GalleryPermission::Granted) pending_ = std::move(picked);
        return permission;
    }
    bool IsMediaPickerBusy() const override { return static_cast<bool>(pending_); }
    void RequestPermission() override { ++permissionRequests; }
    bool OpenSettings() override {
        ++settingsOpened;
        return true;
    }
    void answer(std::optional<std::string> path) {
        auto picked = std::move(pending_);
        pending_ = nullptr;
        if (picked) picked(std::move(path));
    }

private:
    std::function<void(std::optional<std::string>)> pending_;
};

}  // namespace ludo
