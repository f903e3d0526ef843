#pragma once
#include <array>
#include <string_view>

#include "app/services.hpp"
#include "engine/context.hpp"
#include "engine/scenes.hpp"
#include "game/settings.hpp"

namespace gemwood::game {

// The sounds of the game scene, in the order they are loaded and released.
inline constexpr std::array<std::string_view, 7> kSoundEffects{
    "pickup.caf", "gem.caf", "tapsound.caf", "hurtsound.caf", "bomb.caf", "gameover.caf", "checkpoint.caf"};
inline constexpr std::array<std::string_view, 4> kStreams{
    "gamemusic1.mp3", "gamemusic2.mp3", "gamemusic3.mp3", "footsteps.mp3"};
inline constexpr std::string_view kMenuMusic = "gamemusic1.mp3";
inline constexpr double kMusicVolume = 0.5;
inline constexpr int kAccelerometerHz = 73;

// Which image a theme uses for a piece of the world; a theme the game does not know
// falls back to the classic images.
struct ThemeImages {
    std::string_view theme;
    std::string_view background;
};
inline constexpr std::array kThemeImages{
    ThemeImages{"classic", "background-standard.png"},
    ThemeImages{"spook", "background_spook.png"},
};
const ThemeImages& themeImages(std::string_view theme);

// The game scene: everything it holds lives here and dies with it.
class MainGame final : public engine::Scene {
public:
    MainGame(engine::Context& ctx, app::Services& services);
    void clean() override;
    engine::Json state() const override;

private:
    void setUpScene();
    void buildBackground();
    void disposeAudio();

    engine::Context& ctx_;
    app::Services& services_;
    Settings settings_;
    bool isDevice_ = true;
    bool isPlaying_ = false;
    bool isAttract_ = false;
    int combo_ = 0;
    int musicChannel_ = 0;  // 0 until music is started
    std::array<engine::AudioHandle, kSoundEffects.size() + kStreams.size()> sounds_{};
    engine::Node background_;
};

}  // namespace gemwood::game
