#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "engine/random.hpp"
#include "game/hazards.hpp"
#include "game/powerups.hpp"

namespace gemwood::app {

// What touching a kind of object does to a player.
enum class Role { Hazard, Gem, Star, PowerUp };
// How a kind comes down the field: with the world, or hopping towards the player and
// slowing once it is near (or, the other way round, while it is still far).
enum class Descent { Scrolls, HomesSlowingNear, HomesSlowingFar };

// What a practised player knows of one kind of object: its name on the field, how big it
// hits (half sizes in units), how it moves and whether destroy-on-contact takes it out.
struct KindSense {
    std::string_view name;
    Role role;
    double halfW, halfH;
    Descent descent;
    double homing;  // units a frame it steers towards the player, as a share of the scroll speed
    bool destroyable;
};
// The collectibles, then every hazard of the game's kind records.
inline constexpr std::array kCollectibleSenses{
    KindSense{"gem1", Role::Gem, 9, 8, Descent::Scrolls, 0, false},
    KindSense{"gem2", Role::Gem, 9, 8, Descent::Scrolls, 0, false},
    KindSense{"star", Role::Star, 12, 12, Descent::Scrolls, 0, false},
    KindSense{"powerUp", Role::PowerUp, 14, 14, Descent::Scrolls, 0, false},
};
inline constexpr auto kKindSenses = [] {
    std::array<KindSense, kCollectibleSenses.size() + game::kHazardKinds.size()> all{};
    std::size_t i = 0;
    for (const KindSense& k : kCollectibleSenses) all[i++] = k;
    for (const game::HazardKind& h : game::kHazardKinds) {
        const Descent descent = h.motion != game::HazardMotion::Hopping ? Descent::Scrolls
                                : h.nearTestReversed                    ? Descent::HomesSlowingFar
                                                                        : Descent::HomesSlowingNear;
        all[i++] = KindSense{h.name, Role::Hazard, h.body[0] / 2, h.body[1] / 2, descent, h.homing, h.destroyedPoints > 0};
    }
    return all;
}();
// What collecting each power-up kind is worth to the plan, by the kind's name; a kind not
// listed is worth kOtherPowerUpValue.
struct PowerUpWorth {
    std::string_view name;
    double value;
};
inline constexpr std::array kPowerUpWorth{PowerUpWorth{"fire", 700}, PowerUpWorth{"invisible", 900},
                                          PowerUpWorth{"electro", 1300}, PowerUpWorth{"heart", 300}};
inline constexpr double kOtherPowerUpValue = 700;
// A heart pickup while a heart is missing.
inline constexpr double kMissingHeartValue = 6000;

// Frames the steering looks ahead: one second.
inline constexpr int kLookAheadFrames = 30;

// How a good player still errs: each object's place is misjudged by up to `misjudge` units
// for as long as it is on the screen, and now and then the eyes leave the field for a
// moment (a lapse), with the phone held level.
struct Skill {
    int misjudge;           // units
    int lapsesPerHour;
    int lapseFramesMin, lapseFramesMax;
};
inline constexpr Skill kGoodPlayer{8, 900, 10, 30};
inline constexpr Skill kFlawless{0, 0, 0, 0};
// The first seconds of a run have a player's whole attention: no lapse then.
inline constexpr int kAlertFrames = 105;

// The accelerometer readings of one tick: those taken with the tilt held before the tick's
// inputs, and those taken after them (an input is stamped with the tick's whole ms).
struct ReadingSplit {
    int before = 0, after = 0;
};
ReadingSplit readingsOfTick(std::int64_t tick);

// The steering of a player who plans: from what is on the screen, frame by frame, it
// predicts where every object will be over the next second, tries each place it could
// steer to, and picks the one that stays clear of the hazards while taking what is worth
// taking. Its only output is the tilt to hold.
class Steering {
public:
    // `seek`: names to steer to instead of the collectibles (a hazard named there is no
    // longer avoided).
    explicit Steering(std::vector<std::string> seek, std::uint64_t seed, Skill skill);
    // One look at the field in a frame of play, and the tilt (g) to hold from now on;
    // `heldTilt` is the tilt held until now.
    double steer(engine::Engine& engine, double heldTilt);
    // Forgets what was seen: the next look starts a new run.
    void forget();

private:
    struct Seen {
        bool onScreen = false;
        double x = 0, y = 0, vy = 0, alpha = 1;
        double misjudge = 0;  // units added to x for this pass over the screen
        int frame = 1;
        std::int64_t tick = -1;  // when it was last seen
    };
    struct Track {
        std::array<double, kLookAheadFrames + 1> y{};
        int first = 0, last = -1;  // the frames in which it is level with the player
        double selfSpeed = 0;      // a hopper's own speed (units a frame against the world)
    };

    void look(engine::Engine& e);
    void observeProtection(engine::Engine& e);
    void predict(std::size_t i, Track& track) const;
    double cost(double target, std::array<double, kLookAheadFrames + 1>& path, double& firstTilt) const;
    double planPath(double target, std::array<double, kLookAheadFrames + 1>& path) const;
    double valueOf(std::size_t i) const;
    bool seeks(std::string_view name) const;

    std::vector<std::string> seek_;
    // The readings of this tick and the next.
    std::array<ReadingSplit, 2> readings_{};
    Skill skill_;
    engine::Random random_;
    std::int64_t lapseUntil_ = -1;
    std::int64_t runSeenSince_ = -1;  // the first tick of this run that was looked at
    std::array<Seen, kKindSenses.size()> seen_{};
    std::array<Track, kKindSenses.size()> tracks_{};
    std::array<std::size_t, kKindSenses.size()> relevant_{};  // the tracks level with the player soon
    std::size_t relevantCount_ = 0;
    int horizon_ = 1;  // frames the paths need
    double playerX_ = 240, playerY_ = 195, prevPlayerX_ = 240;
    std::int64_t tick_ = 0, prevTick_ = -1;
    std::array<double, 4> stripY_{};  // the tree strips' heights, the world's pace
    double scroll_ = 7.7;        // units a frame the world moves down
    double sensitivity_ = 25;    // units a reading moves per g
    double lastTilt_ = 0, tiltBefore_ = 0;  // the tilts in force during the last frame
    bool oneHeart_ = false;
    bool protected_ = false, electro_ = false;
    std::int64_t protectedUntil_ = -1;  // the last tick in which the protection surely holds
    bool wasProtected_ = false;
    int lastPowerUpFrame_ = 1;
    bool powerUpWasNear_ = false;
    double lastTarget_ = 240;
};

}  // namespace gemwood::app
