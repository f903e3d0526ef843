#include "app/steering.hpp"

#include <algorithm>
#include <cmath>

namespace gemwood::app {
namespace {

using engine::Node;

constexpr double kPlayerHalfW = 9, kPlayerHalfH = 19;  // the widest and tallest character's hit box
constexpr double kScreenW = 480, kScreenH = 320;
constexpr double kNearLimit = 50;        // a hopper this far above the player changes its pace
constexpr double kHopperSlowSpeed = 2;   // its own speed from then on, units a frame
constexpr double kHopperRespawnSpeed = -0.5;
constexpr double kMaxTilt = 0.4;         // g: as far as a player tips a phone
constexpr double kLeftmost = 16, kRightmost = 464;  // clear of the wrap at the edges
constexpr int kTargets = 27;
// A world-clock cycle is one tree strip's travel; a protection holds at least three.
constexpr double kStripTravel = 704;
constexpr double kProtectionCycles = 3;
constexpr std::array<std::string_view, 4> kStrips{"left1", "left2", "right1", "right2"};

// Margins and weights of the plan, in units and points.
constexpr double kHitMarginX = 3, kHitMarginY = 2;
constexpr double kCloseCall = 16;      // a pass closer than this beyond the hit box is penalised
constexpr double kCloseCallWeight = 60;
constexpr double kHitCost = 30000, kLastHeartHitCost = 90000;
constexpr double kDestroyValue = 500;
constexpr double kGemValue = 600, kStarValue = 250, kSeekValue = 5000;
constexpr double kMoveCost = 0.4, kChangeCost = 0.3, kCentreCost = 0.15, kEdgeCost = 4, kEdgeZone = 50;

}  // namespace

// The readings of tick n are those due after tick n-1 and by tick n; an input given in tick
// n comes before the readings from its whole millisecond on.
ReadingSplit readingsOfTick(std::int64_t n) {
    const std::int64_t hz = engine::kAccelerometerHz, tps = engine::Time::kTicksPerSecond;
    const std::int64_t first = n <= 0 ? 0 : (hz * (n - 1)) / tps + 1;
    const std::int64_t last = n < 0 ? -1 : (hz * n) / tps;
    const std::int64_t stampMs = engine::Time::ofTick(n).wholeMs();
    ReadingSplit s;
    for (std::int64_t k = first; k <= last; ++k) {
        if (k * 1000 >= stampMs * hz) ++s.after;
        else ++s.before;
    }
    return s;
}

namespace {

// A tilt as the sensor takes it: in whole steps.
double roundTilt(double g) { return engine::fromTiltSteps(engine::tiltSteps(g)); }

// A hazard that may end the run from both hearts (the bomb, on most difficulties).
bool takesAllHearts(std::string_view name) {
    for (const game::HazardKind& h : game::kHazardKinds)
        if (h.name == name) return h.hit == game::HazardHit::Bomb;
    return false;
}

}  // namespace

Steering::Steering(std::vector<std::string> seek, std::uint64_t seed, Skill skill)
    : seek_(std::move(seek)), skill_(skill) {
    random_.seed(seed ^ 0x5DEECE66Du);
}

void Steering::forget() {
    seen_ = {};
    prevTick_ = -1;
    protectedUntil_ = -1;
    wasProtected_ = false;
    powerUpWasNear_ = false;
    lastTarget_ = 240;
    runSeenSince_ = -1;
}

bool Steering::seeks(std::string_view name) const {
    return std::find(seek_.begin(), seek_.end(), name) != seek_.end();
}

void Steering::look(engine::Engine& e) {
    auto& d = e.display();
    tick_ = e.tick();
    const bool continuous = prevTick_ == tick_ - 1;
    Node player = d.findNamed("player");
    prevPlayerX_ = playerX_;
    playerX_ = player.x();
    playerY_ = player.y();
    // How far a reading moves the character per g: learnt from the last frame's move.
    if (continuous) {
        const ReadingSplit split = readingsOfTick(tick_ - 1);
        const double tilted = split.before * tiltBefore_ + split.after * lastTilt_;
        const double dx = playerX_ - prevPlayerX_;
        if (std::abs(tilted) > 0.03 && dx != 0 && std::abs(dx) < 120) sensitivity_ = std::clamp(-dx / tilted, 5.0, 80.0);
    }
    // The world's pace, from the tree strips (one of them may just have wrapped).
    static_assert(kStrips.size() == 4);
    double sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < kStrips.size(); ++i) {
        const double y = d.findNamed(kStrips[i]).y();
        const double dy = y - stripY_[i];
        if (continuous && dy > 0.5 && dy < 20) {
            sum += dy;
            ++n;
        }
        stripY_[i] = y;
    }
    if (n > 0) scroll_ = sum / n;

