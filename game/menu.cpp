/*
 * Builds the main menu's widgets in their parked places, slides them in over the idling world, and
 * sends them away again when a run starts. The widgets are handles in `game.menu`, so buildMenu
 * has to run before enterAttract. A button press either starts a run in this same scene, ending in
 * resetRun, or goes through leaveForScene to another one. hideMenuAndResults serves the first run
 * and later ones alike: it removes most of the menu for good, but only parks what the results
 * screen uses again.
 */
#include "game/menu.hpp"

#include <cstdio>
#include <optional>

#include "engine/platform.hpp"
#include "game/game.hpp"
#include "game/run.hpp"
#include "services/scene_names.hpp"

namespace gemwood::game {
namespace {

using engine::Easing;
using engine::ImageButton;
using engine::Node;
using engine::RefPoint;

// Parked places outside the 480 by 320 screen. The banner is 480 wide and placed by its centre, so
// at x 720 its left edge is at 480, just past the right border.
constexpr double kOffRightX = 720, kBelowY = 600, kParkedButtonY = 625, kCornerButtonOffY = 450;
constexpr std::string_view kSteeringHint = "No tilt here? Steer with the arrow keys or A and D";
// The same interval paces the check that brings the DAILY button in.
constexpr std::int64_t kSteeringHintCheckMs = 500;  // how soon the line goes once tilt arrives
constexpr std::string_view kQuitTitle = "Quit Gemwood?";
constexpr std::string_view kQuitButton = "Quit";
constexpr std::string_view kStayButton = "Keep playing";

// Gives up the old channel before asking for a free one, and sets the volume before anything
// plays. A theme without music still gets a channel, but nothing starts on it.
void startThemeMusic(Game& game) {
    auto& audio = game.ctx.audio();
    audio.stop(game.sounds.musicChannel);
    game.sounds.musicChannel = audio.findFreeChannel();
    audio.setVolume(game.sounds.musicChannel, game.musicLevel());
    if (const auto music = game.settings.theme->music)
        audio.play(game.sounds[*music], game.sounds.musicChannel, -1, kMusicFadeInMs);
}

// The active check and setActive(false) let one press through: a second release during the
// button's exit would reset the run that has just begun.
void onPlayNow(Game& game, ImageButton button) {
    if (!button.isActive()) return;
    game.services.ads.hideFullscreenAd();
    button.setActive(false);
    // Any earlier registration goes first, so that the world is not advanced twice in one frame.
    game.ctx.removeFrameListener("runFrame");
    game.ctx.addFrameListener("runFrame", [&game] { runFrame(game); });
    if (game.settings.soundsOn) {
        game.playEffect(Sound::Tap);
        game.startFootsteps();
    }
    if (game.settings.musicOn) startThemeMusic(game);
    resetRun(game);
}

// Never switches its button off: the press toggles the board, and the same button is needed again
// under the results.
void onLeaderboard(Game& game, ImageButton) {
    pressMainButton(game);
    toggleScoresBoard(game);
}

void onHelp(Game& game, ImageButton button) {
    if (!button.isActive()) return;
    game.services.ads.hideFullscreenAd();
    button.setActive(false);
    game.playEffect(Sound::Tap);
    leaveForScene(game, services::kHelpScene);
}

// Without a daily from the service the press does nothing and the button stays armed. The daily
// has to be handed over before the scene is left, because takeDailyRun in the scene that follows
// asks for it.
void onDaily(Game& game, ImageButton button) {
    const std::optional<services::DailyRun> daily = game.services.scores.daily();
    if (!button.isActive() || !daily) return;
    game.services.ads.hideFullscreenAd();
    button.setActive(false);
    game.playEffect(Sound::Tap);
    // The daily is a game scene of its own: its settings are everyone's, not the player's.
    game.services.scores.playDailyNext(daily);
    leaveForScene(game, services::kReloadScene);
}

void onThemes(Game& game, ImageButton) {
    pressMainButton(game);
    leaveForScene(game, services::kOptionsScene);
}

void slideIn(Game& game, Node node, std::int64_t ms, engine::TweenTo to) {
    node.show();
    game.ctx.tween(node, ms, Easing::InOutExpo, to);
}

// A button's exit: a small lift, then down and away.
void dropAway(Game& game, ImageButton button, bool removeAfter, bool rearm) {
    // The lift is relative to where the button stands now, so a press during its slide-in starts
    // from there. From rest, PLAY NOW goes from 248 to 238 in 200 ms, then down to 600 in another
    // 1000 ms.
    Node node = button.node();
    game.ctx.tween(node, 200, Easing::Linear, {.y = node.y() - 10}, [&game, button, removeAfter, rearm]() mutable {
        game.ctx.tween(button.node(), 1000, Easing::InOutExpo, {.y = kBelowY}, [button, removeAfter, rearm]() mutable {
            button.node().hide();
            // Re-armed only once hidden, 1200 ms after the exit began, so the button takes no
            // press on its way out. Removal comes last because the steps before it still use the
            // node.
            if (rearm) button.setActive(true);
            if (removeAfter) button.node().remove();
        });
    });
}

void slideAway(Game& game, Node node, std::int64_t ms, Easing easing, engine::TweenTo to, bool removeAfter) {
    // Lets callers pass widgets that were not made in this scene or went away with an earlier run.
    if (!node.valid()) return;
    game.ctx.tween(node, ms, easing, to, [node, removeAfter]() mutable {
        node.hide();
        if (removeAfter) node.remove();
    });
}

}  // namespace

// Runs the button's own handler, so its active check holds here too and a second call starts
// nothing.
void pressPlayNow(Game& game) { onPlayNow(game, game.menu.playNowButton); }

void pressMainButton(Game& game) {
    game.services.ads.hideFullscreenAd();
    game.playEffect(Sound::Tap);
}

bool onBackKey(Game& game) {
    // While the question is open the key is not taken again, so alerts cannot pile up.
    if (engine::kInBrowser || !game.run.isAttract || game.ctx.widgets().alertOpen()) return false;
    // The alert outlives the scene; what its answer needs belongs to the engine.
    engine::Device& device = game.ctx.device();
    game.ctx.widgets().showAlert(kQuitTitle, "", {std::string(kQuitButton), std::string(kStayButton)},
                                 [&device](const engine::AlertEvent& answer) {
                                     // Only a click on the button with index 1 quits; any other
                                     // answer leaves the menu as it was.
                                     if (answer.action == "clicked" && answer.index == 1) device.quit();
                                 });
    return true;
}

void buildMenu(Game& game) {
    std::printf("building the main menu\n");
    std::fflush(stdout);
    Menu& m = game.menu;
    m.quickStartBanner = game.ctx.display().newImage(game.group, "quickstartbanner.png", 480, 84);
    m.quickStartBanner.setPosition(kOffRightX, 84);
    m.quickStartBanner.hide();
    m.quickStartBanner.setName("quickStartBanner");
    m.playNowButton = game.newButton("playnow-btn.png", "playnow-btn-over.png", 155, 59, "playNowButton", 240, kBelowY, onPlayNow);
    // Keeps x 150 for the results too, where facebookButton takes the themes button's place at x
    // 330.
    m.openfeintButton = game.newButton("openfeint.png", "openfeint-over.png", 155, 59, "openfeintButton", 150,
                                   kParkedButtonY, onLeaderboard);
    m.helpButton = game.newButton("helpbtn.png", "helpbtn-over.png", 106, 36, "helpButton", 480, kCornerButtonOffY, onHelp);
    // Placed by its bottom right corner, the 106 by 36 button ends flush in the screen's corner at
    // (480, 320), covering x 374 to 480 and y 284 to 320.
    m.helpButton.node().setRef(RefPoint::BottomRight);
    m.themesButton = game.newButton("themes-btn.png", "themes-btn-over.png", 155, 59, "themesButton", 330,
                                kParkedButtonY, onThemes);
    // A daily scene offers no further daily. Where the button is not made its handle stays
    // invalid, which enterAttract and slideAway both test.
    if (game.services.scores.available() && !game.daily) {
        m.dailyButton = game.newButton("dailybtn.png", "dailybtn-over.png", 106, 36, "dailyButton", 0, kCornerButtonOffY, onDaily);
        m.dailyButton.node().setRef(RefPoint::BottomLeft);
    }
    // Black strips directly above and below the screen, y -160 to 0 and 320 to 480. The buttons
    // cross the lower one on their way in and out.
    m.topBar = game.ctx.display().newRect(game.group, 0, -160, 480, 160, engine::Color{0, 0, 0, 255});
    m.topBar.setName("topBar");
    m.bottomBar = game.ctx.display().newRect(game.group, 0, 320, 480, 160, engine::Color{0, 0, 0, 255});
    m.bottomBar.setName("bottomBar");
    if (game.ctx.device().awaitsTilt()) {
        auto& d = game.ctx.display();
        m.steeringHint = d.newGroup(game.group);
        m.steeringHint.setName("steeringHint");
        d.newRoundedRect(m.steeringHint, 20, 294, 300, 20, 6, engine::Color{0, 0, 0, 150});
        // The centre of the plate: 20 + 300 / 2 = 170 and 294 + 20 / 2 = 304.
        halfScaleText(game.ctx, m.steeringHint, kSteeringHint, 22, engine::Color{255, 255, 255, 255}).setPosition(170, 304);
        m.steeringHint.hide();
    }
}

void enterAttract(Game& game) {
    game.run.isPlaying = false;
    game.run.isAttract = true;
    game.ctx.device().setIdleTimer(true);
    game.player.sprite.hide();
    // Hiding the sprite does not take its body out of the physics; without this the unseen player
    // could still collide.
    game.ctx.physics().setActive(game.player.sprite, false);
    // Scales the speed in place, so this may run only once per loaded speed: a second call would
    // leave 0.4 * 0.4 = 0.16 of it.
    game.settings.gameMoveSpeed *= kAttractSpeedFactor;
    game.hud.setRunHudVisible(false);
    game.hud.setComboPanelVisible(false);

    Menu& m = game.menu;
    slideIn(game, m.quickStartBanner, kBannerInMs, {.x = 240.0});
    slideIn(game, m.playNowButton.node(), kPlayNowInMs, {.y = 248.0});
    slideIn(game, m.openfeintButton.node(), kLeaderboardInMs, {.y = 174.0});
    slideIn(game, m.themesButton.node(), kThemesInMs, {.y = 174.0});
    m.helpButton.node().setRef(RefPoint::BottomRight);
    m.helpButton.node().setX(480);
    slideIn(game, m.helpButton.node(), kHelpInMs, {.y = 320.0});
    if (m.dailyButton.valid()) {
        // In once the scores service has told today's run; a menu without it has no DAILY.
        game.ctx.every(kSteeringHintCheckMs, [&game] {
            Node daily = game.menu.dailyButton.node();
            // The timer is not cancelled, so each tick tests whether there is still something to
            // do: the button exists, is not in yet, the menu still shows and the day's run is
            // known.
            if (!daily.valid() || daily.visible() || !game.run.isAttract || !game.services.scores.daily()) return;
            daily.setRef(RefPoint::BottomLeft);
            daily.setX(0);
            slideIn(game, daily, kHelpInMs, {.y = 320.0});
        });
    }
    if (m.steeringHint.valid()) {
        m.steeringHint.show();
        game.ctx.every(kSteeringHintCheckMs, [&game] {
            if (!game.ctx.device().awaitsTilt()) game.menu.steeringHint.hide();
        });
    }
}

// With isAttract false, the daily check cannot slide its button in while the scene change is
// pending. The frame listener goes because its callback refers to this scene's game.
void leaveForScene(Game& game, engine::SceneName scene) {
    if (game.settings.musicOn) game.ctx.audio().stop(game.sounds.musicChannel);
    game.run.isPlaying = false;
    game.run.isAttract = false;
    game.ctx.removeFrameListener("runFrame");
    game.ctx.removeSystemListener("onSystemEvent");
    game.ctx.scenes().request(scene);
}

void hideMenuAndResults(Game& game) {
    Menu& m = game.menu;
    Results& r = game.results;
    // The results' widgets are made at the first game over, so before the first run there are none
    // to send away.
    if (r.built) {
        game.ctx.tween(r.resultsShade, 500, Easing::Linear, {.alpha = 0.0});
        // The plate's own tween below has no end callback. The banner's hides both, which works
        // because the two take the same 1000 ms.
        Node plate = r.gemScoreBg;
        game.ctx.tween(r.highScoreBanner, 1000, Easing::InOutExpo, {.x = kOffRightX}, [banner = r.highScoreBanner, plate]() mutable {
            banner.hide();
            plate.hide();
        });
    }
    slideAway(game, m.quickStartBanner, 1000, Easing::InOutExpo, {.x = kOffRightX}, true);
    if (r.built) {
        game.ctx.tween(r.gemScoreBg, 1000, Easing::InOutExpo, {.y = -52.0});
        r.highComboText.hide();
        r.finalScoreText.hide();
        r.highScoreMarker.hide();
        r.unsavedPlate.hide();
        // showUnsaved skips a line equal to the last one shown; clearing it lets the same failure
        // be told again after the next run. With followsKept off, the frame listener cannot bring
        // the plate back during play.
        r.unsavedShown.clear();
        r.followsKept = false;
        // Kept and re-armed for the next results, while PLAY NOW below is removed for good.
        dropAway(game, r.tryAgainButton, false, true);
    }
    if (m.playNowButton.valid()) dropAway(game, m.playNowButton, true, false);
    slideAway(game, m.openfeintButton.node(), 1000, Easing::InOutExpo, {.y = kParkedButtonY}, false);
    if (r.built) slideAway(game, r.facebookButton.node(), 1000, Easing::InOutExpo, {.y = kParkedButtonY}, false);
    slideAway(game, m.themesButton.node(), 1000, Easing::InOutExpo, {.y = kParkedButtonY}, true);
    slideAway(game, m.helpButton.node(), 1000, Easing::InOutExpo, {.y = kCornerButtonOffY}, true);
    slideAway(game, m.dailyButton.node(), 1000, Easing::InOutExpo, {.y = kCornerButtonOffY}, true);
    if (m.steeringHint.valid()) m.steeringHint.remove();
    if (r.built) slideAway(game, r.menuButton.node(), 1000, Easing::Linear, {.y = kCornerButtonOffY}, false);

    closeScoresBoard(game);
    game.hud.setRunHudVisible(true);
    // writeRecords raises bestScore in the settings, so a run begun with try again already shows
    // the new best.
    game.hud.setBestLabel(game.settings.bestScore);
}

}  // namespace gemwood::game
