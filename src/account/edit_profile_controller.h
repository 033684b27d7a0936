// The profile picture: shows the player's picture and picks a new one from the gallery, which
// the backend client uploads. A refused gallery permission shows the app's alert dialog.
#pragma once

#include "lobby/shell/alert_view.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class EditProfileController : public Component {
public:
    ObjectRef PlayerAvatarMain;  // carries the Image that shows the picture
    Ref<ludo::AlertView> AlertView;
    // The menu's default picture, for a player who has none yet.
    PicturePtr defaultAvatar;

    void refereshlist();
    void LoadFromGallery();
    // maxSize: the largest side in pixels, −1 for no limit.
    void PickImage(int maxSize);
    void OnProfilePictureUpdated();

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void picked(const std::string& path, int maxSize);
    void showPermissionAlert();
};

}  // namespace ludo
