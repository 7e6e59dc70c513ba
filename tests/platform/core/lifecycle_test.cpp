#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"

namespace pileup {
namespace {

std::vector<std::string> gEvents;

class Recorder : public Component {
public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    void Awake() override { gEvents.push_back(tag_ + ".Awake"); }
    void OnEnable() override { gEvents.push_back(tag_ + ".OnEnable"); }
    void Start() override { gEvents.push_back(tag_ + ".Start"); }
    void Update() override { gEvents.push_back(tag_ + ".Update"); }
    void LateUpdate() override { gEvents.push_back(tag_ + ".LateUpdate"); }
    void OnDisable() override { gEvents.push_back(tag_ + ".OnDisable"); }
    void OnDestroy() override { gEvents.push_back(tag_ + ".OnDestroy"); }
    std::string tag_;
};

class ChildProbe : public Component {
public:
    void Awake() override { gEvents.push_back("probe children=" + std::to_string(transform().childCount())); }
};

int IndexOf(const std::string& e) {
    for (size_t i = 0; i < gEvents.size(); ++i)
        if (gEvents[i] == e) return static_cast<int>(i);
    return -1;
}
int CountOf(const std::string& e) {
    int n = 0;
    for (auto& x : gEvents) n += x == e;
    return n;
}

class LifecycleTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        gEvents.clear();
    }
};

TEST_F(LifecycleTest, HookOrderAcrossSceneLoad) {
    SceneManager::Register(0, "first", [] {
        auto* a = GameObject::Create("a");
        a->AddComponent<Recorder>("A");
        auto* keep = GameObject::Create("keep");
        keep->AddComponent<Recorder>("K");
        DontDestroyOnLoad(keep);
    });
    SceneManager::Register(1, "second", [] {
        // Created hooks run once the whole scene exists: b's probe sees its child c.
        auto* b = GameObject::Create("b");
        b->AddComponent<Recorder>("B");
        b->AddComponent<ChildProbe>();
        auto* c = GameObject::Create("c", &b->transform());
        c->AddComponent<Recorder>("C");
        auto* off = GameObject::Create("off");
        off->AddComponent<Recorder>("Off");
        off->SetActive(false);
    });
    SceneManager::LoadScene(0);
    Frames(2);
    gEvents.clear();
    SceneManager::LoadScene(1);  // outside a frame: at once
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
    Frames(2);

    // The old scene's object is disabled, then destroyed; the persistent one is untouched.
    EXPECT_LT(IndexOf("A.OnDisable"), IndexOf("A.OnDestroy"));
    EXPECT_LT(IndexOf("A.OnDestroy"), IndexOf("B.Awake"));
    EXPECT_EQ(CountOf("K.OnDisable"), 0);
    // Every created hook of the new scene before any first-frame hook.
    EXPECT_LT(IndexOf("C.Awake"), IndexOf("B.Start"));
    EXPECT_LT(IndexOf("B.Awake"), IndexOf("B.OnEnable"));
    // First frame before the first update; after-update hooks after all updates of the frame.
    EXPECT_LT(IndexOf("C.Start"), IndexOf("B.Update"));
    EXPECT_LT(IndexOf("C.Update"), IndexOf("B.LateUpdate"));
    EXPECT_LT(IndexOf("K.Update"), IndexOf("B.LateUpdate"));
    EXPECT_EQ(CountOf("probe children=1"), 1);
    EXPECT_EQ(CountOf("B.Start"), 1);
    EXPECT_EQ(CountOf("B.Update"), 2);
    // Nothing on the inactive object.
    for (auto& e : gEvents) EXPECT_EQ(e.rfind("Off.", 0), std::string::npos) << e;
}

// Logs its fixed steps too, and on its first update loads scene 1 (at the end of the frame).
class Loader : public Recorder {
public:
    Loader() : Recorder("L") {}
    void FixedUpdate() override { gEvents.push_back("L.Fixed"); }
    void Update() override {
        if (!loaded_) SceneManager::LoadScene(1);
        loaded_ = true;
    }
    bool loaded_ = false;
};

class FixedRecorder : public Recorder {
public:
    using Recorder::Recorder;
    void FixedUpdate() override { gEvents.push_back(tag_ + ".Fixed"); }
};