    for (std::size_t i = 0; i < kKindSenses.size(); ++i) {
        const KindSense& k = kKindSenses[i];
        Seen& s = seen_[i];
        Node node = d.findNamed(k.name);
        const bool was = s.onScreen && s.tick == tick_ - 1;
        const double prevY = s.y;
        s.onScreen = node.valid() && node.visible() && node.y() + node.height() / 2 > 0 &&
                     node.y() - node.height() / 2 < kScreenH;
        s.tick = tick_;
        if (!s.onScreen) continue;
        if (!was) s.misjudge = random_.uniform(-skill_.misjudge, skill_.misjudge);
        s.x = node.x() + s.misjudge;
        s.y = node.y();
        s.alpha = node.alpha();
        s.frame = node.frame();
        if (was && std::abs(s.y - prevY) < 40) {
            s.vy = s.y - prevY;
        } else {
            // First sight: the pace a kind takes when it comes back in at the top.
            s.vy = k.descent == Descent::HomesSlowingNear ? scroll_ - kHopperRespawnSpeed
                   : k.descent == Descent::HomesSlowingFar ? scroll_ + kHopperRespawnSpeed
                                                            : scroll_;
        }
    }
    oneHeart_ = d.findNamed("heart1").alpha() < 0.5;
    observeProtection(e);
    prevTick_ = tick_;
}

void Steering::observeProtection(engine::Engine& e) {
    auto& d = e.display();
    Node player = d.findNamed("player");
    const bool bubble = d.findNamed("electroBubble").visible();
    protected_ = player.alpha() < 0.99 || bubble;
    electro_ = bubble;
    const double cycleFrames = kStripTravel / std::max(scroll_, 1.0);
    const auto holds = static_cast<std::int64_t>(kProtectionCycles * cycleFrames) - 3;
    const std::size_t p = static_cast<std::size_t>(std::find_if(kKindSenses.begin(), kKindSenses.end(), [](const KindSense& k) {
                                                       return k.role == Role::PowerUp;
                                                   }) - kKindSenses.begin());
    const Seen& powerUp = seen_[p];
    // A protective pickup taken while protected starts the count again.
    const auto row = static_cast<std::size_t>(std::clamp(lastPowerUpFrame_, 1, static_cast<int>(game::kPowerUps.size())) - 1);
    const std::string_view kind = game::kPowerUps[row].name;
    const bool tookProtection = powerUpWasNear_ && !powerUp.onScreen && (kind == "invisible" || kind == "electro");
    if (!protected_) protectedUntil_ = -1;
    else if (!wasProtected_ || tookProtection) protectedUntil_ = tick_ + holds;
    wasProtected_ = protected_;
    powerUpWasNear_ = powerUp.onScreen && std::abs(powerUp.y - playerY_) < 40 && std::abs(powerUp.x - playerX_) < 40;
    if (powerUp.onScreen) lastPowerUpFrame_ = powerUp.frame;
}

