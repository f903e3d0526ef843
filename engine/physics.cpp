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
    std::uint64_t made = 0;  // when it was made, counted from the first body
    // Shared, so a delivery keeps it alive without copying it while the body may go.
    std::shared_ptr<const CollisionListener> listener;
};

struct Report {
    NodeId a, b;
    CollisionPhase phase;
    std::uint64_t first = 0, second = 0;  // the pair's bodies by when they were made
};

// Box2D finds a step's contacts in an order its broad phase's history decides: a world that
// has run for an hour finds them in another order than a new one with the same bodies in
// the same places. Reports go out by pair, the pairs in the order their bodies were made,
// and a pair's own reports in the order they came, so a run plays the same whatever came
// before it. An insertion sort: a step has a handful of reports, and it needs no room.
void orderByPair(std::vector<Report>& reports, std::size_t count) {
    auto before = [](const Report& x, const Report& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    };
    for (std::size_t i = 1; i < count; ++i) {
        const Report r = reports[i];
        std::size_t j = i;
        for (; j > 0 && before(r, reports[j - 1]); --j) reports[j] = reports[j - 1];
        reports[j] = r;
    }
}

}  // namespace

// A body's user data names its object's display slot alone: Box2D keeps it in a pointer-sized
// field, which holds only 32 bits on a 32-bit platform (the web's wasm32, older phones). A
// slot holds one object at a time and its body goes when the object is freed, so the slot
// finds the entry, and the entry knows the object's generation.
static_assert(sizeof(std::uint32_t) <= sizeof(uintptr_t), "a display slot must fit Box2D's user data");

struct Physics::Impl : b2ContactListener {
    b2World world{b2Vec2(0, 0)};
    std::unordered_map<std::uint32_t, BodyEntry> bodies;  // by display slot
    std::vector<Report> reports;
    std::uint64_t made = 0;

    // The entry of a live object's body, or null (no body, or a stale handle).
    BodyEntry* find(NodeId id) {
        auto it = bodies.find(id.index);
        return it != bodies.end() && it->second.node == id ? &it->second : nullptr;
    }

    NodeId nodeOf(b2Body* body) const {
        const auto slot = static_cast<std::uint32_t>(body->GetUserData().pointer);
        auto it = bodies.find(slot);
        return it != bodies.end() ? it->second.node : NodeId{slot, 0};
    }
    std::uint64_t madeOf(NodeId node) {
        const BodyEntry* entry = find(node);
        return entry ? entry->made : 0;
    }
    void queue(b2Contact* c, CollisionPhase phase) {
        const NodeId a = nodeOf(c->GetFixtureA()->GetBody()), b = nodeOf(c->GetFixtureB()->GetBody());
        const std::uint64_t madeA = madeOf(a), madeB = madeOf(b);
        reports.push_back(Report{a, b, phase, std::min(madeA, madeB), std::max(madeA, madeB)});
    }
    // Box2D calls these inside the step (and from SetEnabled); they only queue.
    void BeginContact(b2Contact* c) override { queue(c, CollisionPhase::Began); }
    void EndContact(b2Contact* c) override { queue(c, CollisionPhase::Ended); }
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
    // One body a slot: whatever the slot held before goes.
    if (auto old = impl_->bodies.find(node.id().index); old != impl_->bodies.end()) {
        impl_->world.DestroyBody(old->second.body);
        impl_->bodies.erase(old);
    }
    b2BodyDef def;
    def.type = type == BodyType::Dynamic ? b2_dynamicBody : b2_kinematicBody;
    def.fixedRotation = true;
    def.allowSleep = false;
    def.gravityScale = 0;
    const Bounds b = node.bounds();
    def.position = toWorld((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    def.userData.pointer = static_cast<uintptr_t>(node.id().index);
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
    impl_->bodies[node.id().index] = BodyEntry{body, node.id(), ++impl_->made,
                                               listener ? std::make_shared<const CollisionListener>(std::move(listener)) : nullptr};
}

bool Physics::hasBody(Node node) const { return impl_->find(node.id()) != nullptr; }

void Physics::setActive(Node node, bool active) {
    BodyEntry* entry = impl_->find(node.id());
    if (!entry || entry->body->IsEnabled() == active) return;
    // Outside the step this fires EndContact at once; the report waits in the queue.
    entry->body->SetEnabled(active);
}

bool Physics::isActive(Node node) const {
    const BodyEntry* entry = impl_->find(node.id());
    return entry && entry->body->IsEnabled();
}

void Physics::removeBody(NodeId node) {
    BodyEntry* entry = impl_->find(node);
    if (!entry) return;
    impl_->world.DestroyBody(entry->body);
    impl_->bodies.erase(node.index);
}

std::size_t Physics::bodyCount() const { return impl_->bodies.size(); }

void Physics::step(double seconds) {
    if (!running_) return;
    // Box2D's own list (newest body first) sets the order in which positions go in, and so
    // the order in which contacts arise: the same on every platform and standard library.
    for (b2Body* body = impl_->world.GetBodyList(); body; body = body->GetNext()) {
        const BodyEntry* entry = impl_->find(impl_->nodeOf(body));
        Node node(&display_, entry ? entry->node : NodeId{});
        if (!node.valid()) continue;
        // Parked objects stay put for seconds: a body only moves when its object did.
        const Bounds b = node.bounds();
        const b2Vec2 centre = toWorld((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        if (!(centre == body->GetPosition())) body->SetTransform(centre, 0);
    }
    impl_->world.Step(static_cast<float>(seconds), kVelocityIterations, kPositionIterations);

    // Deliver after the step. A listener may change bodies, which can queue more reports;
    // those are delivered in this same pass, after the step's own.
    orderByPair(impl_->reports, impl_->reports.size());
    for (std::size_t i = 0; i < impl_->reports.size(); ++i) {
        const Report r = impl_->reports[i];
        auto deliver = [&](NodeId self, NodeId other) {
            const BodyEntry* entry = impl_->find(self);
            if (!entry || !entry->listener) return;
            const auto listener = entry->listener;
            (*listener)(CollisionEvent{r.phase, Node(&display_, other)});
        };
        deliver(r.a, r.b);
        deliver(r.b, r.a);
    }
    impl_->reports.clear();
}

}  // namespace engine
