// The command line of `ludo`: every option with its default, parsed with CLI11. Kept apart from
// main() so that tests can check what is accepted and what is refused.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "foundations/enums.h"
#include "foundations/game_manager.h"

namespace ludo {

struct LudoCommandLine {
    int seats = 2;
    MyGameMode mode = MyGameMode::Classic;
    GameManager::PawnColor color = GameManager::PawnColor::Blue;
    std::optional<std::uint64_t> seed;
    bool autoplay = false;
    bool headless = false;
    bool printMoves = false;
    std::string screenshot;
    double after = 0;
    std::string dataDir;
    int width = 540, height = 960;
    bool verbose = false;
    bool stats = false;
    std::string backend = "http://127.0.0.1:8086/";  // the web backend's base address
    bool backendGiven = false;  // --backend was on the command line
    // The offline table against the computer at once, no services; otherwise the online app.
    bool offline = false;
    // The local `ludo-server` by default: realtime room and chat, player data.
    std::string realtimeHost = "127.0.0.1";
    int realtimePort = 5055;
    std::string playerData = "http://127.0.0.1:8085";
    // The start-up internet check; empty: the backend's "checknet.php".
    std::string probe;
    double splashSeconds = 2.0;
};

// Parses argv into `line`. Returns -1 to go on, otherwise the exit code: 0 after --help (printed
// on out), non-zero after a refused command line (one reason and a hint on err). Mode and colour
// values are taken in any letter case.
int parseCommandLine(int argc, const char* const* argv, LudoCommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace ludo