// A scene loaded in a frame starts at that frame's end; what its starts create starts in the
// next frame after the fixed steps, never stepping before its start, as when created there.
TEST_F(LifecycleTest, ASceneLoadedInAFrameStartsAtItsEnd) {
    static const Template made{"made", [] {
                                   auto* go = GameObject::Create("made");
                                   go->AddComponent<FixedRecorder>("M");
                                   return go;
                               }};
    class Builder : public Recorder {
    public:
        Builder() : Recorder("S") {}
        void Start() override {
            Recorder::Start();
            Instantiate(made);
        }
    };
    SceneManager::Register(0, "loader", [] {
        auto* keep = GameObject::Create("keep");
        keep->AddComponent<Loader>();
        DontDestroyOnLoad(keep);
    });
    SceneManager::Register(1, "built", [] { GameObject::Create("s")->AddComponent<Builder>(); });
    SceneManager::LoadScene(0);
    Frames(1);  // the load is asked for here
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
    EXPECT_EQ(CountOf("S.Start"), 1) << "started in the frame that built it";
    EXPECT_EQ(CountOf("M.Awake"), 1);
    EXPECT_EQ(CountOf("M.Start"), 0);
    gEvents.clear();
    for (int i = 0; i < 10 && CountOf("L.Fixed") == 0; ++i) Frames(1);  // a frame with a fixed step
    ASSERT_EQ(CountOf("M.Start"), 1);
    EXPECT_LT(IndexOf("L.Fixed"), IndexOf("M.Start"));
    EXPECT_EQ(CountOf("M.Fixed"), 0) << "no step before its start";
    EXPECT_LT(IndexOf("M.Start"), IndexOf("M.Update"));
    EXPECT_EQ(CountOf("S.Start"), 0);
}

TEST_F(LifecycleTest, InstantiateRunsCreatedHooksInsideTheCallAndStartLater) {
    Template t{"thing", [] {
                   auto* root = GameObject::Create("root");
                   root->AddComponent<Recorder>("R");
                   GameObject::Create("child", &root->transform())->AddComponent<Recorder>("Ch");
                   return root;
               }};
    Frames(1);
    GameObject* go = Instantiate(t);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"R.Awake", "R.OnEnable", "Ch.Awake", "Ch.OnEnable"}));
    Frames(1);
    EXPECT_EQ(CountOf("R.Start"), 1);
    EXPECT_LT(IndexOf("R.Start"), IndexOf("R.Update"));
}

TEST_F(LifecycleTest, ActivationDrivesEnableDisableAndAwakeOnce) {
    auto* parent = GameObject::Create("p");
    parent->SetActive(false);
    auto* child = GameObject::Create("c", &parent->transform());
    child->AddComponent<Recorder>("C");
    EXPECT_TRUE(gEvents.empty());  // inactive in hierarchy: not created yet
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());

    parent->SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    Frames(1);
    parent->SetActive(false);
    Frames(3);
    EXPECT_EQ(CountOf("C.Update"), 1);
    EXPECT_EQ(CountOf("C.OnDisable"), 1);
    parent->SetActive(true);
    Frames(1);
    EXPECT_EQ(CountOf("C.Awake"), 1);
    EXPECT_EQ(CountOf("C.OnEnable"), 2);
    EXPECT_EQ(CountOf("C.Start"), 1);

    // Disabling the component stops its updates but keeps it alive.
    auto* rec = child->GetComponent<Recorder>();
    rec->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(CountOf("C.Update"), 2);
    EXPECT_EQ(CountOf("C.OnDisable"), 2);
}

TEST_F(LifecycleTest, DestructionIsDeferredAndRefsTurnNull) {
    auto* go = GameObject::Create("doomed");
    auto* child = GameObject::Create("kid", &go->transform());
    auto* rec = go->AddComponent<Recorder>("D");
    Ref<GameObject> ref(go);
    Ref<GameObject> childRef(child);
    Ref<Recorder> recRef(rec);
    Frames(1);
    Destroy(go);
    EXPECT_TRUE(ref != nullptr);  // alive until the end of the frame
    EXPECT_TRUE(go->IsDestroyPending());
    Frames(1);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_TRUE(childRef == nullptr);
    EXPECT_TRUE(recRef == nullptr);
    EXPECT_FALSE(static_cast<bool>(recRef));
    EXPECT_LT(IndexOf("D.OnDisable"), IndexOf("D.OnDestroy"));
    EXPECT_EQ(World::Get().objects().size(), 0u);

    // Destroying inside a frame: the object still finishes the frame, then goes.
    auto* g2 = GameObject::Create("g2");
    class SelfDestroy : public Component {
    public:
        void Update() override {
            ++updates;
            Destroy(gameObject());
        }
        int updates = 0;
    };
    auto* sd = g2->AddComponent<SelfDestroy>();
    Ref<SelfDestroy> sdRef(sd);
    Frames(1);
    EXPECT_TRUE(sdRef == nullptr);
}

