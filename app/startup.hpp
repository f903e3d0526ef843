#pragma once
#include "app/ads.hpp"
#include "app/config.hpp"
#include "engine/engine.hpp"
#include "services/services.hpp"
#include "storage/file_layer.hpp"

namespace gemwood::app {

// What the application's start-up holds for the session: the part its scenes get, and the
// advertising and settings only the application itself uses. All of it outlives the run.
struct AppServices {
    services::Services shared;
    Advertising& ads;
    const AppConfig& config;
};

// Registers every scene of the game with the scene manager.
void registerScenes(engine::SceneManager& scenes, services::Services& services);

// The start-up sequence, run once at tick 0: status bar, idle timer, the root group with
// the scene manager's view, the advertising sessions, the rating check and the game scene.
void startUp(engine::Engine& engine, AppServices& services);

// Prints the resident memory now and at every hour of game time (for long runs).
void reportMemoryHourly(engine::Engine& engine);

// Counts the launch in "rating.data" and asks for a store rating on the fourth.
void checkRatingPrompt(engine::Engine& engine, AppServices& services);

// What a caller other than the game's own main may give a run: a benchmark's profile, and
// the file layer the value files go through (the POSIX one when none is given). Both must
// outlive the run.
struct RunHooks {
    engine::Profile* profile = nullptr;
    storage::FileLayer* files = nullptr;
};

// Parses the command line and runs the game; returns the process's exit status.
int runGame(int argc, char** argv, const RunHooks& hooks = {});

// The browser's start (web builds): parses the page's command line, builds the game and
// hands its loop to the page, then returns 0; the game runs on in the page's frames. The
// exit status where the game ends before it starts.
int startGameInBrowser(int argc, char** argv);

}  // namespace gemwood::app
