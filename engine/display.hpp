#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/string_hash.hpp"
#include "engine/trace.hpp"

namespace engine {

class Canvas;

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

// A ring drawn around a text's glyphs, under them, so the text reads on any backdrop.
// A width of 0 draws none.
struct TextOutline {
    Color color;
    double width = 0;  // logical units
    bool operator==(const TextOutline&) const = default;
};

// Which point of an object its x and y name. Changing it keeps the object where it is.
enum class RefPoint { Center, TopLeft, TopCenter, LeftCenter, BottomLeft, BottomRight };
std::string_view refPointName(RefPoint ref);

enum class NodeKind { Group, Image, Sprite, Text, Rect, RoundedRect, RoundedFrame };
// What a sprite does once it has played its last frame.
enum class PlayEnd { Remove, Hide };
// How long an image's picture stays loaded: as long as the canvas, or, for a picture shown
// once in a while, until no object made with `WithObject` shows it (it is decoded when made).
enum class ArtLife { Kept, WithObject };
enum class TouchPhase { Began, Moved, Ended };
std::string_view touchPhaseName(TouchPhase phase);

struct TouchEvent {
    TouchPhase phase;
    double x = 0, y = 0;  // logical screen coordinates
};
// An object's touch listener; returning true stops the touch there.
using TouchListener = std::function<bool(const TouchEvent&)>;

// A handle that stays safe across frames: it names a slot and the generation that filled it.
struct NodeId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool operator==(const NodeId&) const = default;
};

struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool contains(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class Display;

// A display object seen through a handle. Every operation on a removed object is a no-op,
// and its getters return neutral values, so a late callback can never touch freed state.
class Node {
public:
    Node() = default;
    Node(Display* display, NodeId id) : display_(display), id_(id) {}

    bool valid() const;
    NodeId id() const { return id_; }
    NodeKind kind() const;

    double x() const;
    double y() const;
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    RefPoint ref() const;
    void setRef(RefPoint ref);

    double alpha() const;
    void setAlpha(double alpha);
    bool visible() const;
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    double xScale() const;
    double yScale() const;
    void setScale(double xScale, double yScale);

    // Content size before scaling, in logical units.
    double width() const;
    double height() const;
    // Rectangles and frames: a new size about the same centre.
    void setSize(double w, double h);
    // Screen rectangle of the object (groups: the union of their visible children).
    Bounds bounds() const;

    void setName(std::string_view name);
    // The group that holds the object (invalid for the stage, the top level and removed objects).
    Node parent() const;
    // Shown on the display: the object and every group above it up to the stage or the top level.
    bool shown() const;
    void toFront();
    // Moves the object into `parent`, on top of its children.
    void insertInto(Node parent);
    // Takes the object and its children off the display; the slots are freed at the
    // end of the tick, so handles held elsewhere simply stop working.
    void remove();

    // Texts.
    void setText(std::string_view text);
    std::string_view text() const;
    void setColor(Color color);
    Color color() const;
    // The text's outline; it leaves the measured size as it is.
    void setOutline(TextOutline outline);
    TextOutline outline() const;

    // Frame sprites: frames count from 1.
    void setFrame(int frame);
    int frame() const;
    int frameCount() const;
    // Shows `first` now, then one sprite frame per game frame up to `last`, then removes
    // itself (or only hides, to be played again). Playing it again restarts it.
    void play(int first, int last, PlayEnd end = PlayEnd::Remove);

    void setTouchListener(TouchListener listener);

    bool operator==(const Node& o) const { return display_ == o.display_ && id_ == o.id_; }

private:
    Display* display_ = nullptr;
    NodeId id_;
};

// The display tree: groups, images, frame sprites, texts and rectangles on the logical
// 480 x 320 screen. Insertion order is drawing order. The stage holds the application's
// groups; the top level is drawn above the whole stage.
class Display {
public:
    explicit Display(Canvas& canvas);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    static constexpr double kWidth = 480;
    static constexpr double kHeight = 320;

    Node stage();
    Node topLevel();

    Node newGroup(Node parent);
    // An image drawn at the logical size w x h; the "@2x" file is chosen now if the screen
    // shows two or more pixels per unit. Throws AssetError if the file cannot be loaded.
    Node newImage(Node parent, std::string_view file, double w, double h, ArtLife life = ArtLife::Kept);
    // Decodes an image now, as newImage would, so that objects made of it later only show
    // it. Throws AssetError if the file cannot be loaded.
    void preload(std::string_view file);
    Node newSprite(Node parent, std::span<const std::string_view> frames, double w, double h);
    // A text in the game's bold sans at `fontSize` logical units; centred by default.
    Node newText(Node parent, std::string_view text, double fontSize, Color color);
    // A rectangle with its top-left corner at (left, top); its reference point is TopLeft.
    Node newRect(Node parent, double left, double top, double w, double h, Color fill);
    Node newRoundedRect(Node parent, double left, double top, double w, double h, double radius, Color fill);
    // The outline of a rounded rectangle, `thickness` logical units wide inside its edge.
    Node newRoundedFrame(Node parent, double left, double top, double w, double h, double radius, double thickness,
                         Color color);

    // Touches: topmost visible objects with a listener first, then the caller's fallbacks.
    // Returns true when an object stopped the touch.
    bool deliverTouch(const TouchEvent& touch);
    // The object that takes every phase of the current touch (image buttons use it).
    void setFocus(Node node);
    Node focus() const;

    // Advances playing sprites by one frame; a finished one removes itself.
    void advanceAnimations();
    // Frees the slots of removed objects. Called once per tick, at the safe point.
    void releaseRemoved();
    // Frees the pictures that no scene counts and no live object shows (see Canvas::releaseUnused).
    void releaseUnusedPictures();
    // Called for each freed slot (the physics drops the object's body).
    void setReleaseHook(std::function<void(NodeId)> hook);
    // What the engine shows between the stage and the top level (the web popup): drawn in
    // that order, and offered a touch's start after the top level's objects and before the
    // stage's. `touch` returns true for a touch it took; it then gets that touch's later
    // phases first, as a focused object would.
    void setOverlay(std::function<void()> draw, std::function<bool(const TouchEvent&)> touch);
    // An object of the stage shown over the overlay (a button laid over the web popup's
    // corner): drawn after the overlay rather than with the stage, and offered a touch
    // before the overlay. `cover` is asked at every draw and touch; an invalid node is none.
    void setOverlayCover(std::function<Node()> cover);

    void draw();
    // Draws `root` alone (shown for the moment, its parent ignored) into a PNG of `pixelW` x
    // `pixelH` at `pixelsPerUnit`: the file's bytes; see Canvas::renderPng.
    std::optional<std::string> renderPng(Node root, int pixelW, int pixelH, double pixelsPerUnit);

    // The live object with this name in the lowest slot (the earliest made, unless slots
    // were reused), or an invalid node.
    Node findNamed(std::string_view name);

    // Every named object in drawing order; `decorate` adds what other services know.
    Json dumpObjects(const std::function<void(NodeId, Json&)>& decorate) const;

    Canvas& canvas() { return canvas_; }

private:
    friend class Node;
    struct Slot;
    Slot* slot(NodeId id);
    const Slot* slot(NodeId id) const;
    NodeId allocate(NodeKind kind, NodeId parent);
    void detach(NodeId id);
    void markRemoved(NodeId id);
    Bounds boundsOf(const Slot& s, double ox, double oy) const;
    void refPoint(const Slot& s, double& x, double& y) const;
    void origin(const Slot& s, double& ox, double& oy) const;
    bool hitTest(NodeId id, double ox, double oy, const TouchEvent& touch, bool& stopped);
    void unindexName(std::string_view name, std::uint32_t index);
    void drawNode(NodeId id, double ox, double oy, double alpha);
    void dumpNode(NodeId id, double ox, double oy, Json& out, const std::function<void(NodeId, Json&)>& decorate) const;

    Canvas& canvas_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<NodeId> removed_;
    std::vector<NodeId> playing_;
    std::vector<NodeId> hitStack_;  // the children a touch still has to visit
    // The slots of every named object, by name: finding one is a look-up, not a search.
    std::unordered_map<std::string, std::vector<std::uint32_t>, StringHash, std::equal_to<>> byName_;
    static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};
    NodeId stage_, topLevel_;
    NodeId focus_;
    std::function<void(NodeId)> releaseHook_;
    std::function<void()> overlayDraw_;
    std::function<bool(const TouchEvent&)> overlayTouch_;
    std::function<Node()> overlayCover_;
    NodeId skip_;  // the cover, while the stage is drawn or touched without it
    // The sum of the groups' origins above `s`, and the product of their alphas.
    double inheritedAlpha(const Slot& s) const;
};

}  // namespace engine
