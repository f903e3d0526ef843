#include "engine/physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace engine {
namespace {

// Box2D works best with objects of a metre or so: 32 logical units to the metre.
constexpr double kUnitsPerMetre = 32.0;
constexpr int kVelocityIterations = 4;
constexpr int kPositionIterations = 2;
constexpr std::size_t kReportRoom = 64;  // reports of one step, made room for once

b2Vec2 toWorld(double x, double y) {
    return b2Vec2(static_cast<float>(x / kUnitsPerMetre), static_cast<float>(y / kUnitsPerMetre));
}

struct BodyEntry {
    b2Body* body = nullptr;
    NodeId node;
    // Shared, so a delivery keeps it alive without copying it while the body may go.
    std::shared_ptr<const CollisionListener> listener;
};

struct Report {
    NodeId a, b;
    CollisionPhase phase;
};

}  // namespace

struct Physics::Impl : b2ContactListener {
    b2World world{b2Vec2(0, 0)};
    std::unordered_map<std::uint64_t, BodyEntry> bodies;  // by node slot and generation
    std::vector<Report> reports;

    static std::uint64_t key(NodeId id) { return (std::uint64_t{id.generation} << 32) | id.index; }

    static NodeId nodeOf(b2Fixture* f) {
        const auto k = static_cast<std::uint64_t>(f->GetBody()->GetUserData().pointer);
        return NodeId{static_cast<std::uint32_t>(k & 0xFFFFFFFFu), static_cast<std::uint32_t>(k >> 32)};
    }
    // Box2D calls these inside the step (and from SetEnabled); they only queue.
    void BeginContact(b2Contact* c) override {
        reports.push_back(Report{nodeOf(c->GetFixtureA()), nodeOf(c->GetFixtureB()), CollisionPhase::Began});
    }
    void EndContact(b2Contact* c) override {
        reports.push_back(Report{nodeOf(c->GetFixtureA()), nodeOf(c->GetFixtureB()), CollisionPhase::Ended});
    }
};

Physics::Physics(Display& display) : impl_(std::make_unique<Impl>()), display_(display) {
    impl_->world.SetContactListener(impl_.get());
    impl_->world.SetAllowSleeping(false);
    impl_->reports.reserve(kReportRoom);
}

Physics::~Physics() {
    for (auto& [k, e] : impl_->bodies) impl_->world.DestroyBody(e.body);
}

void Physics::start() {
    impl_->world.SetGravity(b2Vec2(0, 0));
    impl_->world.SetAllowSleeping(false);
    running_ = true;
}
void Physics::pause() { running_ = false; }
void Physics::stop() { running_ = false; }

void Physics::addBody(Node node, BodyType type, const BodyShape& shape, CollisionFilter filter, CollisionListener listener) {
    if (!node.valid()) return;
    removeBody(node.id());
    b2BodyDef def;
    def.type = type == BodyType::Dynamic ? b2_dynamicBody : b2_kinematicBody;
    def.fixedRotation = true;
    def.allowSleep = false;
    def.gravityScale = 0;
    const Bounds b = node.bounds();
    def.position = toWorld((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    def.userData.pointer = static_cast<uintptr_t>(Impl::key(node.id()));
    b2Body* body = impl_->world.CreateBody(&def);

    b2FixtureDef fd;
    fd.isSensor = true;
    fd.density = 0;
    fd.friction = 0;
    fd.restitution = 0;
    fd.filter.categoryBits = filter.category;
    fd.filter.maskBits = filter.mask;
    b2PolygonShape polygon;
    b2CircleShape circle;
    switch (shape.kind) {
        case BodyShape::Kind::Box:
            polygon.SetAsBox(static_cast<float>(shape.w / 2 / kUnitsPerMetre), static_cast<float>(shape.h / 2 / kUnitsPerMetre));
            fd.shape = &polygon;
            break;
        case BodyShape::Kind::Circle:
            circle.m_radius = static_cast<float>(shape.radius / kUnitsPerMetre);
            fd.shape = &circle;
            break;
        case BodyShape::Kind::Polygon: {
            std::vector<b2Vec2> pts;
            for (const auto& p : shape.corners) pts.push_back(toWorld(p.x, p.y));
            polygon.Set(pts.data(), static_cast<int32>(std::min<std::size_t>(pts.size(), b2_maxPolygonVertices)));
            fd.shape = &polygon;
            break;
        }
    }
    body->CreateFixture(&fd);
    impl_->bodies[Impl::key(node.id())] =
        BodyEntry{body, node.id(), listener ? std::make_shared<const CollisionListener>(std::move(listener)) : nullptr};
}

bool Physics::hasBody(Node node) const { return impl_->bodies.count(Impl::key(node.id())) != 0; }

void Physics::setActive(Node node, bool active) {
    auto it = impl_->bodies.find(Impl::key(node.id()));
    if (it == impl_->bodies.end() || it->second.body->IsEnabled() == active) return;
    // Outside the step this fires EndContact at once; the report waits in the queue.
    it->second.body->SetEnabled(active);
}

bool Physics::isActive(Node node) const {
    auto it = impl_->bodies.find(Impl::key(node.id()));
    return it != impl_->bodies.end() && it->second.body->IsEnabled();
}

void Physics::removeBody(NodeId node) {
    auto it = impl_->bodies.find(Impl::key(node));
    if (it == impl_->bodies.end()) return;
    impl_->world.DestroyBody(it->second.body);
    impl_->bodies.erase(it);
}

std::size_t Physics::bodyCount() const { return impl_->bodies.size(); }

void Physics::step(double seconds) {
    if (!running_) return;
    for (auto& [k, e] : impl_->bodies) {
        Node node(&display_, e.node);
        if (!node.valid()) continue;
        // Parked objects stay put for seconds: a body only moves when its object did.
        const Bounds b = node.bounds();
        const b2Vec2 centre = toWorld((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        if (!(centre == e.body->GetPosition())) e.body->SetTransform(centre, 0);
    }
    impl_->world.Step(static_cast<float>(seconds), kVelocityIterations, kPositionIterations);

    // Deliver after the step. A listener may change bodies, which can queue more reports;
    // those are delivered in this same pass.
    for (std::size_t i = 0; i < impl_->reports.size(); ++i) {
        const Report r = impl_->reports[i];
        auto deliver = [&](NodeId self, NodeId other) {
            auto it = impl_->bodies.find(Impl::key(self));
            if (it == impl_->bodies.end() || !it->second.listener) return;
            const auto listener = it->second.listener;
            (*listener)(CollisionEvent{r.phase, Node(&display_, other)});
        };
        deliver(r.a, r.b);
        deliver(r.b, r.a);
    }
    impl_->reports.clear();
}

}  // namespace engine