TEST_F(LifecycleTest, ComponentLookups) {
    auto* root = GameObject::Create("root");
    root->tag = "CarVisualParent";
    root->AddComponent<Recorder>("root");
    auto* mid = GameObject::Create("mid", &root->transform());
    auto* leaf = GameObject::Create("leaf", &mid->transform());
    auto* leafRec = leaf->AddComponent<Recorder>("leaf");
    auto* hidden = GameObject::Create("hidden", &mid->transform());
    hidden->AddComponent<Recorder>("hidden");
    hidden->SetActive(false);

    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), leafRec);  // nearest, self first
    EXPECT_EQ(mid->GetComponentInParent<Recorder>()->tag_, "root");
    EXPECT_EQ(mid->GetComponentInChildren<Recorder>(), leafRec);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 2u);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 3u);
    EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 2u);
    EXPECT_EQ(GameObject::FindWithTag("CarVisualParent"), root);
    EXPECT_EQ(GameObject::Find("hidden"), nullptr);
    EXPECT_EQ(root->transform().Find("mid/leaf"), &leaf->transform());
}

// Look-ups by type and the per-frame hooks keep up with the registry: components added, disabled,
// destroyed and a whole reset; a component with no Update of its own drops out without
// disturbing the order of the rest.
class Silent : public Component {};
class Spawner : public Recorder {
public:
    Spawner() : Recorder("spawner") {}
    void Update() override {
        Recorder::Update();
        if (!spawned_) spawned_ = GameObject::Create("late")->AddComponent<Recorder>("late");
    }
    Recorder* spawned_ = nullptr;
};

TEST_F(LifecycleTest, LookupsAndHooksFollowTheRegistryAsItChanges) {
    auto* a = GameObject::Create("a");
    a->AddComponent<Recorder>("a");
    GameObject::Create("quiet")->AddComponent<Silent>();
    auto* spawner = GameObject::Create("s")->AddComponent<Spawner>();
    auto* b = GameObject::Create("b");
    b->AddComponent<Recorder>("b");
    auto updates = [] {
        std::string order;
        for (auto& e : gEvents)
            if (e.size() > 7 && e.compare(e.size() - 7, 7, ".Update") == 0) order += e.substr(0, e.size() - 7) + " ";
        gEvents.clear();
        return order;
    };
    auto tags = [] {
        std::string out;
        for (Recorder* r : FindObjectsOfType<Recorder>()) out += r->tag_ + " ";
        return out;
    };
    EXPECT_EQ(FindObjectOfType<Silent>(), GameObject::Find("quiet")->GetComponent<Silent>());
    Engine::Get().Frame();
    EXPECT_EQ(updates(), "a spawner b ");  // the one made during Update waits for the next frame
    EXPECT_EQ(tags(), "a spawner b late ");
    Engine::Get().Frame();
    EXPECT_EQ(updates(), "a spawner b late ");
    b->SetActive(false);
    EXPECT_EQ(tags(), "a spawner late ");
    Engine::Get().Frame();
    EXPECT_EQ(updates(), "a spawner late ");
    b->SetActive(true);
    Destroy(a);
    Destroy(spawner->spawned_->gameObject());
    Engine::Get().Frame();  // destroyed at the end of this frame
    EXPECT_EQ(tags(), "spawner b ");
    gEvents.clear();
    Engine::Get().Frame();
    EXPECT_EQ(updates(), "spawner b ");
    Engine::Get().ResetForTests();
    EXPECT_TRUE(FindObjectsOfType<Recorder>(true).empty());
    EXPECT_EQ(FindObjectOfType<Silent>(true), nullptr);
    GameObject::Create("again")->AddComponent<Recorder>("again");
    EXPECT_EQ(tags(), "again ");
}

// A prebuilt template runs its builder (what it caches stays made) and leaves nothing behind:
// no hook of its objects runs and none of them can be found, while the scene around it is kept.
TEST_F(LifecycleTest, APrebuiltTemplateLeavesNothingButWhatItsBuilderKept) {
    GameObject::Create("kept")->AddComponent<Recorder>("kept");
    int builds = 0;
    Template t{"tree", [&builds] {
                   ++builds;
                   auto* root = GameObject::Create("root");
                   root->tag = "Prebuilt";
                   root->AddComponent<Recorder>("root");
                   GameObject::Create("leaf", &root->transform())->AddComponent<Recorder>("leaf");
                   return root;
               }};
    gEvents.clear();
    Prebuild(t);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(gEvents.empty()) << gEvents.front();
    EXPECT_EQ(GameObject::Find("root"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Prebuilt"), nullptr);
    EXPECT_EQ(FindObjectsOfType<Recorder>(true).size(), 1u);
    Engine::Get().Frame();
    EXPECT_EQ(CountOf("kept.Update"), 1);
    EXPECT_EQ(CountOf("root.Update") + CountOf("leaf.Update"), 0);
    Prebuild(Template{});  // an empty template is nothing to build
}

}  // namespace
}  // namespace pileup
