#include "game/results.hpp"

#include <string>

#include "game/game.hpp"
#include "game/hud.hpp"
#include "game/run.hpp"
#include "storage/catalog.hpp"
#include "storage/records.hpp"
#include "services/scene_names.hpp"

namespace gemwood::game {
namespace {

using engine::Easing;
using engine::ImageButton;
using engine::Node;
using engine::RefPoint;

constexpr engine::Color kComboTextColor{220, 220, 220, 255};
constexpr engine::Color kFinalScoreColor{255, 255, 255, 255};
// The line that says the records could not be kept: a red ribbon under the score's banner.
constexpr engine::Color kUnsavedFace{150, 36, 28, 240};
constexpr engine::Color kUnsavedWriting{255, 241, 222, 255};
constexpr double kUnsavedW = 300, kUnsavedH = 17, kUnsavedY = 135;  // between the banner and SCORES, SHARE

// Why the records are not on the disk, in the player's words.
struct UnsavedReason {
    storage::WriteFailure failure;
    std::string_view words;
};
constexpr std::array kUnsavedReasons{
    UnsavedReason{storage::WriteFailure::DiskFull, "the disk is full"},
    UnsavedReason{storage::WriteFailure::ReadOnly, "the disk is read-only"},
    UnsavedReason{storage::WriteFailure::NotAllowed, "the file may not be written"},
    UnsavedReason{storage::WriteFailure::InTheWay, "another file is in the way"},
    UnsavedReason{storage::WriteFailure::Unreadable, "its file could not be read"},
    UnsavedReason{storage::WriteFailure::Other, "the disk refused it"},
};
// A browser keeps the files later, at the end of the tick; how that went, in the same words.
struct KeptReason {
    engine::DocumentsState state;
    std::string_view words;  // empty: nothing to say
};
constexpr std::array kKeptReasons{
    KeptReason{engine::DocumentsState::Kept, ""},
    KeptReason{engine::DocumentsState::Full, "the browser's storage is full"},
    KeptReason{engine::DocumentsState::Refused, "the browser would not keep it"},
};

std::string_view wordsFor(storage::WriteFailure failure) {
    for (const UnsavedReason& row : kUnsavedReasons)
        if (row.failure == failure) return row.words;
    return {};
}

void onTryAgain(Game& game, ImageButton button) {
    // A second press while the run is already being reset must not reset it again.
    if (!button.isActive()) return;
    game.services.ads.hideFullscreenAd();
    button.setActive(false);  // re-armed by the next run's exit of the results
    if (game.settings.soundsOn) {
        game.playEffect(Sound::Tap);
        game.startFootsteps();
    }
    resetRun(game);
}

// It hides nothing: the advertisement stays while the picture is made.
void onSocial(Game& game, ImageButton) { shareRun(game); }

void onMenu(Game& game, ImageButton button) {
    // Guards against a repeated press requesting the scene twice.
    if (!button.isActive()) return;
    button.setActive(false);
    pressMainButton(game);
    if (game.settings.musicOn) game.ctx.audio().stop(game.sounds.musicChannel);
    game.ctx.scenes().request(services::kReloadScene);
}

Node named(Node n, std::string_view name) {
    n.setName(name);
    return n;
}

// Every image buildResults uses.
constexpr std::array<std::string_view, 10> kResultsImages{
    "gameovershade.png", "gemscorebg.png", "highscorebanner.png", "highscoremarker.png", "tryagain.png",
    "tryagain-over.png", "facebook.png",  "facebook-over.png",   "menubtn.png",         "menubtn-over.png"};

}  // namespace

void preloadResultsArt(Game& game) {
    for (std::string_view image : kResultsImages) game.ctx.display().preload(image);
}

namespace {

// Shows `reason` as the results' line about the records, or hides the line for none.
void showUnsaved(Game& game, std::string_view reason) {
    Results& r = game.results;
    std::string line;
    if (!reason.empty())
        line = std::string(r.bestUnsaved ? "Your best score" : "Your records") + " could not be saved: " + std::string(reason);
    if (line == r.unsavedShown) return;
    r.unsavedShown = line;
    if (!r.unsavedPlate.valid()) {
        // Made the first time it has something to say: a scene whose records are kept has no such line.
        auto& d = game.ctx.display();
        r.unsavedPlate = named(d.newGroup(game.group), "unsavedRecords");
        d.newRoundedRect(r.unsavedPlate, 240 - kUnsavedW / 2, kUnsavedY - kUnsavedH / 2, kUnsavedW, kUnsavedH, kUnsavedH / 2,
                         kUnsavedFace);
        r.unsavedText = named(halfScaleText(game.ctx, r.unsavedPlate, "", 18, kUnsavedWriting), "unsavedRecordsText");
        r.unsavedText.setPosition(240, kUnsavedY);
    }
    r.unsavedText.setText(line);
    r.unsavedPlate.setVisible(!line.empty());
    if (!line.empty()) r.unsavedPlate.toFront();
    game.ctx.trace().emit("records_unsaved", engine::Json{{"text", line}});
}

// Once a frame while a run's results show: a failed write says so at once; a browser's copy
// of the files may fail later, or be made good by a later try.
void followKeptRecords(Game& game) {
    Results& r = game.results;
    if (!r.followsKept || game.daily || r.unsaved != storage::WriteFailure::None) return;
    const engine::DocumentsState state = game.ctx.device().documentsState();
    for (const KeptReason& row : kKeptReasons)
        if (row.state == state) showUnsaved(game, row.words);  // while it is saving, the line stays as it is
}

void buildResults(Game& game) {
    Results& r = game.results;
    auto& d = game.ctx.display();
    if (!r.built) {
        r.resultsShade = named(d.newImage(game.group, "gameovershade.png", 480, 320), "resultsShade");
        r.resultsShade.setPosition(240, 160);
        r.resultsShade.hide();
        r.resultsShade.setAlpha(0);
        r.gemScoreBg = named(d.newImage(game.group, "gemscorebg.png", 284, 48), "gemScoreBg");
        r.gemScoreBg.setPosition(240, -52);
        r.gemScoreBg.hide();
        r.highScoreBanner = named(d.newImage(game.group, "highscorebanner.png", 480, 84), "highScoreBanner");
        r.highScoreBanner.setPosition(720, 94);
        r.highScoreBanner.hide();
        r.highScoreMarker = named(d.newImage(game.group, "highscoremarker.png", 50, 50), "highScoreMarker");
        r.highScoreMarker.setPosition(444, 88);
        r.highScoreMarker.hide();
        r.highComboText = named(d.newText(game.group, "High Gem Combo: ", 30, kComboTextColor), "highComboText");
        r.highComboText.setScale(0.5, 0.5);
        r.highComboText.setPosition(240, -52);
        r.highComboText.hide();
        r.finalScoreText = named(d.newText(game.group, "1,000", 76, kFinalScoreColor), "finalScoreText");
        r.finalScoreText.setScale(0.5, 0.5);
        r.finalScoreText.setPosition(240, 93);
        r.finalScoreText.hide();
        r.tryAgainButton = game.newButton("tryagain.png", "tryagain-over.png", 155, 59, "tryAgainButton", 240, 600, onTryAgain);
        // A browser learns how its copy went ticks after the writes; the line follows it.
        game.ctx.addFrameListener("recordsKept", [&game] { followKeptRecords(game); });
    }
    // The leaderboard button of the menu serves the results too, above the shade.
    game.menu.openfeintButton.node().toFront();
    if (!r.built) {
        r.facebookButton = game.newButton("facebook.png", "facebook-over.png", 155, 59, "facebookButton", 330, 625, onSocial);
        r.menuButton = game.newButton("menubtn.png", "menubtn-over.png", 125, 42, "menuButton", 0, 450, onMenu);
        r.menuButton.node().setRef(RefPoint::BottomLeft);
        r.built = true;
    }
}

void fadeIn(Game& game, Node node, std::int64_t ms) {
    // The node may still be opaque from an earlier game over; without this the fade would have
    // nothing to do.
    node.setAlpha(0);
    node.show();
    game.ctx.tween(node, ms, Easing::InOutExpo, {.alpha = 1.0});
}

void showResults(Game& game, std::string_view announcement) {
    Results& r = game.results;
    game.services.ads.showFullscreenAd("game");
    const std::int64_t score = game.score();
    writeRecords(game);
    if (r.newBest) fadeIn(game, r.highScoreMarker, 2000);
    if (r.unsaved != storage::WriteFailure::None) showUnsaved(game, wordsFor(r.unsaved));
    r.followsKept = true;
    game.publish(ResultsEvent{score, game.settings.bestScore, game.run.runGems, game.settings.lifeGems,
                              game.run.runBestCombo, announcement});

    r.resultsShade.setAlpha(0);
    r.resultsShade.show();
    game.ctx.tween(r.resultsShade, 500, Easing::Linear, {.alpha = 1.0});
    r.highScoreBanner.show();
    game.ctx.tween(r.highScoreBanner, 1000, Easing::InOutExpo, {.x = 240.0});
    r.finalScoreText.setText(formatThousands(score));
    r.finalScoreText.setX(240);
    fadeIn(game, r.finalScoreText, 2000);
    r.gemScoreBg.show();
    game.ctx.tween(r.gemScoreBg, 500, Easing::InOutExpo, {.y = 24.0});
    r.highComboText.setText("High Gem Combo: " + std::to_string(game.run.runBestCombo));
    r.highComboText.setY(24);
    fadeIn(game, r.highComboText, 2000);
    r.tryAgainButton.node().show();
    game.ctx.focus().focusOn(r.tryAgainButton.node());  // where keys and a controller begin
    game.ctx.tween(r.tryAgainButton.node(), 2500, Easing::InOutExpo, {.y = 248.0});
    game.menu.openfeintButton.node().show();
    game.ctx.tween(game.menu.openfeintButton.node(), 1500, Easing::InOutExpo, {.y = 174.0});
    r.facebookButton.node().show();
    game.ctx.tween(r.facebookButton.node(), 2000, Easing::InOutExpo, {.y = 174.0});
    Node menu = r.menuButton.node();
    menu.setRef(RefPoint::BottomLeft);
    menu.setX(0);
    menu.show();
    game.ctx.tween(menu, 2800, Easing::InOutExpo, {.y = 320.0});
    showRunFate(game);
}

}  // namespace

void writeRecords(Game& game) {
    Results& r = game.results;
    if (r.recordsWritten) return;
    r.recordsWritten = true;
    r.unsaved = storage::WriteFailure::None;
    r.bestUnsaved = false;
    // A daily run plays with everyone's settings, not the player's: its records are the
    // world's board alone.
    if (game.daily) {
        r.newBest = false;
        return;
    }
    Settings& s = game.settings;
    auto& values = game.services.values;
    const storage::RecordFiles& files = *s.difficulty->records;
    const std::int64_t score = game.score();
    // The first failure is the one the player is told of; the console has every one.
    auto write = [&r, &values](std::string_view file, const std::string& text) {
        const storage::WriteFailure failure = values.write(file, text);
        if (r.unsaved == storage::WriteFailure::None) r.unsaved = failure;
        return failure;
    };
    // The new values are in the settings before the files are written, so a run started
    // with try again compares against them.
    r.newBest = s.bestScore < score;
    if (r.newBest) {
        s.bestScore = score;
        r.bestUnsaved = write(files.bestScore, storage::formatRecord(s.bestScore)) != storage::WriteFailure::None;
        // A record worth keeping: where the platform may clear the files (a browser short of
        // room), it is asked to keep them.
        game.ctx.device().askToKeepDocuments();
    }
    s.lifeGems += game.run.runGems;
    write(files.lifeGems, storage::formatRecord(s.lifeGems));
    if (s.highCombo < game.run.runBestCombo) {
        s.highCombo = game.run.runBestCombo;
        write(files.highCombo, storage::formatRecord(s.highCombo));
    }
    write(files.unlockedItems, storage::formatRecord(s.unlockedItems));
    const RunSummary run{score, game.run.playedMs(), game.run.checkpointsReached, game.run.endedBy};
    addRun(game.stats.of(s.easyRecords()), run);
    write(storage::kStatsFile, formatStats(game.stats));
    // A browser copies them all at once later: what it says of them is about the best too.
    if (r.unsaved == storage::WriteFailure::None) r.bestUnsaved = r.newBest;
}

void gameOver(Game& game) {
    auto& run = game.run;
    run.isPlaying = false;
    game.ctx.physics().pause();
    game.ctx.removeTiltListener("onTilt");
    game.ctx.removeTouchListener("onPauseTouch");
    game.pause.listening = false;
    if (game.settings.soundsOn) {
        game.ctx.audio().stop(game.sounds.footstepsChannel);
        game.playEffect(Sound::GameOver);
    }
    game.ctx.device().setIdleTimer(true);
    game.hud.setRunHudVisible(false);
    game.hud.setComboPanelVisible(false);
    game.publish(GameOverEvent{game.score(), run.runGems, run.runBestCombo, run.playedMs(), run.endedBy});
    reportRun(game);
    buildResults(game);

    const std::string_view announcement = unlockAnnouncementFor(game.settings.oldUnlocked, game.settings.unlockedItems);
    if (announcement.empty()) {
        showResults(game, announcement);
        return;
    }
    // Only one of the full-screen announcements is ever shown at a time, and seldom: it is
    // decoded now and let go with the image.
    Node image = game.ctx.display().newImage(game.group, announcement, 480, 320, engine::ArtLife::WithObject);
    image.setPosition(240, 160);
    image.setName("unlockAnnouncement");
    game.ctx.after(kAnnouncementMs, [&game, image, announcement]() mutable {
        image.remove();
        showResults(game, announcement);
    });
}

}  // namespace gemwood::game
