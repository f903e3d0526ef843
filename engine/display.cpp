/*
 * Keeps the tree of display objects and walks it to draw, deliver touches and dump its state.
 * Objects live in slots found by index and generation; a Node is a handle that looks its slot up
 * when used, so one whose object is gone gets a default or does nothing. Removal has two steps:
 * markRemoved makes an object unreachable at once, and releaseRemoved later frees its slot for
 * reuse. Positions are relative to the parent group, so the walks add up offsets on the way down.
 * Children later in a group's list are drawn in front and are offered touches first.
 */
#include "engine/display.hpp"

#include <algorithm>
#include <cmath>

#include "engine/canvas.hpp"

namespace engine {

std::string_view refPointName(RefPoint ref) {
    switch (ref) {
        case RefPoint::Center: return "center";
        case RefPoint::TopLeft: return "topLeft";
        case RefPoint::TopCenter: return "topCenter";
        case RefPoint::LeftCenter: return "leftCenter";
        case RefPoint::BottomLeft: return "bottomLeft";
        case RefPoint::BottomRight: return "bottomRight";
    }
    return "center";
}

namespace {

// Room made once for what changes while a scene plays: a label's text, the sprites playing
// at once, and the ids a touch walks through.
constexpr std::size_t kTextRoom = 48;
// A reservation, not a limit: the list still grows when more sprites play.
constexpr std::size_t kPlayingRoom = 64;
constexpr std::size_t kHitStackRoom = 256;

// Where the reference point lies, as a fraction of the drawn size from the centre.
struct RefOffset {
    // y grows downwards, so the top is -0.5. BottomRight of a 40 x 20 object centred on (100, 50)
    // is (100 + 0.5 * 40, 50 + 0.5 * 20) = (120, 60).
    double fx, fy;
};
RefOffset refOffset(RefPoint ref) {
    switch (ref) {
        case RefPoint::Center: return {0, 0};
        case RefPoint::TopLeft: return {-0.5, -0.5};
        case RefPoint::TopCenter: return {0, -0.5};
        case RefPoint::LeftCenter: return {-0.5, 0};
        case RefPoint::BottomLeft: return {-0.5, 0.5};
        case RefPoint::BottomRight: return {0.5, 0.5};
    }
    return {0, 0};
}

}  // namespace

// One display object. Leaves keep their centre; groups keep their origin.
struct Display::Slot {
    // Goes up each time the slot is freed, so an id kept from an earlier object no longer matches.
    std::uint32_t generation = 0;
    bool alive = false;
    NodeKind kind = NodeKind::Group;
    NodeId parent;
    std::vector<NodeId> children;
    // Relative to the parent group's origin, not to the screen.
    double cx = 0, cy = 0;
    // The size before scaling. A group's size is worked out from its children instead (see
    // boundsOf).
    double w = 0, h = 0;
    double xScale = 1, yScale = 1, alpha = 1;
    bool visible = true;
    RefPoint ref = RefPoint::Center;
    std::string name;
    // The canvas's texture numbers: one for an image, one per frame for a sprite.
    std::vector<int> frames;
    bool heldArt = false;  // its picture is given back to the canvas when it is freed
    int frame = 0;  // 0-based
    int playLast = -1;  // -1 while not playing
    PlayEnd playEnd = PlayEnd::Remove;
    std::string text;
    double fontSize = 0;
    Color color;
    TextOutline outline;
    double radius = 0;
    double thickness = 0;  // frames
    std::shared_ptr<const TouchListener> touch;  // shared: a delivery keeps it alive without a copy

