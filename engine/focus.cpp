/*
 * Tracks which registered widget holds the keyboard and controller focus and draws a pulsing mark
 * round it. A key press goes through handleKey, which has settle refresh the candidates and then
 * presses, adjusts or moves from the focused entry; update later drops dead nodes and lays the
 * mark over the result. Both rest on current_, an index into entries_, so code that erases entries
 * must find the focused one again by its node. The indices in candidates_ go stale as soon as
 * entries_ shrinks, so settle has to run before nearest or the Tab order reads them.
 */
#include "engine/focus.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

struct NavKeyName {
    std::string_view key;
    NavKey nav;
};
constexpr std::array kNavKeys{
    NavKeyName{"up", NavKey::Up},         NavKeyName{"down", NavKey::Down},       NavKeyName{"left", NavKey::Left},
    NavKeyName{"right", NavKey::Right},   NavKeyName{"pad_up", NavKey::Up},       NavKeyName{"pad_down", NavKey::Down},
    NavKeyName{"pad_left", NavKey::Left}, NavKeyName{"pad_right", NavKey::Right}, NavKeyName{"tab", NavKey::Next},
    NavKeyName{"backtab", NavKey::Previous}, NavKeyName{"return", NavKey::Press}, NavKeyName{"space", NavKey::Press},
    NavKeyName{"pad_a", NavKey::Press},   NavKeyName{"escape", NavKey::Back},     NavKeyName{"pad_b", NavKey::Back},
};

// The mark: a gold band between a dark rim and a light glint, just outside the widget,
// breathing slowly. Sizes in logical units.
constexpr double kMarkGap = 2;  // between the widget and the band
constexpr double kMarkRadius = 10;
constexpr double kRimThickness = 2;
constexpr double kBandThickness = 4;
constexpr double kGlintThickness = 1;
constexpr Color kRimColor{58, 30, 6, 230};
constexpr Color kBandColor{255, 196, 36, 255};
constexpr Color kGlintColor{255, 246, 200, 255};
constexpr double kBreathTicks = 36;     // one breath, in ticks (1.2 s)
// The band and glint swing between this and 1, so they never fade out entirely.
constexpr double kBreathLow = 0.7;      // the band's alpha at the bottom of a breath
// How much a step to the side costs against a step in the asked direction.
constexpr double kSidewaysWeight = 2;
constexpr std::size_t kEntryRoom = 32;

double centreX(const Bounds& b) { return (b.left + b.right) / 2; }
double centreY(const Bounds& b) { return (b.top + b.bottom) / 2; }

}  // namespace

// Names must match exactly; one that is not in the table gives None, which handleKey returns as
// unused.
NavKey navKeyOf(std::string_view key) {
    for (const auto& row : kNavKeys)
        if (row.key == key) return row.nav;
    return NavKey::None;
}

Focus::Focus(Display& display, Trace& trace) : display_(display), trace_(trace) {
    entries_.reserve(kEntryRoom);
    candidates_.reserve(kEntryRoom);
    // The 10 by 10 frames are placeholders: the group stays hidden until update has sized and
    // placed them.
    mark_ = display_.newGroup(display_.topLevel());
    // The radii come to 12, 10 and 6. Less the outsets used in update (8, 6 and 2) each leaves 4,
    // so the rounded corners share a centre.
    markRim_ = display_.newRoundedFrame(mark_, 0, 0, 10, 10, kMarkRadius + kRimThickness, kRimThickness, kRimColor);
    markBand_ = display_.newRoundedFrame(mark_, 0, 0, 10, 10, kMarkRadius, kBandThickness, kBandColor);
    markGlint_ = display_.newRoundedFrame(mark_, 0, 0, 10, 10, kMarkRadius - kBandThickness, kGlintThickness, kGlintColor);
    mark_.hide();
}

void Focus::add(Owner owner, std::string_view id, Node node, Press press, Adjust adjust) {
    entries_.push_back(Entry{owner, std::string(id), node, std::move(press), std::move(adjust)});
}

void Focus::addLayer(Owner owner, Node root, Back back) { layers_.push_back(Layer{owner, root, std::move(back)}); }

void Focus::setBack(Owner owner, Back back) { backs_.push_back(BackEntry{owner, std::move(back)}); }

// An unknown node leaves the focus as it was, which removeAll and update rely on after resetting
// current_ to -1. If a node is registered twice, the later entry wins. Nothing is traced here.
void Focus::focusOn(Node node) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].node == node) current_ = static_cast<int>(i);
}

