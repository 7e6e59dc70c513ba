/*
 * Builds three small scenes and logs the component hooks that fire in them. Startup waits half a
 * second and loads scene 1, whose loader asks for scene 2, where a run controller stands among
 * probed boxes. The probes write to the one report that Smoke returns, so a reader can check the
 * order of hooks across scene changes.
 */
#include "scenes/SmokeScenes.h"

#include "flow/GameController.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"
#include "platform/core/Time.h"

namespace pileup {

namespace {

class HookProbe : public Component {
public:
    explicit HookProbe(std::string label) : label_(std::move(label)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        // Noted on the first call only, or the log would grow by a line every frame.
        if (!updated_) Note("Update");
        updated_ = true;
    }
    void LateUpdate() override {
        if (!late_) Note("LateUpdate");
        late_ = true;
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* hook) {
        // The index is that of the scene active when the hook runs, not of the one that built the
        // object; an entry might read 0:Services.Awake.
        Smoke().events.push_back(std::to_string(SceneManager::GetActiveScene().buildIndex) + ":" + label_ + "." + hook);
    }
    std::string label_;
    bool updated_ = false, late_ = false;
};

// Start-up: a persistent service that hands over to the loader after a short real-time wait.
class SmokeServices : public Utility::PersistentSingleton<SmokeServices> {
public:
    void Start() override {
        Utility::Delay::InvokeDelay(
            this, [] { SceneManager::LoadScene(1); }, 0.5f);
    }
};

// Loader: loads the gameplay scene asynchronously.
class SmokeLoader : public Component {
public:
    void Start() override { op_ = SceneManager::LoadSceneAsync(2); }

private:
    std::shared_ptr<AsyncOperation> op_;
};

class Spinner : public Component {
public:
    // Scaled by frame time: 90 degrees a second, a full turn in four.
    void Update() override { transform().Rotate({0, 1, 0}, 90.f * Time::deltaTime()); }
};

}  // namespace

SmokeReport& Smoke() {
    static SmokeReport r;
    // A static local, so the report is registered for reset once, on the first call.
    static const StaticReset reset{r};
    return r;
}

void RegisterSmokeScenes() {
    // The builder runs when the scene loads, not here, so scenesLoaded counts loads.
    SceneManager::Register(0, "Startup", [] {
        ++Smoke().scenesLoaded;
        auto* s = GameObject::Create("Services");
        s->AddComponent<SmokeServices>();
        s->AddComponent<HookProbe>("Services");
        GameObject::Create("Splash")->AddComponent<HookProbe>("Splash");
    });
    SceneManager::Register(1, "Loader", [] {
        ++Smoke().scenesLoaded;
        auto* l = GameObject::Create("Loader");
        l->AddComponent<SmokeLoader>();
        l->AddComponent<HookProbe>("Loader");
    });
    SceneManager::Register(2, "Gameplay", [] {
        ++Smoke().scenesLoaded;
        auto* gc = GameObject::Create("GameController");
        gc->AddComponent<GameController>();
        gc->AddComponent<HookProbe>("GameController");
        for (int i = 0; i < 3; ++i) {
            auto* box = GameObject::Create("Box" + std::to_string(i));
            box->transform().SetPosition({static_cast<float>(i) * 2.f, 0.f, 5.f});
            box->AddComponent<Spinner>();
            box->AddComponent<HookProbe>("Box" + std::to_string(i));
        }
        auto* hidden = GameObject::Create("Hidden");
        hidden->AddComponent<HookProbe>("Hidden");
        // Switched off after its probe is attached, so the log also covers an object that goes
        // inactive during the build.
        hidden->SetActive(false);
    });
}

}  // namespace pileup
