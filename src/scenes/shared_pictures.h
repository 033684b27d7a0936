// Pictures shared by every build of the client's scenes: the process-wide cache of drawn art, and
// the app's avatars and emoji on the persistent "StaticGameVariablesContainer" that the match
// scene and the offline table read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/picture.h"

namespace ludo {

// Art is the same for every build of a scene: each picture is drawn once per process under its
// key. The pictures are never changed after they are made, so engines may share them. Thread-safe.
PicturePtr cachedPicture(const std::string& key, const std::function<PicturePtr()>& draw);
// The numbered pictures prefix + first, ..., prefix + (first + count - 1) from that cache, in
// order; draw(n) draws number n. Lists every build asks for are kept by their callers.
std::vector<PicturePtr> cachedPictures(const std::string& prefix, int first, int count,
                                       const std::function<PicturePtr(int)>& draw);

// Makes the shared avatars and emoji once per engine.
void EnsureSharedPictures(Engine& engine);

}  // namespace ludo