// Works by node alone: it neither moves the focus nor asks whether a layer is open. An entry
// without a press action is passed over.
bool Focus::press(Node node) {
    for (auto& e : entries_)
        if (e.node == node && takesPart(node) && e.press) {
            auto press = e.press;  // the press may register or drop widgets
            press();
            return true;
        }
    return false;
}

void Focus::removeAll(Owner owner) {
    // The node is kept because erasing shifts the indices. With the focus at 3 and two earlier
    // entries dropped, focusOn finds it again at 1; if the focused entry itself went, current_
    // stays -1 and settle picks the first candidate.
    const Node focused = current_ >= 0 ? entries_[static_cast<std::size_t>(current_)].node : Node();
    std::erase_if(entries_, [owner](const Entry& e) { return e.owner == owner; });
    std::erase_if(layers_, [owner](const Layer& l) { return l.owner == owner; });
    std::erase_if(backs_, [owner](const BackEntry& b) { return b.owner == owner; });
    current_ = -1;
    focusOn(focused);
}

bool Focus::takesPart(Node node) const {
    if (!node.shown()) return false;
    const Bounds b = node.bounds();
    // The comparisons are strict, so a widget that merely touches an edge of the screen is out,
    // while one that is partly on it still takes part.
    return b.right > 0 && b.left < Display::kWidth && b.bottom > 0 && b.top < Display::kHeight;
}

bool Focus::inside(Node node, Node root) const {
    // The walk starts at the node itself, so a layer's root counts as inside its own layer.
    for (Node n = node; n.valid(); n = n.parent())
        if (n == root) return true;
    return false;
}

const Focus::Layer* Focus::openLayer() const {
    // Searched backwards so that the layer added last wins among those showing. The pointer
    // returned goes into layers_ and holds only until that vector changes.
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
        if (it->root.shown()) return &*it;
    return nullptr;
}

void Focus::collect() {
    candidates_.clear();
    const Layer* layer = openLayer();
    // Going through entries_ in order leaves candidates_ in registration order, which is the order
    // Tab follows.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Node node = entries_[i].node;
        if (!takesPart(node)) continue;
        if (layer && !inside(node, layer->root)) continue;
        candidates_.push_back(static_cast<int>(i));
    }
}

int Focus::settle() {
    collect();
    // current_ is left alone here, so a widget that is hidden for a while gets the focus back if
    // it is the one to return.
    if (candidates_.empty()) return -1;
    if (std::find(candidates_.begin(), candidates_.end(), current_) != candidates_.end()) return current_;
    // The focused widget went (or there was none): the focus starts again at the first.
    current_ = candidates_.front();
    // Silent while the mark is hidden; handleKey then reports the focus itself when it turns the
    // mark on, so the change is traced once.
    if (markWanted_) trace_.emit("focus", [&] { return Json{{"id", entries_[static_cast<std::size_t>(current_)].id}}; });
    return current_;
}