void Steering::predict(std::size_t i, Track& t) const {
    const KindSense& k = kKindSenses[i];
    const Seen& s = seen_[i];
    const bool hazard = k.role == Role::Hazard;
    const double reach = k.halfH + kPlayerHalfH + (hazard ? kHitMarginY : -1);
    const double limit = playerY_ - kNearLimit;
    double y = s.y, self = scroll_ - s.vy;
    t.first = 0;
    t.last = -1;
    t.y[0] = y;
    for (int f = 1; f <= kLookAheadFrames; ++f) {
        switch (k.descent) {
            case Descent::Scrolls: y += scroll_; break;
            case Descent::HomesSlowingNear:
                y += scroll_ - self;
                if (limit <= y) self = kHopperSlowSpeed;
                break;
            case Descent::HomesSlowingFar:
                y += scroll_ - self;
                if (y <= limit) self = kHopperSlowSpeed;
                break;
        }
        t.y[static_cast<std::size_t>(f)] = y;
        if (std::abs(y - playerY_) < reach) {
            if (t.last < 0) t.first = f;
            t.last = f;
        }
    }
}

// The path of the character over the coming frames while the steering heads for `target`:
// the first frame exactly as the tilt chosen now moves it (steer() chooses the same way),
// the later ones at the pace the strongest tilt gives, straight to the target.
double Steering::planPath(double target, std::array<double, kLookAheadFrames + 1>& path) const {
    const ReadingSplit& now = readings_[0];
    const ReadingSplit& next = readings_[1];
    const double held = lastTilt_;
    double x = playerX_;
    const double reach = sensitivity_ * (now.after + next.before + next.after);
    double g = reach > 0 ? (x - sensitivity_ * now.before * held - target) / reach : 0;
    g = roundTilt(std::clamp(g, -kMaxTilt, kMaxTilt));
    if (engine::tiltSteps(g) == engine::tiltSteps(held)) g = held;
    x -= sensitivity_ * (now.before * held + now.after * g);
    path[0] = playerX_;
    path[1] = x;
    const double pace = sensitivity_ * kMaxTilt * engine::kAccelerometerHz / engine::Time::kTicksPerSecond;
    for (std::size_t f = 2; f <= static_cast<std::size_t>(horizon_); ++f) {
        x += std::clamp(target - x, -pace, pace);
        path[f] = x;
    }
    return g;
}

double Steering::valueOf(std::size_t i) const {
    const KindSense& k = kKindSenses[i];
    if (!seek_.empty()) return seeks(k.name) ? kSeekValue : 0;
    switch (k.role) {
        case Role::Gem: return seen_[i].alpha > 0 ? kGemValue : 0;
        case Role::Star: return kStarValue;
        case Role::PowerUp: {
            // The pickup shows its kind: frame n is the n-th power-up.
            const auto row = static_cast<std::size_t>(std::clamp(seen_[i].frame, 1, static_cast<int>(game::kPowerUps.size())) - 1);
            const game::PowerUp& kind = game::kPowerUps[row];
            if (kind.onlyWhenHurt && oneHeart_) return kMissingHeartValue;
            for (const PowerUpWorth& w : kPowerUpWorth)
                if (w.name == kind.name) return w.value;
            return kOtherPowerUpValue;
        }
        case Role::Hazard: return 0;
    }
    return 0;
}

