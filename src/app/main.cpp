// `ludo`: the desktop client. Until the sign-in and menu screens exist it starts straight into the
// offline table against the computer; the result window's Home button leads to a small menu.
//
//   ludo [--offline] [--seats 2|4] [--mode Classic|Master|Quick] [--color Blue|Red|Green|Yellow]
//        [--seed S] [--autoplay] [--screenshot FILE [--after S]] [--headless] [--print-moves]
//        [--width W] [--height H] [--data-dir DIR] [--verbose]
#include <SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "app/client.h"
#include "app/move_printer.h"
#include "app/toast_overlay.h"
#include "app/window/window_app.h"
#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "match/auto_player.h"
#include "match/game_gui_controller.h"
#include "platform/cli/command_line.h"
#include "platform/engine/settings_store.h"

using namespace ludo;

namespace {

constexpr double kMatchLimitSeconds = 6 * 3600;  // virtual time; a match ends long before

bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

void addAutoPlayer(Engine& engine) {
    // Persistent, so it goes on playing when a match is started again from the menu.
    ObjectRef o = engine.CreateObject("AutoPlayer");
    o->DontDestroyOnLoad();
    o->AddComponent<AutoPlayer>();
}

// One line a second on stderr for `--stats`.
class StatsLine {
public:
    explicit StatsLine(Engine& engine) : engine_(engine) { reset(); }
    void tick() {
        ++frames_;
        GameManager& gm = GameManager::Instance(engine_);
        waiting_ &= gm.isMyTurn && !engine_.hasPendingWork();
        const double wall = seconds(std::chrono::steady_clock::now() - wallStart_);
        if (wall < 1.0) return;
        const double cpu = cpuSeconds() - cpuStart_;
        std::cerr << "stats: fps " << static_cast<int>(frames_ / wall + 0.5) << " cpu " << static_cast<int>(100 * cpu / wall + 0.5)
                  << "% rss " << residentKb() / 1024 << " MB" << (waiting_ ? " waiting-for-tap" : "") << "\n";
        reset();
    }

private:
    static double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
    static double cpuSeconds() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    static long residentKb() {
        std::ifstream status("/proc/self/status");
        std::string key;
        long value = 0;
        while (status >> key)
            if (key == "VmRSS:" && status >> value) return value;
        return 0;
    }
    void reset() {
        frames_ = 0;
        waiting_ = true;
        wallStart_ = std::chrono::steady_clock::now();
        cpuStart_ = cpuSeconds();
    }
    Engine& engine_;
    int frames_ = 0;
    bool waiting_ = true;
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ludo::cli::CommandLine cli{"ORU Ludo"};
    bool offline = true;
    int seats = 2;
    std::string mode = "Classic", color = "Blue";
    std::optional<std::uint64_t> seed;
    bool autoplay = false, headless = false, printMoves = false;
    std::string screenshot;
    double after = 0;
    std::string dataDir;
    int width = 540, height = 960;
    bool verbose = false;
    bool stats = false;
    cli.flag("--offline", offline, "Play the offline table against the computer (the only table so far)");
    cli.option("--seats", seats, "Seats at the table").oneOf({2, 4});
    cli.option("--mode", mode, "Game mode").oneOf({"Classic", "Master", "Quick"});
    cli.option("--color", color, "Your colour").oneOf({"Blue", "Red", "Green", "Yellow"});
    cli.option("--seed", seed, "Seed of the random source (dice, bots, first turn)");
    cli.flag("--autoplay", autoplay, "Your seat plays by itself");
    cli.option("--screenshot", screenshot, "Save a PNG of the window's content and exit");
    cli.option("--after", after, "Seconds of virtual time to play before the screenshot").nonNegative();
    cli.flag("--headless", headless, "No window: draw offscreen for --screenshot, else play in the terminal (chosen by itself without a display)");
    cli.flag("--print-moves", printMoves, "Play an autoplay match at full speed and print every move");
    cli.option("--data-dir", dataDir, "Folder of the stored settings (default: the user's data folder)");
    cli.option("--width", width, "Window width in pixels").range(200, 8000);
    cli.option("--height", height, "Window height in pixels").range(200, 8000);
    cli.flag("--verbose", verbose, "Print the information lines of the log too");
    cli.flag("--stats", stats, "Print the start-up time, then frame rate, CPU use and memory once a second");
    if (auto code = cli.parse(argc, argv)) return *code;
    (void)offline;

