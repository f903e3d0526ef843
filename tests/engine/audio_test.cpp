// Channel volumes as the game uses them: set before a playback, kept while it plays, and
// given back at full when it ends, so that a channel the music was turned down on never
// mutes an effect played on it later.
#include <gtest/gtest.h>

#include "engine/audio.hpp"

#include <SDL_mixer.h>

namespace {

// The game's assets and a headless mixer, open for the test and closed after it.
class Audio : public testing::Test {
protected:
    void SetUp() override { audio.open(true); }
    void TearDown() override { audio.close(); }

    engine::Assets assets{{GEMWOOD_ASSET_DIR}};
    engine::Trace trace;
    engine::Audio audio{assets, trace};
};

TEST_F(Audio, AVolumeSetForAPlaybackHoldsThroughItAndReturnsToFullAfterIt) {
    const engine::AudioHandle music = audio.loadStream("gamemusic1.mp3");
    const engine::AudioHandle effect = audio.loadSound("gem.caf");

    audio.setVolume(1, 0.5);
    ASSERT_EQ(audio.play(music, 1, -1), 1);
    EXPECT_DOUBLE_EQ(audio.volume(1), 0.5);  // the music plays at the volume set before it
    audio.setVolume(1, 0);                    // a pause
    audio.stop(1);
    EXPECT_DOUBLE_EQ(audio.volume(1), 1);

    ASSERT_EQ(audio.play(effect, 0), 1);      // the lowest free channel: the music's old one
    EXPECT_DOUBLE_EQ(audio.volume(1), 1);
    audio.update(engine::Time::ofMs(5000));   // long after the effect ended
    EXPECT_FALSE(audio.busy(1));
    EXPECT_DOUBLE_EQ(audio.volume(1), 1);
}

// A scene's sounds are loaded again by the next scene while the old one still holds them:
// the second load shares the samples, and the first one's release leaves them playing.
TEST_F(Audio, ASoundLoadedAgainPlaysOnAfterTheFirstLoadIsReleased) {
    const engine::AudioHandle first = audio.loadSound("gameover.caf");
    const engine::AudioHandle again = audio.loadSound("gameover.caf");
    ASSERT_NE(first, again);
    ASSERT_EQ(audio.play(again, 2), 2);
    audio.release(first);
    EXPECT_EQ(audio.playing(2), "gameover.caf");
    EXPECT_EQ(Mix_Playing(1), 1);  // the mixer's own channel behind the game's channel 2
    audio.release(again);
    EXPECT_EQ(Mix_Playing(1), 0);
    const engine::AudioHandle third = audio.loadSound("gameover.caf");
    EXPECT_EQ(audio.play(third, 2), 2);
    EXPECT_EQ(Mix_Playing(1), 1);
}

}  // namespace
