/*
 * Sets up and tears down the play scene, and defines the helpers of Game that other units share:
 * buttons, effects, footsteps, the music level and the state dump. Construction subscribes the
 * event listeners, seeds the random source and loads the sounds; then it reads the settings,
 * builds the objects and registers the callbacks that drive the scene. One Game object carries the
 * state, and both the builders and the callbacks work on it by reference. A scene with a daily run
 * starts playing at once, while any other enters attract and waits for a press.
 */
#include <memory>

#include "game/game.hpp"
#include "game/maingame.hpp"
#include "game/run.hpp"

namespace gemwood::game {
namespace {

constexpr int kAccelerometerHz = 73;

// The game scene: builds everything once, in drawing order, and hands the frames, inputs
// and system events to the units of the game.
class MainGame final : public engine::Scene {
public:
    MainGame(engine::Context& ctx, services::Services& services, GameEvents::Listener observer) : game_(ctx, services) {
        Game& g = game_;
        g.events.subscribe([&trace = ctx.trace()](const GameEvent& e) { traceEvent(trace, e); });
        if (observer) g.events.subscribe(std::move(observer));
        ctx.setAccelerometerRate(kAccelerometerHz);
        g.hud.scoreCounter.create(ctx, g.group);  // placed in the scene by the HUD's builder
        // Seeded before setUpScene, whose tables.refill draws from this same source.
        g.ctx.random().seed(ctx.device().clockSeed());
        g.isDevice = ctx.device().isDevice();
        g.sounds.load(ctx.audio());
        // The master volume starts at full, so a player who switched music or sounds on
        // hears them from the menu on; pause and resume keep their own rules.
        ctx.audio().setMasterVolume(1);
        // The daily has to be in place before setUpScene, which reads g.daily for the settings,
        // the HUD's label and the way the scene opens.
        takeDailyRun(g);
        setUpScene();
    }

    // Both flags drop first, so the scene counts as neither playing nor in attract while the rest
    // is taken down. Game is a member and is freed after this, so g holds throughout.
    void clean() override {
        Game& g = game_;
        g.run.isPlaying = false;
        g.run.isAttract = false;
        g.ctx.physics().stop();
        g.pause.listening = false;  // the listeners, timers and tweens go with the scene's owner
        g.sounds.dispose(g.ctx.audio());
        removePoofs(g);  // the top level outlives the scene
    }

    engine::Json state() const override { return game_.state(); }

    // The seed has to be stored before the press, since pressPlayNow takes no seed of its own.
    void playFromMenu(std::uint32_t seed) {
        game_.nextSeed = seed;
        pressPlayNow(game_);
    }

private:
    void setUpScene() {
        Game& g = game_;
        auto& ctx = g.ctx;
        g.services.ads.showFullscreenAd("main");
        // The player's settings load first and the daily's rules are laid over them; in the other
        // order the files would overwrite the daily's.
        loadSettings(g.settings, g.services.values);
        if (g.daily) applyDailySettings(g.settings);
        g.stats = loadStats(g.services.values);
        ctx.physics().start();
        if (g.settings.musicOn) {
            // The level is set on the free channel before the music starts, so its first moments
            // already play at the player's volume.
            g.sounds.musicChannel = ctx.audio().findFreeChannel();
            ctx.audio().setVolume(g.sounds.musicChannel, g.musicLevel());
            ctx.audio().play(g.sounds[Sound::MenuMusic], g.sounds.musicChannel, -1);
        }
        g.run.combo = 0;
        g.tables.refill(ctx.random());
        // The order of these calls is the layering of the picture. Hazards come in four passes
        // because some lie under the gems, some between the power-up and the player, and others
        // over the player; the trees cover even the top pass.
        buildBackground(g);
        buildGrass(g);
        buildCheckpoint(g);
        buildHazards(g, HazardLayer::UnderGems);
        buildGems(g);
        buildStar(g);
        buildPowerUp(g);
        buildHazards(g, HazardLayer::UnderPlayer);
        buildPlayer(g);
        buildHazards(g, HazardLayer::OverPlayer);
        buildHazards(g, HazardLayer::Top);
        buildTrees(g);
        g.hud.build(ctx, g.group, dailyLabel(g), g.settings.bestScore, g.settings.comfort.reduceFlashes);
        buildMenu(g);
        buildPauseOverlay(g);
        buildPoofs(g);
        buildOnline(g);
        preloadResultsArt(g);
        // Registered once the objects exist, because the callbacks work on them. They hold g by
        // reference, a member of this scene, so they must not outlive it.
        ctx.addFrameListener("runFrame", [&g] { runFrame(g); });
        ctx.addSystemListener("onSystemEvent", [&g](engine::SystemEvent e) { onSystemEvent(g, e); });
        ctx.addKeyListener("onPauseKey", [&g](const engine::KeyEvent& k) { onPauseKey(g, k); });
        ctx.setFocusBack([&g] { return onBackKey(g); });
        // The daily has no menu of its own: its run begins as the scene shows.
        if (g.daily) {
            g.hud.bestLabel.hide();
            pressPlayNow(g);
        } else {
            enterAttract(g);
        }
    }