double Steering::cost(double target, std::array<double, kLookAheadFrames + 1>& path, double& firstTilt) const {
    firstTilt = planPath(target, path);
    double c = std::abs(target - playerX_) * kMoveCost + std::abs(target - lastTarget_) * kChangeCost +
               std::abs(target - kScreenW / 2) * kCentreCost;
    if (target < kEdgeZone) c += (kEdgeZone - target) * kEdgeCost;
    if (target > kScreenW - kEdgeZone) c += (target - (kScreenW - kEdgeZone)) * kEdgeCost;
    for (std::size_t n = 0; n < relevantCount_; ++n) {
        const std::size_t i = relevant_[n];
        const Track& t = tracks_[i];
        const KindSense& k = kKindSenses[i];
        const Seen& s = seen_[i];
        const bool hazard = k.role == Role::Hazard && !seeks(k.name);
        const double hit = k.halfW + kPlayerHalfW + (hazard ? kHitMarginX : -1);
        // Where it is at each frame it is level with the player; a hopper homes in.
        double x = s.x, closest = 1e9;
        int closestFrame = t.first;
        const double homing = scroll_ * k.homing;
        for (int f = 1; f <= t.last; ++f) {
            const double px = path[static_cast<std::size_t>(f)];
            if (homing > 0) {
                if (px < x) x -= homing;
                else if (px > x) x += homing;
            }
            if (f < t.first) continue;
            const double gap = std::abs(x - px);
            if (gap < closest) {
                closest = gap;
                closestFrame = f;
            }
        }
        const double soon = 1 - 0.4 * closestFrame / kLookAheadFrames;  // what is near is surer
        if (!hazard) {
            if (closest < hit) c -= valueOf(i) * soon;
            continue;
        }
        const bool shielded = protected_ && tick_ + closestFrame - 1 <= protectedUntil_;
        if (shielded && (k.destroyable || !electro_)) {
            if (electro_ && k.destroyable && closest < hit) c -= kDestroyValue * soon;
            continue;
        }
        if (closest < hit) c += (oneHeart_ || takesAllHearts(k.name) ? kLastHeartHitCost : kHitCost) * soon;
        else if (closest < hit + kCloseCall) c += (hit + kCloseCall - closest) * kCloseCallWeight * soon;
    }
    return c;
}

double Steering::steer(engine::Engine& e, double heldTilt) {
    look(e);
    constexpr int kFramesPerHour = 30 * 3600;
    if (runSeenSince_ < 0) runSeenSince_ = tick_;
    if (skill_.lapsesPerHour > 0 && tick_ > runSeenSince_ + kAlertFrames &&
        random_.uniform(1, kFramesPerHour) <= skill_.lapsesPerHour)
        lapseUntil_ = tick_ + random_.uniform(skill_.lapseFramesMin, skill_.lapseFramesMax);
    if (tick_ < lapseUntil_) {
        tiltBefore_ = heldTilt;
        lastTilt_ = 0;  // a lapse lets the phone come back to level
        return lastTilt_;
    }
    // Only what comes level with the player within the look ahead counts, and the paths
    // need to go as far as the last of those.
    relevantCount_ = 0;
    horizon_ = 1;
    for (std::size_t i = 0; i < kKindSenses.size(); ++i) {
        tracks_[i].last = -1;
        if (seen_[i].onScreen && seen_[i].tick == tick_) predict(i, tracks_[i]);
        if (tracks_[i].last < 0) continue;
        relevant_[relevantCount_++] = i;
        horizon_ = std::max(horizon_, tracks_[i].last);
    }
    lastTilt_ = heldTilt;
    for (std::size_t f = 0; f < readings_.size(); ++f) readings_[f] = readingsOfTick(tick_ + static_cast<std::int64_t>(f));
    std::array<double, kLookAheadFrames + 1> path{};
    double bestCost = 1e18, bestTarget = playerX_, bestTilt = heldTilt;
    auto consider = [&](double target) {
        double tilt = 0;
        const double c = cost(target, path, tilt);
        if (c < bestCost) {
            bestCost = c;
            bestTarget = target;
            bestTilt = tilt;
        }
    };
    consider(std::clamp(playerX_, kLeftmost, kRightmost));
    for (int i = 0; i < kTargets; ++i) consider(kLeftmost + (kRightmost - kLeftmost) * i / (kTargets - 1));
    lastTarget_ = bestTarget;
    tiltBefore_ = heldTilt;
    lastTilt_ = bestTilt;
    return bestTilt;
}

}  // namespace gemwood::app
