/*
 * Holds at most two scenes: the current one and a pending one. A request finds the registered
 * factory, makes an entry with a fresh owner number and its own group, and builds the scene into
 * that group off screen. finishChange then discards the current entry and puts the pending one in
 * its place. Discarding is the single way out for a scene, used both by a change and by shutdown.
 */
#include "engine/scenes.hpp"

#include "engine/canvas.hpp"
#include "engine/engine.hpp"

namespace engine {

SceneManager::SceneManager(Engine& engine, Node view) : engine_(engine), view_(view) {}

SceneManager::~SceneManager() = default;

void SceneManager::add(SceneName name, SceneFactory factory, ScenePictures pictures) {
    // Adding a name a second time replaces its factory and picture rule; scenes already built keep
    // the rule copied into their entry.
    factories_[std::string(name.text)] = Registered{std::move(factory), pictures};
}

void SceneManager::request(SceneName scene) {
    const std::string_view name = scene.text;
    if (pending_) {
        engine_.trace().emit("scene", [&] { return Json{{"name", name}, {"op", "ignored"}}; });
        return;
    }
    auto factory = factories_.find(name);
    if (factory == factories_.end()) {
        engine_.trace().emit("scene", [&] { return Json{{"name", name}, {"op", "ignored"}}; });
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->pictures = factory->second.pictures;
    const Owner owner = nextOwner_++;
    Node group = engine_.display().newGroup(view_);
    // The new scene is built at once but held off screen until the change finishes.
    group.setX(Display::kWidth);
    entry->context = std::make_unique<Context>(engine_, owner, group);
    // The entry is pending before the factory runs, so a request made from inside the scene's
    // constructor is ignored instead of starting a second build.
    pending_ = std::move(entry);
    engine_.trace().emit("scene", [&] { return Json{{"name", name}, {"op", "new"}}; });
    // What the scene's last build asked for and this one does not (the other theme's art) goes
    // before the new art is decoded.
    Canvas& canvas = engine_.canvas();
    canvas.forgetPictureUser(name);
    canvas.setPictureUser(name);
    pending_->scene = factory->second.factory(*pending_->context);
    engine_.display().releaseUnusedPictures();
}

void SceneManager::discard(Entry& entry) {
    engine_.trace().emit("scene", [&] { return Json{{"name", entry.name}, {"op", "clean"}}; });
    // The order matters: clean still finds the group and the owner's things in place, while the
    // scene's destructor runs after both have been released.
    if (entry.scene) entry.scene->clean();
    entry.context->group().remove();
    engine_.releaseOwner(entry.context->owner());
    entry.scene.reset();
    if (entry.pictures == ScenePictures::GoWithScene) {
        engine_.canvas().forgetPictureUser(entry.name);
        engine_.display().releaseUnusedPictures();
    }
}

void SceneManager::finishChange() {
    if (!pending_) return;
    if (current_) discard(*current_);
    // The move leaves pending_ null, which is what lets the next request through.
    current_ = std::move(pending_);
    current_->context->group().setX(0);
    engine_.trace().emit("scene", [&] { return Json{{"name", current_->name}, {"op", "shown"}}; });
}

void SceneManager::shutdown() {
    if (pending_) {
        // A scene still waiting off screen was fully built, so it is cleaned and released like a
        // shown one.
        discard(*pending_);
        pending_.reset();
    }
    if (current_) {
        discard(*current_);
        current_.reset();
    }
}

std::string_view SceneManager::currentName() const { return current_ ? std::string_view(current_->name) : std::string_view{}; }

Scene* SceneManager::current() const { return current_ ? current_->scene.get() : nullptr; }

}  // namespace engine
