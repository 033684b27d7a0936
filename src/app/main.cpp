// `ludo`: the desktop client. It starts with the splash, then sign-in, the menu and the tables
// against the services (the local `ludo-server` by default). --offline starts straight into the
// offline table against the computer, with no services; so does a run without a display and
// nothing to capture, in the terminal.
//
//   ludo [--offline] [--seats 2|4] [--mode Classic|Master|Quick] [--color Blue|Red|Green|Yellow]
//        [--seed S] [--autoplay] [--screenshot FILE [--after S]] [--headless] [--print-moves]
//        [--width W] [--height H] [--data-dir DIR] [--verbose] [--backend URL]
//        [--realtime-host H] [--realtime-port P] [--playerdata URL] [--probe URL] [--splash S]
#include <SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/client.h"
#include "app/command_line.h"
#include "app/move_printer.h"
#include "app/online_client.h"
#include "app/toast_overlay.h"
#include "app/window/window_app.h"
#include "foundations/game_manager.h"
#include "foundations/static_strings.h"
#include "match/auto_player.h"
#include "match/game_gui_controller.h"
#include "platform/engine/settings_store.h"
#include "platform/render/render_target.h"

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
    void tick(bool drew) {
        ++loops_;
        if (drew) ++frames_;
        GameManager& gm = GameManager::Instance(engine_);
        waiting_ &= gm.isMyTurn && !engine_.hasPendingWork();
        const double wall = seconds(std::chrono::steady_clock::now() - wallStart_);
        if (wall < 1.0) return;
        const double cpu = cpuSeconds() - cpuStart_;
        char share[16];
        std::snprintf(share, sizeof share, "%.1f", 100 * cpu / wall);
        std::cerr << "stats: fps " << static_cast<int>(frames_ / wall + 0.5) << " (frames run "
                  << static_cast<int>(loops_ / wall + 0.5) << ") cpu " << share << "% rss " << residentKb() / 1024 << " MB" << (waiting_ ? " waiting-for-tap" : "") << "\n";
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
        frames_ = loops_ = 0;
        waiting_ = true;
        wallStart_ = std::chrono::steady_clock::now();
        cpuStart_ = cpuSeconds();
    }
    Engine& engine_;
    int frames_ = 0;  // drawn
    int loops_ = 0;   // engine frames run, drawn or not
    bool waiting_ = true;
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    LudoCommandLine line;
    if (const int code = parseCommandLine(argc, argv, line, std::cout, std::cerr); code >= 0) return code;
    const int seats = line.seats, width = line.width, height = line.height;
    const std::string& screenshot = line.screenshot;
    const double after = line.after;
    bool autoplay = line.autoplay, headless = line.headless, printMoves = line.printMoves;
    const bool verbose = line.verbose, stats = line.stats;
    const std::optional<std::uint64_t> seed = line.seed;
    const std::string& dataDir = line.dataDir;

    const auto startedAt = std::chrono::steady_clock::now();
    const bool capture = !screenshot.empty();
    if (printMoves) autoplay = true;
    if (!displayAvailable()) headless = true;
    // Without a window and nothing to capture, the match is played in the terminal.
    if (headless && !capture) printMoves = autoplay = true;
    const bool online = !line.offline && !printMoves;
    if (!line.offline && printMoves)
        std::cerr << "ludo: no window, so no sign-in: playing a match against the computer in the terminal\n";
    // Scripted runs use the virtual clock: fast, and the same pictures for the same seed.
    const bool virtualClock = printMoves || capture || headless;

    EngineOptions eo;
    eo.realTime = !virtualClock;
    eo.dataDir = dataDir.empty() ? SettingsStore::defaultDataDir("oru-ludo") : std::filesystem::path(dataDir);
    eo.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
    if (seed) eo.seed = *seed;
    else eo.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The window or the offscreen picture, once made: the menu's payment page sizes itself by it.
    // Declared before the engine, whose scenes refer to it.
    const RenderTarget* target = nullptr;
    Engine engine(eo);
    // The terminal shows warnings and errors unless asked for more (LUDO_LOG_LEVEL decides too).
    if (!verbose && !std::getenv("LUDO_LOG_LEVEL")) engine.log().setPrintLevel(LogLevel::Warning);

    ClientOptions client;
    client.windowHeight = [&target] { return target ? target->height() : 0; };
    client.table.seats = seats;
    client.table.mode = line.mode;
    client.table.color = line.color;
    // The offline table needs no services: the backend client joins only when asked for.
    if (online || line.backendGiven) client.backend = BackendSettings::at(line.backend);
    WireClient(engine, client);
    if (online) {
        OnlineOptions onlineOptions;
        onlineOptions.backend = *client.backend;
        onlineOptions.matchmaking.realtimeServer = line.realtimeHost;
        onlineOptions.matchmaking.realtimePort = static_cast<std::uint16_t>(line.realtimePort);
        onlineOptions.matchmaking.playerDataUrl = line.playerData;
        onlineOptions.matchmaking.deviceIdSources.fallbackDir = engine.settings().dataDir();
        // A data folder of its own is a player of its own (two windows on one machine): its
        // identity is kept in that folder instead of coming from the machine's id.
        if (!dataDir.empty()) onlineOptions.matchmaking.deviceIdSources.machineIdFiles.clear();
        onlineOptions.probeUrl = line.probe;
        onlineOptions.firstScene.changeTime = line.splashSeconds;
        StartOnlineClient(engine, onlineOptions);
    } else {
        StartOfflineMatch(engine, client.table);
    }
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
        target = &app.target();
        app.step();  // the first scene loads at the end of this frame
        app.step();
        reportStart();
        app.playAheadTo(engine.time() + after);  // draws only the frame the capture reads
        const bool saved = app.captureToPng(screenshot);
        engine.settings().Save();
        return saved ? 0 : 1;
    }

    WindowAppOptions wo = ClientWindowOptions(width, height);
    WindowApp app(engine, wo);
    if (!app.valid()) {
        std::cerr << "ludo: could not open a window\n";
        return 1;
    }
    if (client.backend) {
        WireDesktopWindows(engine, ScreenRectOf(app.target().window()));
    }
    target = &app.target();
    app.runOnce();  // the first scene loads at the end of this frame and is drawn in the next
    app.runOnce();
    reportStart();
    if (capture) {
        app.playAheadTo(engine.time() + after);  // draws only the frame the capture reads
        const bool saved = app.captureToPng(screenshot);
        engine.settings().Save();
        return saved ? 0 : 1;
    }
    if (!stats) return app.run();
    // The same loop as run(), with a line a second: frames drawn and engine frames run, CPU share
    // of one core, resident memory, and whether the app was only waiting for the local player's tap.
    SDL_StartTextInput();
    StatsLine statsLine(engine);
    while (app.runOnce()) statsLine.tick(app.drewLastFrame());
    SDL_StopTextInput();
    engine.settings().Save();
    return 0;
}
