// Faces for the seats and the chat: simple avatar portraits and the emoji set. Square pictures,
// pixelSize on a side, transparent outside the round shapes.
#pragma once

#include <string>

#include "platform/engine/picture.h"

namespace ludo::art {

inline constexpr int kAvatarCount = 8;
// Avatar i (0 .. kAvatarCount - 1; others wrap round): a bust on a neutral disc, the same for
// every avatar (no seat colour).
PicturePtr avatarPicture(int index, int pixelSize);

// The emoji list, in the order the chat sends them by index.
int emojiCount();
const std::string& emojiName(int index);
// Emoji i (0 .. emojiCount() - 1); an index past the end gives the last one.
PicturePtr emojiPicture(int index, int pixelSize);

}  // namespace ludo::art
