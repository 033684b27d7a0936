/*
 * Draws each picture once per process and hands every engine the same pointers.
 * EnsureSharedPictures fills an engine's holder from lists built on first use, which themselves
 * come through the locked, keyed cache.
 */
#include "scenes/shared_pictures.h"

#include <map>
#include <mutex>
#include <vector>

#include "lobby/shell/static_game_variables_controller.h"
#include "platform/render/art/art.h"

namespace ludo {

// The lock is held while draw runs, so draw must not call back into this cache: the mutex is not
// recursive. The first draw under a key wins, even a null result; later callers' draw is ignored.
PicturePtr cachedPicture(const std::string& key, const std::function<PicturePtr()>& draw) {
    static std::mutex mutex;
    static std::map<std::string, PicturePtr> pictures;
    std::lock_guard lock(mutex);
    auto it = pictures.find(key);
    if (it == pictures.end()) it = pictures.emplace(key, draw()).first;
    return it->second;
}

std::vector<PicturePtr> cachedPictures(const std::string& prefix, int first, int count,
                                       const std::function<PicturePtr(int)>& draw) {
    std::vector<PicturePtr> pictures;
    // With first 0 and count 3 the keys end in 0, 1, 2; a count of zero or less gives an empty
    // list.
    for (int n = first; n < first + count; ++n)
        pictures.push_back(cachedPicture(prefix + std::to_string(n), [&draw, n] { return draw(n); }));
    return pictures;
}

namespace {

struct AvatarsAndEmoji {
    std::vector<PicturePtr> avatars, emoji;
};

// Taken from the cache once per process, in the same order as ever: every engine's holder then
// copies the lists instead of building a key and looking up each picture again.
const AvatarsAndEmoji& avatarsAndEmoji() {
    static const AvatarsAndEmoji lists{
        cachedPictures("avatar", 0, art::kAvatarCount, [](int i) { return art::avatarPicture(i, 128); }),
        cachedPictures("emoji", 0, art::emojiCount(), [](int i) { return art::emojiPicture(i, 96); })};
    return lists;
}

}  // namespace

void EnsureSharedPictures(Engine& e) {
    // A second call on the same engine stops here, so the lists are not appended twice.
    if (StaticGameVariablesController::Find(e)) return;
    ObjectRef holder = e.CreateObject("StaticGameVariablesContainer");
    auto& store = holder->AddComponent<StaticGameVariablesController>();
    const AvatarsAndEmoji& shared = avatarsAndEmoji();
    store.avatars.insert(store.avatars.end(), shared.avatars.begin(), shared.avatars.end());
    store.emoji.insert(store.emoji.end(), shared.emoji.begin(), shared.emoji.end());
    store.emojiPerPack = art::emojiCount();
    store.packsCount = 1;
}

}  // namespace ludo
