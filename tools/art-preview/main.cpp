// ludo-art-preview: writes every procedural picture as a PNG into a folder, to look at the art
// without starting the game. Usage: ludo-art-preview [OUT_DIR] (default: art-preview, which git
// ignores); --help for the options.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cli/command_line.h"
#include "platform/engine/log.h"
#include "platform/render/art/art.h"
#include "platform/render/picture_io.h"

using namespace ludo;
using namespace ludo::art;

// Sends each picture through save, which writes it and keeps the small ones, then lays those out
// on one sheet. A picture that cannot be saved is only counted, so the rest still get written; the
// count decides the exit code at the end.
int main(int argc, char** argv) {
    cli::CommandLine cli{"ludo-art-preview: writes every procedural picture of the game as a PNG, and a contact sheet",
                         true};
    std::string outDir = "art-preview";
    cli.option("OUT_DIR", outDir, "Folder for the pictures (made when missing)");
    if (auto exitCode = cli.parse(argc, argv)) return *exitCode;
    const std::filesystem::path out = outDir;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    // create_directories reports no error for a folder that exists already, so a second run into
    // it goes on. When ec is clear and the path still is no folder, there is no system message to
    // print, hence the fixed text.
    if (ec || !std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "ludo-art-preview: cannot make the folder %s: %s\n", out.string().c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
        return 1;
    }
    Log log;
    int written = 0, failed = 0;
    std::vector<PicturePtr> small;  // everything but the board, for the contact sheet
    auto save = [&](const PicturePtr& picture, const std::string& name) {
        // Both sides must fit, so a picture 300 wide and 160 high gets its PNG but no place on the
        // sheet. It is kept before saving, so it shows on the sheet even when its own file fails.
        if (picture->width <= 200 && picture->height <= 200) small.push_back(picture);
        if (savePicturePng(*picture, out / (name + ".png"), log))
            ++written;
        else
            ++failed;
    };

    save(boardPicture(standardBoardArtSpec(), 900), "board");
    static const char* colorNames[4] = {"blue", "red", "green", "yellow"};
    for (int c = 0; c < 4; ++c) {
        save(pawnPicture(pawnColor(c), 128), std::string("pawn-") + colorNames[c]);
        save(jointPawnPicture(pawnColor(c), 128), std::string("pawn-joint-") + colorNames[c]);
    }
    save(tapHighlightPicture(128), "tap-highlight");
    for (int f = 1; f <= 6; ++f) save(diceFacePicture(f, 128), "dice-" + std::to_string(f));
    auto frames = diceRollFrames(128);
    for (std::size_t i = 0; i < frames.size(); ++i) save(frames[i], "dice-roll-" + std::to_string(i));
    save(turnRingPicture(160), "turn-ring");
    for (int i = 0; i < kAvatarCount; ++i) save(avatarPicture(i, 160), "avatar-" + std::to_string(i));
    for (int i = 0; i < emojiCount(); ++i)
        save(emojiPicture(i, 128), "emoji-" + std::to_string(i) + "-" + emojiName(i));
    save(homeLockPicture(128), "home-lock");
    save(crownPicture(128), "crown");
    for (int p = 1; p <= 4; ++p) save(placeBadgePicture(p, 96), "place-" + std::to_string(p));
    save(playerLeftPicture(128), "player-left");
    save(chatBubblePicture(300, 160), "chat-bubble");
    save(ribbonPicture(480, 120), "ribbon");
    save(digitsPicture(1234567890, 64), "digits");

    // One sheet with every small picture on a grey ground, to see them side by side.
    const int cell = 136, columns = 10;
    // Rounds up so that a part-filled last row gets its height: 31 pictures give (31 + 9) / 10 = 4
    // rows.
    const int rows = static_cast<int>((small.size() + columns - 1) / columns);
    auto sheet = Picture::make(cell * columns, cell * rows, Color::rgb(0x7A8590), "sheet");
    for (std::size_t i = 0; i < small.size(); ++i) {
        const Picture& p = *small[i];
        // Brings the longer side down to 128 but never enlarges: 160 gives 0.8, while 96 would
        // give 1.33 and is held at 1. A cell of 136 then leaves at least 4 pixels on each side.
        const float k = std::min(1.0f, 128.0f / std::max(p.width, p.height));
        const int w = static_cast<int>(p.width * k), h = static_cast<int>(p.height * k);
        const int ox = static_cast<int>(i % columns) * cell + (cell - w) / 2;
        const int oy = static_cast<int>(i / columns) * cell + (cell - h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Takes the nearest source pixel by scaling back: at k = 0.8, column 127 reads
                // source column 158 of 160.
                Color src = p.get(static_cast<int>(x / k), static_cast<int>(y / k));
                Color dst = sheet->get(ox + x, oy + y);
                auto over = [&](std::uint8_t s, std::uint8_t d) {
                    // Straight alpha blending in int, so the products cannot overflow a byte: 200
                    // at alpha 128 over 100 gives (25600 + 12700) / 255 = 150.
                    return static_cast<std::uint8_t>((s * src.a + d * (255 - src.a)) / 255);
                };
                sheet->set(ox + x, oy + y, {over(src.r, dst.r), over(src.g, dst.g), over(src.b, dst.b), 255});
            }
    }
    // A failed sheet makes the run fail, but a saved one is not in the printed count.
    if (!savePicturePng(*sheet, out / "sheet.png", log)) ++failed;

    std::printf("wrote %d pictures to %s\n", written, out.string().c_str());
    return failed == 0 ? 0 : 1;
}
