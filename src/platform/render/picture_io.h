// Pictures from and to image files (PNG, JPEG) through SDL_image, for assets, downloaded avatars
// and checking captures.
#pragma once

#include <filesystem>

#include "platform/engine/picture.h"

namespace ludo {

class Log;

// Null, with the reason in the log, when the file is missing or not a picture.
PicturePtr loadPicture(const std::filesystem::path& path, Log& log);
// From bytes in memory (a finished HTTP download); null with a log line when they are no picture.
PicturePtr decodePicture(const void* data, std::size_t size, Log& log, std::string name = {});
bool savePicturePng(const Picture& picture, const std::filesystem::path& path, Log& log);

}  // namespace ludo