    const auto startedAt = std::chrono::steady_clock::now();
    const bool capture = !screenshot.empty();
    if (printMoves) autoplay = true;
    if (!displayAvailable()) headless = true;
    // Without a window and nothing to capture, the match is played in the terminal.
    if (headless && !capture) printMoves = autoplay = true;
    // Scripted runs use the virtual clock: fast, and the same pictures for the same seed.
    const bool virtualClock = printMoves || capture || headless;

    EngineOptions eo;
    eo.realTime = !virtualClock;
    eo.dataDir = dataDir.empty() ? SettingsStore::defaultDataDir("oru-ludo") : std::filesystem::path(dataDir);
    eo.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
    if (seed) eo.seed = *seed;
    else eo.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    Engine engine(eo);
    // The terminal shows warnings and errors unless asked for more (LUDO_LOG_LEVEL decides too).
    if (!verbose && !std::getenv("LUDO_LOG_LEVEL")) engine.log().setPrintLevel(LogLevel::Warning);

    const std::map<std::string, MyGameMode> modes{
        {"Classic", MyGameMode::Classic}, {"Master", MyGameMode::Master}, {"Quick", MyGameMode::Quick}};
    const std::map<std::string, GameManager::PawnColor> colours{{"Blue", GameManager::PawnColor::Blue},
                                                                {"Red", GameManager::PawnColor::Red},
                                                                {"Green", GameManager::PawnColor::Green},
                                                                {"Yellow", GameManager::PawnColor::Yellow}};
    ClientOptions client;
    client.table.seats = seats;
    client.table.mode = modes.at(mode);
    client.table.color = colours.at(color);
    WireClient(engine, client);
    StartOfflineMatch(engine, client.table);
    if (autoplay) addAutoPlayer(engine);

    if (printMoves) {
        // No picture at all: the rules and the table at full speed on the virtual clock.
        ObjectRef o = engine.CreateObject("MovePrinter");
        o->DontDestroyOnLoad();
        auto& printer = o->AddComponent<MovePrinter>();
        printer.out = &std::cout;
        const bool ended = engine.RunUntil([&] { return printer.done; }, kMatchLimitSeconds, 1.0 / 30);
        if (!ended) std::cerr << "ludo: the match did not end within the time limit\n";
        engine.settings().Save();
        return ended ? 0 : 1;
    }

    auto reportStart = [&] {
        if (stats)
            std::cerr << "ludo: first frame after "
                      << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt).count()
                      << " ms\n";
    };

    if (headless) {
        // The window's size, so both paths capture alike.
        OffscreenApp app(engine, width, height);
        if (!app.valid()) return 1;
        app.step();  // the match scene loads at the end of this frame
        app.step();
        reportStart();
        app.runFor(after);
        app.step();  // draw the frame the capture reads
        const bool saved = app.captureToPng(screenshot);
        engine.settings().Save();
        return saved ? 0 : 1;
    }

    WindowAppOptions wo;
    wo.window.width = width;
    wo.window.height = height;
    wo.renderer.clearColor = Color::rgb(0x10243a);
    wo.renderer.smoothPictures = true;
    // While nothing animates but the turn clock, a few frames a second are enough and keep an
    // idle window cheap even on a software-rendered display.
    wo.idleWaitSeconds = 0.25;
    WindowApp app(engine, wo);
    if (!app.valid()) {
        std::cerr << "ludo: could not open a window\n";
        return 1;
    }
    app.runOnce();  // the match scene loads at the end of this frame and is drawn in the next
    app.runOnce();
    reportStart();
    if (capture) {
        while (engine.time() + 1e-9 < after && app.runOnce()) {
        }
        app.runOnce();
        const bool saved = app.captureToPng(screenshot);
        engine.settings().Save();
        return saved ? 0 : 1;
    }
    if (!stats) return app.run();
    // The same loop as run(), with a line a second: frames drawn, CPU share of one core, resident
    // memory, and whether the app was only waiting for the local player's tap.
    SDL_StartTextInput();
    StatsLine line(engine);
    while (app.runOnce()) line.tick();
    SDL_StopTextInput();
    engine.settings().Save();
    return 0;
}