    Game game_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeMainGame(engine::Context& ctx, services::Services& services,
                                            GameEvents::Listener observer) {
    return std::make_unique<MainGame>(ctx, services, std::move(observer));
}

// A scene of another kind is left alone: the cast gives null and nothing is pressed.
void playFromMenu(engine::Scene& scene, std::uint32_t seed) {
    if (auto* game = dynamic_cast<MainGame*>(&scene)) game->playFromMenu(seed);
}

// The button starts hidden, so its user has to show it. The handler keeps this Game's address, so
// the Game must neither move nor go away while the button can still be released.
engine::ImageButton Game::newButton(std::string_view image, std::string_view pressed, double w, double h,
                                   std::string_view id, double x, double y, void (*onRelease)(Game&, engine::ImageButton)) {
    engine::ImageButton b = ctx.newImageButton(group, {image, pressed, w, h, id},
                                               [this, onRelease](engine::ImageButton self) { onRelease(*this, self); });
    b.node().setPosition(x, y);
    b.node().hide();
    b.node().setName(id);
    return b;
}

// The volume is set on the channel that play returned, and only where the player chose one;
// otherwise the channel's volume is left as it is.
void Game::playEffect(Sound sound) {
    if (!settings.soundsOn) return;
    const int channel = ctx.audio().play(sounds[sound]);
    if (settings.comfort.effectsVolumeSet) ctx.audio().setVolume(channel, settings.comfort.effectsVolume);
}

// Unlike an effect's, this channel is kept in sounds, so that the steps can be reached after they
// start. The soundsOn setting is not consulted here.
void Game::startFootsteps() {
    sounds.footstepsChannel = ctx.audio().play(sounds[Sound::Footsteps], 0, -1);
    if (settings.comfort.effectsVolumeSet) ctx.audio().setVolume(sounds.footstepsChannel, settings.comfort.effectsVolume);
}

// The player's level scales kMusicVolume instead of replacing it: a setting of 0.5 gives half of
// it, and 1 gives the same as no setting.
double Game::musicLevel() const {
    return settings.comfort.musicVolumeSet ? kMusicVolume * settings.comfort.musicVolume : kMusicVolume;
}


engine::Json Game::state() const {
    const Settings& s = settings;
    const RunState& r = run;
    const Player& p = player;
    engine::Json st{
        {"gameTheme", s.gameTheme}, {"gameChar", s.gameChar}, {"tiltSpeed", s.tiltSpeed},
        {"defaultMoveSpeed", s.defaultMoveSpeed}, {"gameMoveSpeed", s.gameMoveSpeed}, {"soundsOn", s.soundsOn},
        {"musicOn", s.musicOn}, {"bestScore", s.bestScore}, {"lifeGems", s.lifeGems}, {"highCombo", s.highCombo},
        {"unlockedItems", s.unlockedItems}, {"oldUnlocked", s.oldUnlocked}, {"difficulty", s.difficulty->name},
        {"isDevice", isDevice}, {"isPlaying", r.isPlaying}, {"isAttract", r.isAttract},
        {"highScoreNoticed", r.highScoreNoticed}, {"hearts", r.hearts}, {"combo", r.combo}, {"runGems", r.runGems},
        {"runBestCombo", r.runBestCombo}, {"treeCycles", r.treeCycles}};
    // The keys come from kSpawnRules, so a rule added there shows up in the dump without a change
    // here.
    for (const SpawnRule& rule : kSpawnRules)
        st[std::string(rule.counter)] = r.spawnCounters[static_cast<std::size_t>(rule.spawn)];
    st.update(engine::Json{
        {"checkpointsReached", r.checkpointsReached}, {"score", score()},
        {"wideXTable", tables.wideX.dump()}, {"laneXTable", tables.laneX.dump()},
        {"kindRollTable", tables.kindRoll.dump()},
        {"player", {{"framePosition", p.framePositionLeft ? "left" : "right"}, {"isInvisible", p.isInvisible},
                    {"isElectro", p.isElectro}, {"invisibleCycle", p.invisibleCycle}, {"speed", p.speed}}},
        {"musicChannel", sounds.musicChannel}, {"footstepsChannel", sounds.footstepsChannel},
        {"starOnTheMove", collectibles.starOnTheMove}, {"powerUpOnTheMove", collectibles.powerUpOnTheMove},
        {"checkpointOnTheMove", collectibles.checkpointOnTheMove},
        {"powerUpKind", kPowerUps[collectibles.powerUpKind].name}});
    dumpHazards(*this, st);
    return st;
}

}  // namespace gemwood::game