    // Assigning a fresh Slot drops the children, strings and listener together. It would also set
    // the generation back to 0, so the next one is worked out first.
    void reset() {
        const std::uint32_t next = generation + 1;
        *this = Slot{};
        // On overflow the count goes from 4294967295 to 1, leaving out 0.
        generation = next == 0 ? 1 : next;
    }
};

// A group's reference point lies on the bounds of what it shows (an image button is a group),
// and its centre is its origin; a leaf's lies on its own scaled size around its centre.
void Display::refPoint(const Slot& s, double& x, double& y) const {
    const RefOffset o = refOffset(s.ref);
    if (s.kind == NodeKind::Group) {
        double w = 0, h = 0;
        // Centre has zero offsets, so the walk over the children that boundsOf makes can be
        // spared.
        if (s.ref != RefPoint::Center) {
            double ox = 0, oy = 0;
            origin(s, ox, oy);
            const Bounds b = boundsOf(s, ox, oy);
            w = b.right - b.left;
            h = b.bottom - b.top;
        }
        x = s.cx + o.fx * w;
        y = s.cy + o.fy * h;
        return;
    }
    x = s.cx + o.fx * s.w * s.xScale;
    y = s.cy + o.fy * s.h * s.yScale;
}

Display::Display(Canvas& canvas) : canvas_(canvas) {
    playing_.reserve(kPlayingRoom);
    hitStack_.reserve(kHitStackRoom);
    // The two roots, made first and so in slots 0 and 1. Node::shown climbs until it meets one of
    // them.
    stage_ = allocate(NodeKind::Group, NodeId{});
    topLevel_ = allocate(NodeKind::Group, NodeId{});
}

Display::~Display() = default;

// Null for an index out of range, an object already removed, or a slot since given to another
// object: id {5, 2} fails once slot 5 has moved on to generation 3. The pointer stays good while
// slots_ grows, as each Slot has its own allocation.
Display::Slot* Display::slot(NodeId id) {
    if (id.index >= slots_.size()) return nullptr;
    Slot* s = slots_[id.index].get();
    return (s->alive && s->generation == id.generation) ? s : nullptr;
}

const Display::Slot* Display::slot(NodeId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot* s = slots_[id.index].get();
    return (s->alive && s->generation == id.generation) ? s : nullptr;
}

NodeId Display::allocate(NodeKind kind, NodeId parent) {
    std::uint32_t index;
    // A freed slot is used again before the list grows; reset has already raised its generation.
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(std::make_unique<Slot>());
        slots_.back()->generation = 1;
    }
    Slot& s = *slots_[index];
    s.alive = true;
    s.kind = kind;
    s.parent = parent;
    const NodeId id{index, s.generation};
    // The new object goes last and so in front of its siblings. With a parent that is gone it
    // still gets a slot, but no group lists it and the walks from the roots do not reach it.
    if (Slot* p = slot(parent)) p->children.push_back(id);
    return id;
}

Node Display::stage() { return Node(this, stage_); }
Node Display::topLevel() { return Node(this, topLevel_); }

Node Display::newGroup(Node parent) { return Node(this, allocate(NodeKind::Group, parent.id())); }

Node Display::newImage(Node parent, std::string_view file, double w, double h, ArtLife life) {
    const bool held = life == ArtLife::WithObject;
    // A held picture is paired with the releaseTexture call in releaseRemoved; heldArt records
    // that it is owed.
    const int tex = held ? canvas_.holdTexture(file) : canvas_.texture(file);
    const NodeId id = allocate(NodeKind::Image, parent.id());
    Slot& s = *slot(id);
    s.frames = {tex};
    s.heldArt = held;
    s.w = w;
    s.h = h;
    return Node(this, id);
}

void Display::preload(std::string_view file) { canvas_.texture(file); }

// An empty frame list is allowed: such a sprite draws nothing, and setFrame and play leave it
// alone.
Node Display::newSprite(Node parent, std::span<const std::string_view> frames, double w, double h) {
    std::vector<int> textures;
    textures.reserve(frames.size());
    for (auto f : frames) textures.push_back(canvas_.texture(f));
    const NodeId id = allocate(NodeKind::Sprite, parent.id());
    Slot& s = *slot(id);
    s.frames = std::move(textures);
    s.w = w;
    s.h = h;
    return Node(this, id);
}

