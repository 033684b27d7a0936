// Pictures shared by every build of the client's scenes: the process-wide cache of drawn art, and
// the app's avatars and emoji on the persistent "StaticGameVariablesContainer" that the match
// scene and the offline table read.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"

namespace ludo {

// Art is the same for every build of a scene: each picture is drawn once per process under its
// key. The pictures are never changed after they are made, so engines may share them. Thread-safe.
PicturePtr cachedPicture(const std::string& key, const std::function<PicturePtr()>& draw);

// Makes the shared avatars and emoji once per engine.
void EnsureSharedPictures(Engine& engine);

}  // namespace ludo
