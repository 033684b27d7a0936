/*
 * Draws each shared picture on first request, keeps it in a process-wide map, and fills each
 * engine's avatar and emoji store from that map.
 */
#include "scenes/shared_pictures.h"

#include <map>
#include <mutex>

#include "lobby/shell/static_game_variables_controller.h"
#include "platform/render/art/art.h"

namespace ludo {

// The key alone decides: a later call with the same key gets the first picture and its draw is not
// run. The lock is held during draw, so draw must not call cachedPicture itself.
PicturePtr cachedPicture(const std::string& key, const std::function<PicturePtr()>& draw) {
    static std::mutex mutex;
    static std::map<std::string, PicturePtr> pictures;
    std::lock_guard lock(mutex);
    auto it = pictures.find(key);
    if (it == pictures.end()) it = pictures.emplace(key, draw()).first;
    return it->second;
}

void EnsureSharedPictures(Engine& e) {
    if (StaticGameVariablesController::Find(e)) return;
    ObjectRef holder = e.CreateObject("StaticGameVariablesContainer");
    auto& store = holder->AddComponent<StaticGameVariablesController>();
    for (int i = 0; i < art::kAvatarCount; ++i)
        store.avatars.push_back(cachedPicture("avatar" + std::to_string(i), [i] { return art::avatarPicture(i, 128); }));
    for (int i = 0; i < art::emojiCount(); ++i)
        store.emoji.push_back(cachedPicture("emoji" + std::to_string(i), [i] { return art::emojiPicture(i, 96); }));
    store.emojiPerPack = art::emojiCount();
    store.packsCount = 1;
}

}  // namespace ludo