Node Display::newText(Node parent, std::string_view text, double fontSize, Color color) {
    const NodeId id = allocate(NodeKind::Text, parent.id());
    Slot& s = *slot(id);
    // Room for a long label up front, so that changing the text later allocates nothing.
    s.text.reserve(kTextRoom);
    s.text = text;
    s.fontSize = fontSize;
    s.color = color;
    canvas_.measureText(text, fontSize, s.w, s.h);
    return Node(this, id);
}

Node Display::newRect(Node parent, double left, double top, double w, double h, Color fill) {
    const NodeId id = allocate(NodeKind::Rect, parent.id());
    Slot& s = *slot(id);
    s.w = w;
    s.h = h;
    // The caller gives the top left corner but the slot keeps the centre. With left 10 and width
    // 40, cx is 30, and the TopLeft reference makes x() give 30 - 0.5 * 40 = 10 again.
    s.cx = left + w / 2;
    s.cy = top + h / 2;
    s.color = fill;
    s.ref = RefPoint::TopLeft;
    return Node(this, id);
}

Node Display::newRoundedRect(Node parent, double left, double top, double w, double h, double radius, Color fill) {
    Node n = newRect(parent, left, top, w, h, fill);
    Slot& s = *slot(n.id());
    // The kind decides which canvas call drawNode makes, so changing it turns the plain rectangle
    // into a rounded one; newRoundedFrame does the same once more.
    s.kind = NodeKind::RoundedRect;
    s.radius = radius;
    return n;
}

Node Display::newRoundedFrame(Node parent, double left, double top, double w, double h, double radius, double thickness,
                              Color color) {
    Node n = newRoundedRect(parent, left, top, w, h, radius, color);
    Slot& s = *slot(n.id());
    s.kind = NodeKind::RoundedFrame;
    s.thickness = thickness;
    return n;
}

// Takes the object out of its parent's list but leaves it alive, so the caller must then give it a
// new parent or mark it removed.
void Display::detach(NodeId id) {
    Slot* s = slot(id);
    if (!s) return;
    if (Slot* p = slot(s->parent)) std::erase(p->children, id);
    s->parent = NodeId{};
}

void Display::markRemoved(NodeId id) {
    Slot* s = slot(id);
    if (!s) return;
    // The children are not detached from this list, so it does not change during the loop.
    for (NodeId child : s->children) markRemoved(child);
    // slot() refuses the object from here on, but its data stays until releaseRemoved, so a walk
    // in progress can still hold a pointer to the slot.
    s->alive = false;
    removed_.push_back(id);
    if (focus_ == id) focus_ = NodeId{};
}

void Display::releaseRemoved() {
    for (NodeId id : removed_) {
        if (id.index >= slots_.size()) continue;
        // Goes to slots_ directly, since slot() returns null for what is no longer alive.
        Slot& s = *slots_[id.index];
        if (s.generation != id.generation) continue;
        // The hook must not remove objects itself: markRemoved would append to removed_ while this
        // loop walks it. It gets an id whose slot can no longer be looked up.
        if (releaseHook_) releaseHook_(id);
        canvas_.forgetText(id.index);
        // front() exists because heldArt is set by newImage alone, which gives the object one
        // frame.
        if (s.heldArt) canvas_.releaseTexture(s.frames.front());
        // Must come before reset, which clears the name needed to find the index entry.
        unindexName(s.name, id.index);
        s.reset();
        freeSlots_.push_back(id.index);
    }
    removed_.clear();
}

// Hidden objects count as users of their pictures, and a sprite counts with all its frames. A
// picture that was merely preloaded is not on the list.
void Display::releaseUnusedPictures() {
    std::vector<int> shown;
    for (const auto& s : slots_)
        if (s->alive) shown.insert(shown.end(), s->frames.begin(), s->frames.end());
    canvas_.releaseUnused(shown);
}