// Compares centres among the candidates that settle left behind. Going down, a widget 100 ahead
// and 30 aside scores 100 + 2 * 30 = 160 and loses to one 140 straight ahead.
int Focus::nearest(int from, NavKey direction) const {
    const Bounds origin = entries_[static_cast<std::size_t>(from)].node.bounds();
    const double ox = centreX(origin), oy = centreY(origin);
    int best = -1;
    double bestScore = 0;
    for (int i : candidates_) {
        if (i == from) continue;
        const Bounds b = entries_[static_cast<std::size_t>(i)].node.bounds();
        const double dx = centreX(b) - ox, dy = centreY(b) - oy;
        double ahead = 0, aside = 0;
        switch (direction) {
            case NavKey::Up: ahead = -dy, aside = dx; break;
            case NavKey::Down: ahead = dy, aside = dx; break;
            case NavKey::Left: ahead = -dx, aside = dy; break;
            case NavKey::Right: ahead = dx, aside = dy; break;
            default: return -1;
        }
        // Widgets level with the origin or behind it are out, however close they are.
        if (ahead <= 0) continue;
        const double score = ahead + kSidewaysWeight * std::abs(aside);
        // On equal scores the widget registered first is kept.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void Focus::moveTo(int index) {
    if (index < 0 || index == current_) return;
    current_ = index;
    trace_.emit("focus", [&] { return Json{{"id", entries_[static_cast<std::size_t>(index)].id}}; });
}

bool Focus::handleKey(const KeyEvent& key) {
    const NavKey nav = navKeyOf(key.key);
    if (nav == NavKey::None || !key.down) return false;
    if (nav == NavKey::Back) {
        // The callback is copied, since running it may drop the layer or screen that holds it. An
        // open layer without one makes the key unused; the screen's own way back is not tried
        // instead.
        Back back;
        if (const Layer* layer = openLayer()) back = layer->back;
        else if (!backs_.empty()) back = backs_.back().back;
        return back && back();
    }
    const int focused = settle();
    if (focused < 0) return false;  // nothing to focus here: the key is the game's (a run steers)
    Entry& entry = entries_[static_cast<std::size_t>(focused)];
    // Remembered before the mark is turned on: arrows and Tab spend the first key on showing it,
    // while Press acts at once.
    const bool wasShown = markWanted_;
    markWanted_ = true;
    if (!wasShown) trace_.emit("focus", [&] { return Json{{"id", entry.id}}; });
    switch (nav) {
        case NavKey::Press:
            if (entry.press) {
                trace_.emit("press", [&] { return Json{{"id", entry.id}}; });
                auto press = entry.press;  // the press may register or drop widgets
                press();
            }
            return true;
        case NavKey::Left:
        case NavKey::Right:
            // A widget with adjust keeps left and right to itself, so the focus leaves it by up,
            // down or Tab.
            if (entry.adjust) {
                if (wasShown) entry.adjust(nav == NavKey::Left ? -1 : 1);
                return true;
            }
            [[fallthrough]];
        case NavKey::Up:
        case NavKey::Down:
            // The first key only shows where the focus is; with nothing that way, the key goes
            // on to the screen (the help screen scrolls its page).
            if (wasShown) {
                const int next = nearest(focused, nav);
                if (next < 0) return false;
                moveTo(next);
            }
            return true;
        case NavKey::Next:
        case NavKey::Previous: {
            if (!wasShown) return true;
            // The search cannot fail, because settle returned a member of candidates_.
            const auto at = std::find(candidates_.begin(), candidates_.end(), focused) - candidates_.begin();
            const auto n = static_cast<std::ptrdiff_t>(candidates_.size());
            // Adding n - 1 steps back without going negative: with five candidates, Previous from
            // 0 gives (0 + 4) % 5 = 4.
            const auto next = (at + (nav == NavKey::Next ? 1 : n - 1)) % n;
            moveTo(candidates_[static_cast<std::size_t>(next)]);
            return true;
        }
        default: return true;
    }
}

void Focus::update(std::int64_t tick) {
    // Widgets that are gone leave the order; the vector keeps its room.
    const Node focused = current_ >= 0 ? entries_[static_cast<std::size_t>(current_)].node : Node();
    const auto before = entries_.size();
    std::erase_if(entries_, [](const Entry& e) { return !e.node.valid(); });
    std::erase_if(layers_, [](const Layer& l) { return !l.root.valid(); });
    // Indices moved only if something was erased, so the focused node is looked up again only
    // then.
    if (entries_.size() != before) {
        current_ = -1;
        focusOn(focused);
    }
    const int index = markWanted_ ? settle() : -1;
    if (index < 0) {
        mark_.hide();
        return;
    }
    const Bounds b = entries_[static_cast<std::size_t>(index)].node.bounds();
    // Each ring lies just outside the next: glint, band, rim.
    const auto place = [&b](Node ring, double outset) {
        ring.setSize(b.right - b.left + 2 * outset, b.bottom - b.top + 2 * outset);
        ring.setPosition(b.left - outset, b.top - outset);
    };
    // For a widget of 100 by 40 the rings measure 104 by 44, 112 by 52 and 116 by 56.
    place(markGlint_, kMarkGap);
    place(markBand_, kMarkGap + kBandThickness);
    place(markRim_, kMarkGap + kBandThickness + kRimThickness);
    const double phase = std::fmod(static_cast<double>(tick), kBreathTicks) / kBreathTicks;
    // The cosine starts a breath at full alpha: tick 0 gives 1, tick 9 gives 0.85, tick 18 gives
    // 0.7, and tick 36 is back at 1.
    const double breath = kBreathLow + (1 - kBreathLow) * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * phase));
    markBand_.setAlpha(breath);
    markGlint_.setAlpha(breath);
    mark_.show();
    mark_.toFront();
}

// Does not settle, so once the focused widget is hidden this is invalid until a key or update
// picks another.
Node Focus::current() const {
    if (current_ < 0) return Node();
    const Node node = entries_[static_cast<std::size_t>(current_)].node;
    return takesPart(node) ? node : Node();
}

Json Focus::dump() const {
    // A shown mark implies a valid current node, and so a current_ that is a real index below.
    if (!markShown()) return nullptr;
    return Json{{"id", entries_[static_cast<std::size_t>(current_)].id}};
}

}  // namespace engine
