/*
 * Shows the player's picture from GameManager and lets the player replace it from the gallery.
 * PickImage starts the request and its callback hands the path to picked, which checks and decodes
 * the file and fires UpdateProfileImage. The shown picture does not change at that point; it is
 * refreshed when OnProfilePictureUpdated arrives, which is heard only between OnEnable and
 * OnDisable.
 */
#include "account/edit_profile_controller.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "account/account_events.h"
#include "foundations/game_manager.h"
#include "platform/render/picture_io.h"
#include "platform/services/services.h"

namespace ludo {

void EditProfileController::Start() { refereshlist(); }

void EditProfileController::OnEnable() {
    MyEventManager::Instance(engine()).OnProfilePictureUpdated.AddListener(this, &EditProfileController::OnProfilePictureUpdated);
}

void EditProfileController::OnDisable() {
    if (auto* ev = account::liveEvents(engine()))
        ev->OnProfilePictureUpdated.RemoveListener(this, &EditProfileController::OnProfilePictureUpdated);
}

// The uploaded picture is the player's picture now: show it here as the menu does.
void EditProfileController::OnProfilePictureUpdated() { refereshlist(); }

void EditProfileController::refereshlist() {
    GameManager& gm = GameManager::Instance(engine());
    // The default goes into the shared GameManager, not just into this image, so other readers of
    // avatarMy get it too. It is set even when there is no image object here.
    if (!gm.avatarMy) gm.avatarMy = defaultAvatar;
    if (!PlayerAvatarMain) return;
    if (auto* image = PlayerAvatarMain->GetComponent<Image>()) image->picture = gm.avatarMy;
}

void EditProfileController::LoadFromGallery() { PickImage(-1); }

void EditProfileController::PickImage(int maxSize) {
    auto gallery = engine().Instance<Services>().gallery;
    if (!gallery) {
        engine().log().warning("no gallery picker");
        return;
    }
    if (gallery->IsMediaPickerBusy()) return;
    GalleryRequest request;
    request.mimeType = "image/*";
    request.title = "Select a Profile Pic";
    request.maxSize = maxSize;
    // The answer can come after this component is gone, so the callback holds a Ref and tests it
    // instead of capturing this. An empty path means nothing was picked.
    Ref<EditProfileController> self = this;
    const GalleryPermission permission = gallery->PickImage(request, [self, maxSize](std::optional<std::string> path) {
        if (auto* me = self.get(); me && path) me->picked(*path, maxSize);
    });
    switch (permission) {
        case GalleryPermission::Denied: showPermissionAlert(); break;
        // Only the permission is requested; the pick is not started again from here.
        case GalleryPermission::NotDetermined: gallery->RequestPermission(); break;
        case GalleryPermission::Granted: break;  // the pick answers later
    }
}

void EditProfileController::showPermissionAlert() {
    auto* alert = AlertView.get();
    if (!alert) {
        engine().log().warning("gallery permission denied and no alert dialog to say so");
        return;
    }
    alert->gameObject().SetActive(true);
    alert->setTitle("Permission Error");
    alert->setMsg("Please allow our app to access gallery in setting.");
    alert->setFirstButton("OK");
    alert->setSecondButton("Cancel");
    // The qualified name is needed because the member AlertView hides the type of the same name
    // inside this class.
    Ref<ludo::AlertView> dialog = alert;
    Engine* e = &engine();
    // Both callbacks hide the dialog, but only the first opens the settings. They capture the
    // dialog and the engine, not the controller, so they still work if the controller is destroyed
    // meanwhile.
    alert->show(
        [dialog, e](const std::string&) {
            if (auto* d = dialog.get()) d->gameObject().SetActive(false);
            if (auto gallery = e->Instance<Services>().gallery) gallery->OpenSettings();
        },
        [dialog](const std::string&) {
            if (auto* d = dialog.get()) d->gameObject().SetActive(false);
        });
}

void EditProfileController::picked(const std::string& path, int maxSize) {
    Log& log = engine().log();
    PicturePtr checked = loadPicture(path, log);
    if (!checked) return;  // not a picture: ignored without a message
    // Zero or a negative limit switches the test off. With a limit of 512, a 600 by 300 picture is
    // refused for its width, while 512 by 512 passes.
    if (maxSize > 0 && (checked->width > maxSize || checked->height > maxSize)) {
        log.warning("picked picture larger than " + std::to_string(maxSize) + " pixels a side");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PicturePtr picture = decodePicture(bytes.data(), bytes.size(), log, path);
    if (!picture) return;
    std::vector<std::uint8_t> none;
    // The byte vector goes out empty, so listeners have to take the image from the picture
    // argument.
    MyEventManager::Instance(engine()).UpdateProfileImage.Dispatch(none, picture);
}

}  // namespace ludo