void Display::setReleaseHook(std::function<void(NodeId)> hook) { releaseHook_ = std::move(hook); }

void Display::setOverlay(std::function<void()> draw, std::function<bool(const TouchEvent&)> touch) {
    overlayDraw_ = std::move(draw);
    overlayTouch_ = std::move(touch);
}

void Display::setOverlayCover(std::function<Node()> cover) { overlayCover_ = std::move(cover); }

// The product of the ancestors' alphas, without the object's own, which drawNode multiplies in.
// Under groups of 0.5 and 0.8 it is 0.4.
double Display::inheritedAlpha(const Slot& s) const {
    double a = 1;
    for (const Slot* p = slot(s.parent); p; p = slot(p->parent)) a *= p->alpha;
    return a;
}

// Adds up the ancestors' positions without the object's own: in a group at x 100 inside a group at
// x 20, ox is 120.
void Display::origin(const Slot& s, double& ox, double& oy) const {
    ox = 0;
    oy = 0;
    for (const Slot* p = slot(s.parent); p; p = slot(p->parent)) {
        ox += p->cx;
        oy += p->cy;
    }
}

// `ox`, `oy` is the origin of the parent. A group gives the union of its visible children, or an
// empty box at its own origin when it shows none.
Bounds Display::boundsOf(const Slot& s, double ox, double oy) const {
    if (s.kind == NodeKind::Group) {
        bool any = false;
        Bounds b{ox + s.cx, oy + s.cy, ox + s.cx, oy + s.cy};
        for (NodeId c : s.children) {
            const Slot* cs = slot(c);
            if (!cs || !cs->visible) continue;
            const Bounds cb = boundsOf(*cs, ox + s.cx, oy + s.cy);
            // The first child replaces the starting box instead of joining it, or the group's
            // origin would stretch the result. Children over 10..30 and 25..50 then give 10..50.
            if (!any) {
                b = cb;
                any = true;
            } else {
                b = Bounds{std::min(b.left, cb.left), std::min(b.top, cb.top), std::max(b.right, cb.right),
                           std::max(b.bottom, cb.bottom)};
            }
        }
        return b;
    }
    // A negative scale must not swap the edges: width 40 at scale -1 still reaches 20 to each
    // side.
    const double hw = s.w * std::abs(s.xScale) / 2, hh = s.h * std::abs(s.yScale) / 2;
    return Bounds{ox + s.cx - hw, oy + s.cy - hh, ox + s.cx + hw, oy + s.cy + hh};
}

void Display::setFocus(Node node) { focus_ = node.id(); }
Node Display::focus() const { return Node(const_cast<Display*>(this), focus_); }

// Offers the touch to the object's children from front to back, then to the object itself. A
// listener that returns true stops it; one that returns false lets it go on to what lies behind.
bool Display::hitTest(NodeId id, double ox, double oy, const TouchEvent& touch, bool& stopped) {
    Slot* s = slot(id);
    if (!s || !s->visible || id == skip_) return false;
    if (s->kind == NodeKind::Group) {
        const double gx = ox + s->cx, gy = oy + s->cy;
        // The ids go on a scratch stack first, as a listener may add or remove objects; the
        // stack keeps its room, so a touch allocates nothing.
        const std::size_t base = hitStack_.size();
        // Nested calls share the stack, each working above its own `base` and cutting back to it.
        // Ids are read by index, since a nested insert may move the storage.
        hitStack_.insert(hitStack_.end(), s->children.begin(), s->children.end());
        for (std::size_t i = hitStack_.size(); i > base; --i) {
            hitTest(hitStack_[i - 1], gx, gy, touch, stopped);
            if (stopped) break;
        }
        hitStack_.resize(base);
        if (stopped) return true;
        // A listener of a child may have removed this group, so it is looked up again before its
        // own listener is tried.
        s = slot(id);
        if (!s) return false;
    }
    if (s->touch && boundsOf(*s, ox, oy).contains(touch.x, touch.y)) {
        // This copy keeps the listener alive if it replaces itself or removes its object while
        // running.
        const auto listener = s->touch;
        stopped = (*listener)(touch);
    }
    return stopped;
}

