#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/display.hpp"

namespace engine {

enum class BodyType { Kinematic, Dynamic };
enum class CollisionPhase { Began, Ended };

// Which bodies may overlap: two report when each one's category shares a bit with the
// other's mask.
struct CollisionFilter {
    std::uint16_t category = 1;
    std::uint16_t mask = 0xFFFF;
};

struct Point {
    double x = 0, y = 0;
};

// A body's shape in the object's own coordinates, centred on the object.
struct BodyShape {
    enum class Kind { Box, Circle, Polygon } kind = Kind::Box;
    double w = 0, h = 0;          // Box: the whole rectangle
    double radius = 0;            // Circle
    std::vector<Point> corners;   // Polygon, convex, up to eight corners
    static BodyShape box(double w, double h) { return BodyShape{Kind::Box, w, h, 0, {}}; }
    static BodyShape circle(double r) { return BodyShape{Kind::Circle, 0, 0, r, {}}; }
    static BodyShape polygon(std::vector<Point> corners) { return BodyShape{Kind::Polygon, 0, 0, 0, std::move(corners)}; }
};

struct CollisionEvent {
    CollisionPhase phase;
    Node other;
};
using CollisionListener = std::function<void(const CollisionEvent&)>;

// Overlap reports over Box2D. Every body is a sensor with fixed rotation and never sleeps
// (a sleeping body moved by position reports nothing). Bodies follow their display
// objects: positions are copied in before each step, and the reports queued during the
// step are delivered after it, when bodies may be changed.
class Physics {
public:
    explicit Physics(Display& display);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Starts (or restarts) stepping with zero gravity.
    void start();
    void pause();
    void stop();
    bool running() const { return running_; }

    // Gives `node` a body; its listener receives the node's overlap reports.
    void addBody(Node node, BodyType type, const BodyShape& shape, CollisionFilter filter, CollisionListener listener);
    bool hasBody(Node node) const;
    // Active bodies take part in the step; an inactive one reports nothing.
    void setActive(Node node, bool active);
    bool isActive(Node node) const;
    // Drops the body of a freed display object.
    void removeBody(NodeId node);

    // Copies positions in, steps one frame, delivers the queued reports.
    void step(double seconds);

    std::size_t bodyCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Display& display_;
    bool running_ = false;
};

}  // namespace engine
