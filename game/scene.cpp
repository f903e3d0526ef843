#include "game/scene.hpp"

#include <algorithm>

#include "game/maingame.hpp"

namespace gemwood::game {

const ThemeImages& themeImages(std::string_view theme) {
    const auto it = std::find_if(kThemeImages.begin(), kThemeImages.end(),
                                 [&](const ThemeImages& t) { return t.theme == theme; });
    return it == kThemeImages.end() ? kThemeImages.front() : *it;
}

std::unique_ptr<engine::Scene> makeMainGame(engine::Context& ctx, app::Services& services) {
    return std::make_unique<MainGame>(ctx, services);
}

MainGame::MainGame(engine::Context& ctx, app::Services& services) : ctx_(ctx), services_(services) {
    ctx_.setAccelerometerRate(kAccelerometerHz);
    ctx_.random().seed(ctx_.device().clockSeed());
    isDevice_ = ctx_.device().isDevice();
    std::size_t i = 0;
    for (auto name : kSoundEffects) sounds_[i++] = ctx_.audio().loadSound(name);
    for (auto name : kStreams) sounds_[i++] = ctx_.audio().loadStream(name);
    // The master volume starts at full: a player who switched music or sounds on hears them
    // from the menu on. Pause and resume keep their own rules.
    ctx_.audio().setMasterVolume(1);
    setUpScene();
}

void MainGame::setUpScene() {
    services_.ads.showFullscreenAd("main");
    loadSettings(settings_, services_.values);
    ctx_.physics().start();
    if (settings_.musicOn) {
        musicChannel_ = ctx_.audio().findFreeChannel();
        ctx_.audio().setVolume(musicChannel_, kMusicVolume);
        ctx_.audio().play(sounds_[kSoundEffects.size()], musicChannel_, -1);
    }
    combo_ = 0;
    buildBackground();
    isAttract_ = true;
}

void MainGame::buildBackground() {
    background_ = ctx_.display().newImage(ctx_.group(), themeImages(settings_.gameTheme).background, 480, 320);
    background_.setPosition(240, 160);
    background_.setName("background");
}

void MainGame::clean() {
    isPlaying_ = false;
    isAttract_ = false;
    ctx_.physics().stop();
    disposeAudio();
}

void MainGame::disposeAudio() {
    ctx_.audio().stopAll();
    for (auto& handle : sounds_) {
        ctx_.audio().release(handle);
        handle = 0;
    }
}

engine::Json MainGame::state() const {
    const Settings& s = settings_;
    return engine::Json{
        {"gameTheme", s.gameTheme}, {"gameChar", s.gameChar}, {"tiltSpeed", s.tiltSpeed},
        {"defaultMoveSpeed", s.defaultMoveSpeed}, {"gameMoveSpeed", s.gameMoveSpeed}, {"soundsOn", s.soundsOn},
        {"musicOn", s.musicOn}, {"bestScore", s.bestScore}, {"lifeGems", s.lifeGems}, {"highCombo", s.highCombo},
        {"unlockedItems", s.unlockedItems}, {"oldUnlocked", s.oldUnlocked}, {"difficulty", s.difficulty},
        {"isDevice", isDevice_}, {"isPlaying", isPlaying_}, {"isAttract", isAttract_}, {"combo", combo_},
        {"musicChannel", musicChannel_}};
}

}  // namespace gemwood::game