// The focused object comes first, then the top level, the cover, the overlay and the stage: the
// reverse of the order in which draw paints them. It returns true when someone took the touch.
bool Display::deliverTouch(const TouchEvent& touch) {
    if (Slot* f = slot(focus_)) {
        const auto listener = f->touch;
        // Cleared before the listener runs, so that a focus the listener sets stays. The focused
        // object gets the touch wherever it falls, and the touch counts as taken even without a
        // listener.
        if (touch.phase == TouchPhase::Ended) focus_ = NodeId{};
        if (listener) (*listener)(touch);
        return true;
    }
    focus_ = NodeId{};
    // The later phases of a touch the overlay took stay with it.
    if (touch.phase != TouchPhase::Began && overlayTouch_ && overlayTouch_(touch)) return true;
    bool stopped = false;
    hitTest(topLevel_, 0, 0, touch, stopped);
    const Node cover = overlayCover_ ? overlayCover_() : Node();
    if (!stopped && cover.shown()) {
        double ox = 0, oy = 0;
        // shown() has proved that the slot exists. The walk starts from the parent's origin
        // because hitTest adds the cover's own position.
        origin(*slot(cover.id()), ox, oy);
        hitTest(cover.id(), ox, oy, touch, stopped);
    }
    if (!stopped && touch.phase == TouchPhase::Began && overlayTouch_) stopped = overlayTouch_(touch);
    // Set only after the cover's own test, which it would block. It keeps the stage's walk from
    // offering the cover the same touch twice.
    skip_ = cover.id();
    if (!stopped) hitTest(stage_, 0, 0, touch, stopped);
    skip_ = NodeId{};
    return stopped;
}

