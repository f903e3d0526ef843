#pragma once
#include <string_view>

#include "engine/display.hpp"
#include "engine/widgets.hpp"
#include "engine/scenes.hpp"

namespace gemwood::game {

struct Game;

// The main menu over the idling world. It exists for the first run of a scene only; the
// leaderboard button stays for the results.
struct Menu {
    engine::Node quickStartBanner;
    engine::ImageButton playNowButton, openfeintButton, helpButton, themesButton;
    // Today's daily run, in the corner the help button mirrors; made only where a scores
    // service is set, and slid in once the service has told the day's run.
    engine::ImageButton dailyButton;
    engine::Node topBar, bottomBar;
    // Where a browser gives no tilt: a line that says the keys steer. Made only there.
    engine::Node steeringHint;
};

// The menu's slide-in: every tween starts in the same instant.
inline constexpr std::int64_t kBannerInMs = 1000, kPlayNowInMs = 2500, kLeaderboardInMs = 1500, kThemesInMs = 2000,
                              kHelpInMs = 1000;
inline constexpr std::int64_t kMusicFadeInMs = 4000;

void buildMenu(Game& game);
// The menu over the world scrolling at 0.4 times the speed, the player and run HUD hidden.
void enterAttract(Game& game);
// Sends the menu and results widgets away and shows the run HUD; at every run start.
void hideMenuAndResults(Game& game);
// What the help and themes buttons do before they leave the scene.
void leaveForScene(Game& game, engine::SceneName scene);
// Escape or B: on the main menu, asks whether to quit (a browser's page has no quitting);
// false elsewhere, so that the key goes on to the run's pause.
bool onBackKey(Game& game);
// Hides the advertisement, plays the tap sound: what every main button does first.
void pressMainButton(Game& game);
// What a release of PLAY NOW does: the run's music and footsteps, then the run's reset.
void pressPlayNow(Game& game);

}  // namespace gemwood::game
