/*
 * Binds the options to the fields of the caller's LudoCommandLine, so a field whose option is
 * absent keeps the value it came in with. Mode and colour take a detour through local strings,
 * which are checked and respelled during the parse and turned into enum values after it. Help and
 * refusals leave the parse as exceptions, and CLI11 prints them and supplies the exit code; a
 * return of -1 means the caller may go on.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <map>
#include <ostream>

namespace ludo {

int parseCommandLine(int argc, const char* const* argv, LudoCommandLine& line, std::ostream& out, std::ostream& err) {
    CLI::App cli{"ORU Ludo"};
    // Set before the first option is added, because options copy these defaults when they are
    // created; it makes the help text show the values already in the bound variables.
    cli.option_defaults()->always_capture_default();
    // The keys must be spelled as in the IsMember sets below: at() throws on a key it does not
    // find.
    const std::map<std::string, MyGameMode> modes{
        {"Classic", MyGameMode::Classic}, {"Master", MyGameMode::Master}, {"Quick", MyGameMode::Quick}};
    const std::map<std::string, GameManager::PawnColor> colours{{"Blue", GameManager::PawnColor::Blue},
                                                                {"Red", GameManager::PawnColor::Red},
                                                                {"Green", GameManager::PawnColor::Green},
                                                                {"Yellow", GameManager::PawnColor::Yellow}};
    std::string mode = "Classic", colour = "Blue";
    cli.add_flag("--offline", line.offline,
                 "Play the offline table against the computer at once, with no services (no sign-in)");
    cli.add_option("--seats", line.seats, "Seats at the table")->check(CLI::IsMember({2, 4}));
    // transform replaces the typed text with the spelling in the set, so "quick" becomes "Quick"
    // before the map lookup after the parse.
    cli.add_option("--mode", mode, "Game mode: Classic, Master or Quick (any case)")
        ->transform(CLI::IsMember({"Classic", "Master", "Quick"}, CLI::ignore_case));
    cli.add_option("--color", colour, "Your colour: Blue, Red, Green or Yellow (any case)")
        ->transform(CLI::IsMember({"Blue", "Red", "Green", "Yellow"}, CLI::ignore_case));
    cli.add_option("--seed", line.seed, "Seed of the random source (dice, bots, first turn); default: the time");
    cli.add_flag("--autoplay", line.autoplay, "Your seat plays by itself");
    auto* screenshot = cli.add_option("--screenshot", line.screenshot, "Save a PNG of the window's content and exit");
    // The validator sees the raw text before CLI11 converts it, hence its own cast; a non-empty
    // return is the refusal message. Both ends are accepted: 0 and 86400 pass, 86401 does not.
    // Without --screenshot the option is refused.
    cli.add_option("--after", line.after, "With --screenshot: seconds of game time to play first")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                double seconds = 0;
                if (!CLI::detail::lexical_cast(text, seconds)) return "needs a number of seconds, not \"" + text + "\"";
                if (seconds < 0) return "cannot be negative: it is how many seconds of game time to play first";
                if (seconds > 24 * 3600) return "is at most 86400 seconds (a day of game time)";
                return {};
            },
            "SECONDS"))
        ->needs(screenshot);
    cli.add_flag("--headless", line.headless,
                 "No window: draw offscreen for --screenshot, else play in the terminal (chosen by itself without a display)");
    cli.add_flag("--print-moves", line.printMoves, "Play an autoplay match at full speed and print every move");
    cli.add_option("--data-dir", line.dataDir, "Folder of the stored settings; default: the user's data folder");
    cli.add_option("--width", line.width, "Window width in pixels")->check(CLI::Range(200, 8000));
    cli.add_option("--height", line.height, "Window height in pixels")->check(CLI::Range(200, 8000));
    cli.add_flag("--verbose", line.verbose, "Print the information lines of the log too");
    // The pointer is kept to count uses after the parse: the value alone can't tell a default from
    // the same address typed by hand.
    auto* backend = cli.add_option("--backend", line.backend,
                                   "Base address of the web backend (with --offline it is used only when given)")
                        ->capture_default_str();
    cli.add_option("--realtime-host", line.realtimeHost, "Host of the realtime room and chat service");
    cli.add_option("--realtime-port", line.realtimePort, "UDP port of the realtime room and chat service")
        ->check(CLI::Range(1, 65535));
    cli.add_option("--playerdata", line.playerData, "Base address of the player-data service");
    cli.add_option("--probe", line.probe, "Address of the start-up internet check (default: the backend's checknet.php)");
    cli.add_option("--splash", line.splashSeconds, "Seconds the splash shows")->check(CLI::Range(0.0, 60.0));
    cli.add_flag("--stats", line.stats, "Print the start-up time, then frame rate, CPU use and memory once a second");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help arrives here too, as a ParseError that exits with 0. Mode, colour and
        // backendGiven are then left untouched.
        return cli.exit(e, out, err);
    }
    line.backendGiven = backend->count() > 0;
    line.mode = modes.at(mode);
    line.color = colours.at(colour);
    return -1;
}

}  // namespace ludo