void Display::advanceAnimations() {
    // `i` moves on only when nothing was erased, as an erase slides the next entry into its place.
    for (std::size_t i = 0; i < playing_.size();) {
        Slot* s = slot(playing_[i]);
        if (!s || s->playLast < 0) {
            playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The last frame stays for a full step before the end is acted on: play(1, 3) starts on
        // frame 1, two calls move it to 2 and 3, and the third call ends it.
        if (s->frame >= s->playLast) {
            s->playLast = -1;
            if (s->playEnd == PlayEnd::Remove) Node(this, playing_[i]).remove();
            else s->visible = false;
            playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++s->frame;
        ++i;
    }
}

void Display::drawNode(NodeId id, double ox, double oy, double alpha) {
    const Slot* s = slot(id);
    if (!s || !s->visible || id == skip_) return;
    // Alpha multiplies down the tree, so fading a group fades all it holds.
    const double a = alpha * s->alpha;
    if (s->kind == NodeKind::Group) {
        for (NodeId c : s->children) drawNode(c, ox + s->cx, oy + s->cy, a);
        return;
    }
    if (a <= 0) return;
    const Bounds b = boundsOf(*s, ox, oy);
    switch (s->kind) {
        case NodeKind::Image:
        case NodeKind::Sprite:
            // `frame` is a valid index here, because setFrame and play clamp it to the list.
            if (!s->frames.empty()) canvas_.drawTexture(s->frames[static_cast<std::size_t>(s->frame)], b, a);
            break;
        // The slot index is the canvas's key for this label, the same one releaseRemoved passes to
        // forgetText.
        case NodeKind::Text: canvas_.drawText(id.index, s->text, s->fontSize, std::abs(s->yScale), s->color, s->outline, b, a); break;
        case NodeKind::Rect: canvas_.fillRect(b, s->color, a); break;
        case NodeKind::RoundedRect: canvas_.fillRoundedRect(b, s->radius, s->color, a); break;
        case NodeKind::RoundedFrame: canvas_.strokeRoundedRect(b, s->radius, s->thickness, s->color, a); break;
        case NodeKind::Group: break;
    }
}

std::optional<std::string> Display::renderPng(Node root, int pixelW, int pixelH, double pixelsPerUnit) {
    Slot* s = slot(root.id());
    if (!s) return std::nullopt;
    const bool visible = s->visible;
    // Shown for the picture even if hidden on screen, then put back. The walk starts at 0, 0 with
    // alpha 1, so the ancestors' position and alpha do not count, while the root's own do.
    s->visible = true;
    std::optional<std::string> png = canvas_.renderPng(pixelW, pixelH, pixelsPerUnit, [&] { drawNode(root.id(), 0, 0, 1); });
    s->visible = visible;
    return png;
}

void Display::draw() {
    canvas_.clear(Color{0, 0, 0, 255});
    const Node cover = overlayCover_ ? overlayCover_() : Node();
    // Left out of the stage's walk because it is drawn below, above the overlay.
    skip_ = cover.id();
    drawNode(stage_, 0, 0, 1);
    skip_ = NodeId{};
    canvas_.settle();
    if (overlayDraw_) overlayDraw_();
    if (cover.shown()) {
        const Slot& c = *slot(cover.id());
        double ox = 0, oy = 0;
        // The cover is drawn outside its parents' walk, so their offset and alpha have to be
        // gathered here.
        origin(c, ox, oy);
        drawNode(cover.id(), ox, oy, inheritedAlpha(c));
    }
    drawNode(topLevel_, 0, 0, 1);
}

void Display::dumpNode(NodeId id, double ox, double oy, Json& out,
                       const std::function<void(NodeId, Json&)>& decorate) const {
    const Slot* s = slot(id);
    if (!s) return;
    // Objects without a name are not listed, but their children are still visited. Hidden ones are
    // listed, with "visible" false.
    if (!s->name.empty()) {
        const Bounds b = boundsOf(*s, ox, oy);
        Json o;
        o["name"] = s->name;
        double rx = 0, ry = 0;
        refPoint(*s, rx, ry);
        o["x"] = ox + rx;
        o["y"] = oy + ry;
        o["ref"] = refPointName(s->ref);
        o["bounds"] = {b.left, b.top, b.right, b.bottom};
        o["visible"] = s->visible;
        o["alpha"] = s->alpha;
        // Counted from 1, as Node::setFrame and Node::frame do.
        if (s->kind == NodeKind::Sprite) o["frame"] = s->frame + 1;
        if (s->kind == NodeKind::Text) o["text"] = s->text;
        if (s->kind == NodeKind::Text && s->outline.width > 0)
            o["outline"] = {s->outline.color.r, s->outline.color.g, s->outline.color.b, s->outline.color.a, s->outline.width};
        if (s->kind == NodeKind::Text || s->kind == NodeKind::Rect || s->kind == NodeKind::RoundedRect ||
            s->kind == NodeKind::RoundedFrame)
            o["color"] = {s->color.r, s->color.g, s->color.b, s->color.a};
        // Runs last, so it sees the finished entry and can add to it or change it.
        if (decorate) decorate(id, o);
        out.push_back(std::move(o));
    }
    if (s->kind == NodeKind::Group)
        for (NodeId c : s->children) dumpNode(c, ox + s->cx, oy + s->cy, out, decorate);
}

Node Display::findNamed(std::string_view name) {
    // The index lists every slot holding the name; removed objects wait there until freed.
    const auto it = byName_.find(name);
    if (it == byName_.end()) return Node();
    // Where several objects share a name, the lowest slot wins: slots 9 and 4 give 4. As slots are
    // reused, that need not be the oldest object.
    std::uint32_t best = kNoSlot;
    for (std::uint32_t i : it->second)
        if (i < best && slots_[i]->alive) best = i;
    return best == kNoSlot ? Node() : Node(this, NodeId{best, slots_[best]->generation});
}

void Display::unindexName(std::string_view name, std::uint32_t index) {
    if (name.empty()) return;
    // The name's entry stays even when its list becomes empty; findNamed then finds no slot in it.
    if (auto it = byName_.find(name); it != byName_.end()) std::erase(it->second, index);
}

Json Display::dumpObjects(const std::function<void(NodeId, Json&)>& decorate) const {
    Json out = Json::array();
    dumpNode(stage_, 0, 0, out, decorate);
    dumpNode(topLevel_, 0, 0, out, decorate);
    return out;
}

// ---- Node ----

bool Node::valid() const { return display_ && display_->slot(id_); }

// A handle without an object reads as a Group here; its alpha reads as 0, its scale as 1 and its
// frame as 0.
NodeKind Node::kind() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->kind : NodeKind::Group;
}

double Node::x() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    double x = 0, y = 0;
    if (s) display_->refPoint(*s, x, y);
    return x;
}
double Node::y() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    double x = 0, y = 0;
    if (s) display_->refPoint(*s, x, y);
    return y;
}
void Node::setX(double x) {
    // x() - cx is the distance from the centre to the reference point. For a rectangle 40 wide
    // held by its top left corner it is -20, so setX(50) puts the centre at 70.
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->cx = x - (this->x() - s->cx);
}
void Node::setY(double y) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->cy = y - (this->y() - s->cy);
}
void Node::setPosition(double x, double y) {
    setX(x);
    setY(y);
}
RefPoint Node::ref() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->ref : RefPoint::Center;
}
void Node::setRef(RefPoint ref) {
    // Nothing moves on screen; x() and y() just report another point. A rectangle over 10..50
    // gives 10 for TopLeft and 30 for Center.
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->ref = ref;
}
double Node::alpha() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->alpha : 0;
}
void Node::setAlpha(double alpha) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->alpha = std::clamp(alpha, 0.0, 1.0);
}
bool Node::visible() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s && s->visible;
}
void Node::setVisible(bool visible) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->visible = visible;
}
double Node::xScale() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->xScale : 1;
}
double Node::yScale() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->yScale : 1;
}
void Node::setScale(double xScale, double yScale) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr) {
        s->xScale = xScale;
        s->yScale = yScale;
    }
}
double Node::width() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s) return 0;
    // A group reports the extent of what it shows, its children's scales included; a leaf reports
    // its size before scaling.
    if (s->kind == NodeKind::Group) {
        const Bounds b = bounds();
        return b.right - b.left;
    }
    return s->w;
}
double Node::height() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s) return 0;
    if (s->kind == NodeKind::Group) {
        const Bounds b = bounds();
        return b.bottom - b.top;
    }
    return s->h;
}
Bounds Node::bounds() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s) return {};
    double ox = 0, oy = 0;
    display_->origin(*s, ox, oy);
    return display_->boundsOf(*s, ox, oy);
}
void Node::setName(std::string_view name) {
    auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s || s->name == name) return;
    // The old name is needed to find the old entry, so this comes before the assignment.
    display_->unindexName(s->name, id_.index);
    s->name = name;
    if (name.empty()) return;
    auto it = display_->byName_.find(name);
    if (it == display_->byName_.end()) it = display_->byName_.emplace(std::string(name), std::vector<std::uint32_t>{}).first;
    it->second.push_back(id_.index);
}
void Node::setSize(double w, double h) {
    auto* s = display_ ? display_->slot(id_) : nullptr;
    // A leaf grows or shrinks around its centre, so a corner reference point moves. A group has no
    // size of its own to set.
    if (!s || s->kind == NodeKind::Group) return;
    s->w = w;
    s->h = h;
}

