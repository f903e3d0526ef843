#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/context.hpp"

namespace engine {

// A scene: its constructor builds it into the group its context holds; `clean` runs when
// the scene manager leaves it. Whatever it made through its context dies with it.
class Scene {
public:
    virtual ~Scene() = default;
    virtual void clean() {}
    // What the state dump shows under "state".
    virtual Json state() const { return Json::object(); }
};

using SceneFactory = std::function<std::unique_ptr<Scene>(Context&)>;
// What becomes of the pictures a scene asked for once it is left: they go with it, or they
// are kept for its next build (a scene that is built again after every visit elsewhere), which
// lets go of those it no longer asks for.
enum class ScenePictures { GoWithScene, KeptForNextBuild };

// A scene's registered name. It is built only explicitly, so that the game's names come
// from its one list of constants and a misspelt one does not compile.
struct SceneName {
    constexpr explicit SceneName(std::string_view name) : text(name) {}
    std::string_view text;
    friend constexpr bool operator==(SceneName, SceneName) = default;
};

// Swaps scenes by name, without transition effects. A request builds the new scene at
// once (its group held one screen width to the right); the next tick finishes the change:
// the old scene's clean, its objects and everything it made go, and the new group moves
// on screen. A request made while a change is under way is ignored.
class SceneManager {
public:
    SceneManager(Engine& engine, Node view);
    ~SceneManager();

    // Registers the scene that a request for `name` builds.
    void add(SceneName name, SceneFactory factory, ScenePictures pictures = ScenePictures::GoWithScene);
    // Builds the named scene now and finishes the change next tick; ignored (and traced) while
    // a change is under way or when nothing is registered under `name`.
    void request(SceneName name);
    bool changing() const { return pending_ != nullptr; }
    // Step 1 of a tick.
    void finishChange();
    // Leaves the current scene for good (at exit), running its clean.
    void shutdown();

    std::string_view currentName() const;
    // The scene being changed to, or empty.
    std::string_view pendingName() const { return pending_ ? std::string_view(pending_->name) : std::string_view{}; }
    Scene* current() const;
    Node view() const { return view_; }

private:
    struct Entry {
        std::string name;
        ScenePictures pictures = ScenePictures::GoWithScene;
        std::unique_ptr<Context> context;
        std::unique_ptr<Scene> scene;
    };
    void discard(Entry& entry);

    Engine& engine_;
    Node view_;
    struct Registered {
        SceneFactory factory;
        ScenePictures pictures;
    };
    std::map<std::string, Registered, std::less<>> factories_;
    std::unique_ptr<Entry> current_;
    std::unique_ptr<Entry> pending_;
    Owner nextOwner_ = 1;
};

}  // namespace engine