Node Node::parent() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    // Empty for the stage and the top level, and for an object whose parent is gone.
    return s && display_->slot(s->parent) ? Node(display_, s->parent) : Node();
}

// Climbs to a root and fails at the first hidden or missing ancestor, so an object that hangs from
// neither root is not shown. Alpha plays no part.
bool Node::shown() const {
    if (!display_) return false;
    NodeId id = id_;
    for (;;) {
        const auto* s = display_->slot(id);
        if (!s || !s->visible) return false;
        if (id == display_->stage_ || id == display_->topLevel_) return true;
        id = s->parent;
    }
}

void Node::toFront() {
    auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s) return;
    if (auto* p = display_->slot(s->parent)) {
        std::erase(p->children, id_);
        p->children.push_back(id_);
    }
}
// The position is kept as it was but now counts from the new parent. `parent` must not be the node
// itself or one of its descendants, or the climbs through parents would never end.
void Node::insertInto(Node parent) {
    if (!valid() || !parent.valid() || parent.display_ != display_) return;
    display_->detach(id_);
    display_->slot(id_)->parent = parent.id();
    display_->slot(parent.id())->children.push_back(id_);
}
void Node::remove() {
    if (!valid()) return;
    // Only the top of the subtree leaves its parent's list; markRemoved then takes the descendants
    // along.
    display_->detach(id_);
    display_->markRemoved(id_);
}
void Node::setText(std::string_view text) {
    auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s || s->kind != NodeKind::Text || s->text == text) return;
    // Keep the reference point where it is while the width changes.
    const double rx = x(), ry = y();
    s->text = text;
    display_->canvas().measureText(text, s->fontSize, s->w, s->h);
    // A TopLeft label at 10 with width 40 has its centre at 30. If the text grows to 60, x() would
    // drop to 0, and this moves the centre to 40 to bring it back to 10.
    setX(rx);
    setY(ry);
}
std::string_view Node::text() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    // The view points into the slot, so it must not be kept past the next setText or the release
    // of the object.
    return s ? std::string_view(s->text) : std::string_view();
}
void Node::setColor(Color color) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->color = color;
}
Color Node::color() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->color : Color{};
}
void Node::setOutline(TextOutline outline) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr) s->outline = outline;
}
TextOutline Node::outline() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->outline : TextOutline{};
}
void Node::setFrame(int frame) {
    auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s || s->frames.empty()) return;
    // Frames count from 1 outside and from 0 inside. With 8 frames, setFrame(0) gives the first
    // and setFrame(9) the last.
    s->frame = std::clamp(frame - 1, 0, static_cast<int>(s->frames.size()) - 1);
}
int Node::frame() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? s->frame + 1 : 0;
}
int Node::frameCount() const {
    const auto* s = display_ ? display_->slot(id_) : nullptr;
    return s ? static_cast<int>(s->frames.size()) : 0;
}
void Node::play(int first, int last, PlayEnd end) {
    auto* s = display_ ? display_->slot(id_) : nullptr;
    if (!s || s->frames.empty()) return;
    const int n = static_cast<int>(s->frames.size());
    const bool alreadyPlaying = s->playLast >= 0;
    s->frame = std::clamp(first - 1, 0, n - 1);
    // Clamped from the first frame up, so playing never runs backwards: play(5, 2) shows frame 5
    // for one step and ends.
    s->playLast = std::clamp(last - 1, s->frame, n - 1);
    s->playEnd = end;
    // A second entry would move the sprite two frames a step. Playing does not make a hidden
    // sprite visible again.
    if (!alreadyPlaying) display_->playing_.push_back(id_);
}
// An empty listener takes the present one away. Either way the pointer is swapped, so a delivery
// under way finishes with the listener it started with.
void Node::setTouchListener(TouchListener listener) {
    if (auto* s = display_ ? display_->slot(id_) : nullptr)
        s->touch = listener ? std::make_shared<const TouchListener>(std::move(listener)) : nullptr;
}

}  // namespace engine
