#include "scenes/GameScenes.h"

#include "camera/CameraFollow.h"
#include "camera/CameraShake.h"
#include "car/CarActions.h"
#include "car/CustomStick.h"
#include "car/PlayerCarController.h"
#include "car/PlayerInputController.h"
#include "damage/CarExplosionUIHandler.h"
#include "damage/MeshDeformerController.h"
#include "flow/GameController.h"
#include "flow/GameSceneManager.h"
#include "flow/SlowMotionHandler.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/Primitives.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/services/Settings.h"
#include "platform/tween/Animator.h"
#include "platform/ui/UI.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "progression/Tutorial.h"
#include "scenes/CameraSightline.h"
#include "scenes/CarTemplates.h"
#include "scenes/RoadFollower.h"
#include "scenes/UiShowcase.h"
#include "scenes/WorldLook.h"
#include "services/StartupScene.h"
#include "settings/AmbianceMusicController.h"
#include "settings/HapticManager.h"
#include "settings/PlayerSettings.h"
#include "traffic/CustomizeCivilian.h"
#include "traffic/TrafficManager.h"
#include "ui/FPSDisplay.h"
#include "ui/GameUI.h"
#include "ui/MoneyLabelLayout.h"
#include "ui/TargetMoneyCounter.h"
#include "ui/UIStyle.h"

namespace pileup {

namespace {

constexpr int kWorldVariants = 2;

// The title on a blue gradient, shared by the splash and the loading screen; answers the coin.
UIImage* AddTitleScreen(Transform* parent) {
    GameObject* bg = UIStyle::Fill(parent, "Background");
    auto* img = bg->AddComponent<UIImage>();
    img->shape = ImageShape::Gradient;
    img->color = UIStyle::Hex(0x4aa3ff);
    img->gradientColor = UIStyle::Hex(0x2a4dd0);
    UIStyle::AddLabel(parent, "Title", "PILEUP", UIStyle::kCenter, Vec2(0.f, 220.f), Vec2(1000.f, 260.f), 200.f, UIStyle::kGold,
                      14.f);
    return UIStyle::AddIcon(parent, "Coin", Icon::Coin, UIStyle::kCenter, Vec2(0.f, -300.f), 180.f, UIStyle::kGold);
}

// The loading screen: a full-screen card that fades in, holds, and fades out on "OnExit".
GameObject* BuildLoadingCanvas(Transform* parent, GameObject** placeHolderOut) {
    Canvas* canvas = CreateOverlayCanvas("LoadingCanvas", 900);
    GameObject* go = canvas->gameObject();
    go->transform().SetParent(parent, false);
    auto* group = go->AddComponent<CanvasGroup>();
    UIImage* spinner = AddTitleScreen(&go->transform());
    UIStyle::AddLabel(&go->transform(), "Hint", "Loading...", UIStyle::kCenter, Vec2(0.f, -80.f), Vec2(900.f, 120.f), 72.f);
    Ref<CanvasGroup> g(group);
    Ref<UIImage> spin(spinner);
    auto* anim = go->AddComponent<Animator>();
    anim->updateMode = AnimatorUpdateMode::UnscaledTime;  // a frozen game must not freeze the loader
    anim->AddState("Enter", 0.35f, false, [g, spin](float p) {
        if (g) g->SetAlpha(p);
        if (spin) spin->transform().SetLocalEulerAngles(Vec3(0.f, 0.f, -360.f * p));
    });
    anim->AddState("Exit", 0.35f, false, [g](float p) {
        if (g) g->SetAlpha(1.f - p);
    });
    anim->SetEntryState("Enter");
    anim->AddAnyStateTransition("Exit", "OnExit");
    go->SetActive(false);

    // Shown from start-up until the first gameplay scene is in.
    GameObject* ph = UIStyle::Fill(&go->transform(), "PlaceHolder");
    ph->transform().SetAsFirstSibling();
    auto* phImg = ph->AddComponent<UIImage>();
    phImg->color = UIStyle::Hex(0x2a4dd0);
    ph->SetActive(false);
    *placeHolderOut = ph;
    return go;
}

// What the player sees while the services start: the title on the loading screen's colours.
void BuildSplash() { AddTitleScreen(&CreateOverlayCanvas("SplashCanvas", 900)->gameObject()->transform()); }

// The explosion takes its blast from the car's last child: what the scene adds goes before it.
void KeepBlastLast(GameObject* car) {
    if (Transform* blast = car->transform().Find("Blast")) blast->SetAsLastSibling();
}

// The explode button and the blast circle on the road.
CarExplosionUIHandler* BuildExplodeUI(GameObject* playerCar) {
    Canvas* canvas = CreateOverlayCanvas("ExplodeCanvas", 50);
    GameObject* go = canvas->gameObject();
    auto* handler = go->AddComponent<CarExplosionUIHandler>();
    Button* button = UIStyle::AddButton(&UIStyle::SafeFill(&go->transform())->transform(), "ExplodeButton", "EXPLODE!",
                                        UIStyle::kBottom, Vec2(0.f, 420.f), Vec2(640.f, 220.f), UIStyle::kRed, 96.f);
    Ref<CarExplosionUIHandler> h(handler);
    button->onClick.Subscribe([h] {
        if (h) h->OnExplodeButtonPress();
    });
    handler->buttonObject = button->gameObject();
    button->gameObject()->SetActive(false);

    // Its own object, not the car's child: it lies flat just above the road under the car, so it
    // neither fights the road for depth nor tips under it with the wreck.
    GameObject* circle = GameObject::Create("ExplosionCircle");
    circle->AddComponent<GroundMarker>()->target = playerCar;
    auto* mf = circle->AddComponent<MeshFilter>();
    // A bold ring over a faint fill, readable from the crash camera's height.
    mf->mesh = primitives::Disc(0.5f, Vec4(1.f, 0.3f, 0.15f, 1.f), 64, 0.44f);
    primitives::Append(*mf->mesh, *primitives::Disc(0.44f, Vec4(1.f, 0.45f, 0.2f, 0.22f), 64));
    auto* mr = circle->AddComponent<MeshRenderer>();
    mr->unlit = true;
    mr->color = Vec4(1.f, 1.f, 1.f, 0.95f);
    circle->SetActive(false);
    handler->explosionCircle = circle;
    return handler;
}

// The money label over a car, turned to the camera whatever the wreck does.
void AddCarLabel(GameObject* car) {
    EarnedMoneyLabelController* label = AddEarnedMoneyLabel(car);
    if (Canvas* c = label ? label->earnedMoneyCanvas.get() : nullptr) c->gameObject()->AddComponent<Billboard>();
}

// Hides the scenery between the camera and what it follows (layer-17 colliders' first children).
void AddCameraSightline(CameraFollow* follow) {
    GameObject* go = GameObject::Create("CameraSightline");
    auto* body = go->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    body->SetUseGravity(false);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    go->AddComponent<CameraBlockPreventer>();
    go->AddComponent<CameraSightline>()->follow = follow;
}

void BuildTutorialHint() {
    // Over the main canvas, under the settings panel (20) that the gear opens on top of it.
    Canvas* canvas = CreateOverlayCanvas("TutorialCanvas", 15);
    GameObject* hint = UIStyle::Node(&UIStyle::SafeFill(&canvas->gameObject()->transform())->transform(), "TutorialHint",
                                     UIStyle::kCenter, Vec2(0.f, 330.f), Vec2(900.f, 360.f));
    UIStyle::AddIcon(&hint->transform(), "Hand", Icon::Arrow, UIStyle::kCenter, Vec2(0.f, 90.f), 150.f, UIStyle::kWhite);
    UIStyle::AddLabel(&hint->transform(), "Text", "HOLD TO DRIVE\nDRAG TO STEER", UIStyle::kCenter, Vec2(0.f, -80.f),
                      Vec2(900.f, 220.f), 80.f);
    hint->AddComponent<Tutorial>();
}

}  // namespace

void BuildLoaderScene() {
    // The data assets are made right before the gameplay scene reads them.
    PlayerStatsDatabase::Asset().Initialize();
    LevelsSO::Asset().Initialize();

    GameObject::Create("ResourceManager")->AddComponent<ResourceSystem::ResourceManager>();
    GameObject::Create("GameManager")->AddComponent<GameManager>();
    GameObject::Create("HapticManager")->AddComponent<HapticManager>();
    GameObject::Create("InitializeDatabases")->AddComponent<InitializeDatabases>()->playerStatsDatabase =
        &PlayerStatsDatabase::Asset();
    GameObject::Create("PlayerInputController")->AddComponent<PlayerInputController>();

    GameObject* music = GameObject::Create("AmbianceMusic");
    auto* source = music->AddComponent<AudioSource>();
    source->SetLoop(true);
    source->SetVolume(0.63f);
    source->playOnAwake = false;
    auto* amc = music->AddComponent<AmbianceMusicSystem::AmbianceMusicController>();
    amc->audioSource = source;
    // The second track is made if the game ever switches to it.
    amc->ambianceMusics = {{"music1", SoundBank::Get("music1")}, {"music2", nullptr, [] { return SoundBank::Get("music2"); }}};
    amc->firstClipName = "music1";
    // The stored switches, applied once the managers they drive exist.
    GameObject::Create("PlayerSettingsInitialize")->AddComponent<PlayerSettingsInitialize>();

    GameObject* gsmObj = GameObject::Create("GameSceneManager");
    GameObject* placeHolder = nullptr;
    GameObject* canvas = BuildLoadingCanvas(&gsmObj->transform(), &placeHolder);
    auto* gsm = gsmObj->AddComponent<GameSceneManager>();
    gsm->canvas = canvas;
    gsm->placeHolder = placeHolder;
    gsm->loadingScreenAnimator = canvas->GetComponent<Animator>();
}

void BuildGameplayScene(int variant) {
    // Light and sky.
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogColor = variant == 0 ? Vec3(0.72f, 0.85f, 0.97f) : Vec3(0.95f, 0.82f, 0.7f);
    RenderSettings::fogStart = 60.f;
    RenderSettings::fogEnd = 260.f;
    GameObject* sun = GameObject::Create("Directional Light");
    sun->transform().SetEulerAngles(Vec3(42.f, -58.f, 0.f));
    sun->AddComponent<Light>();

    GameObject::Create("SlowMotionHandler")->AddComponent<SlowMotionHandler>();

    // The player's car and the follower the camera and traffic ride on.
    GameObject* follower = GameObject::Create("PlayerFollower");
    GameObject* car = BuildPlayerCar(&follower->transform());
    auto* player = car->GetComponent<PlayerCarController>();
    auto* deformer = car->GetComponent<MeshDeformerController>();
    AddCarLabel(car);

    // The level's world is made in its first frame; its meshes are made here, while loading.
    Prebuild(LevelsSO::Asset().CurrentWorldTemplate());
    GameObject* levelManager = GameObject::Create("LevelManager");
    levelManager->AddComponent<LevelManager>()->levelSo = &LevelsSO::Asset();

    if (const Template* t = TemplateRegistry::Find("traffic_manager")) {
        GameObject* traffic = Instantiate(*t);
        if (auto* rf = traffic->GetComponent<RoadFollower>()) rf->target = car;
    }
    for (const char* name : {"traffic_despawner", "traffic_despawner_far"}) {
        if (const Template* t = TemplateRegistry::Find(name)) {
            GameObject* despawner = Instantiate(*t);
            if (auto* rf = despawner->GetComponent<RoadFollower>()) rf->target = car;
        }
    }
    if (const Template* t = TemplateRegistry::Find("traffic_despawner_ahead")) {
        GameObject* despawner = Instantiate(*t);
        if (auto* rf = despawner->GetComponent<RoadFollower>()) {
            rf->target = car;
            rf->whileEnabled = player;  // closes in on the wreck once the crash takes the controls
        }
    }
    if (const Template* t = TemplateRegistry::Find("opening_traffic"))
        Instantiate(*t)->transform().SetPosition(car->transform().position());

    // Camera presets: 0 driving, 1 crash and cooling, 2 earn feedback.
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    auto* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 60.f;
    cam->narrowestAspect = 9.f / 16.f;  // a tall phone sees the road as wide as a 9:16 one
    cam->farClipPlane = 400.f;
    cam->backgroundColor = Vec4(RenderSettings::fogColor, 1.f);
    camObj->transform().SetPosition(Vec3(0.f, 6.8f, -11.f));
    camObj->transform().SetEulerAngles(Vec3(24.f, 0.f, 0.f));
    auto* follow = camObj->AddComponent<CameraFollow>();
    camObj->AddComponent<CameraShake>();
    GameObject* juice = GameObject::Create("CrashJuice");
    juice->AddComponent<CrashJuice>()->cheap = LowGraphics();
    juice->AddComponent<MoneyLabelLayout>();
    CameraSettings drive, crash, earn;
    drive.SetTarget(&follower->transform());
    // Low and behind, tilted so the horizon and sky stay in the top of the picture.
    drive.offset = Vec3(0.f, 6.8f, -11.f);
    drive.defaultEulerAngles = Vec3(24.f, 0.f, 0.f);
    drive.smoothSpeed = 8.f;
    // The sweep's tweened moves keep the orientation the crash preset left (tweens move the
    // position only), so the crash and earn presets look down the road at the same angle.
    crash.SetTarget(&car->transform());
    crash.offset = Vec3(0.f, 21.f, -17.5f);
    crash.defaultEulerAngles = Vec3(50.f, 0.f, 0.f);
    crash.smoothSpeed = 3.f;
    earn.SetTarget(&car->transform());
    earn.offset = Vec3(0.f, 40.f, -33.5f);  // high enough to see wrecks on both verges
    earn.defaultEulerAngles = Vec3(50.f, 0.f, 0.f);
    earn.smoothSpeed = 3.f;
    follow->cameraSettings = {drive, crash, earn};
    AddCameraSightline(follow);

    // UI: stick under everything, then the game's canvases.
    BuildDrivingStick(nullptr, -100, UIStyle::kMinimumCanvas);
    GameUI ui = BuildGameUI();
    (void)ui;
    CarExplosionUIHandler* explodeUI = BuildExplodeUI(car);
    KeepBlastLast(car);
    BuildTutorialHint();
    // The frame-time readout is for developers: the "show_fps" setting turns it on.
    if (Settings::GetBool("show_fps", false)) GameObject::Create("FPS")->AddComponent<FPSDisplayer>();

    // The run.
    GameObject* gcObj = GameObject::Create("GameController");
    auto* gc = gcObj->AddComponent<GameController>();
    gc->startStateNeeds.carController = player;
    gc->carStateNeeds.carController = player;
    gc->carStateNeeds.playerMeshDeformerController = deformer;
    gc->explodeStateNeeds.carExplosionUIHandler = explodeUI;
    gc->coolingStateNeeds.playerCarController = player;
    gc->coolingStateNeeds.focusEase = Ease::InOutSine;
    gc->earnFeebackStateNeeds.levelsSO = &LevelsSO::Asset();
    gc->earnFeebackStateNeeds.finishCameraEase = Ease::InOutSine;
}

void RegisterAllScenes(const GameScenesOptions& options) {
    // "Add a box collider" sizes the box to the object's mesh.
    BoxCollider::meshBoundsProvider = [](const GameObject& go, Bounds& out) {
        auto* mf = go.GetComponent<MeshFilter>();
        if (!mf || !mf->sharedMesh()) return false;
        out = mf->sharedMesh()->bounds();
        return true;
    };
    RegisterCarTemplates();
    // Money labels ride on every pooled civilian.
    if (const Template* civ = TemplateRegistry::Find("civilian_car")) {
        Template base = *civ;
        TemplateRegistry::Register(Template{"civilian_car", [base] {
                                                GameObject* car = base.build();
                                                if (car) {
                                                    AddCarLabel(car);
                                                    KeepBlastLast(car);
                                                }
                                                return car;
                                            }});
    }
    bool hack = options.detectSpeedHack;
    SceneManager::Register(0, "Startup", [hack] {
        StartupSceneOptions o;
        o.detectSpeedHack = hack;
        BuildStartupScene(o);
        BuildSplash();
    });
    SceneManager::Register(1, "Loader", [] { BuildLoaderScene(); });
    for (int i = 0; i < kWorldVariants; ++i)
        SceneManager::Register(2 + i, i == 0 ? "Gameplay" : "Gameplay Dusk", [i] { BuildGameplayScene(i); });
    SceneManager::Register(100, "ui-test", [] { BuildUiShowcase(); });
    SceneManager::Register(101, "drive-test", [] { BuildDriveTestScene(); });
}

bool CheckContent(std::string& error) {
    try {
        PlayerStatsDatabase stats;
        stats.LoadDesignerData(ContentPath("stats.json"));
        LevelsSO levels;
        levels.LoadDesignerData(ContentPath("levels.json"));
        CarDatabase cars;
        cars.LoadDesignerData(ContentPath("civilian_cars.json"));
    } catch (const ContentError& e) {
        error = e.what();
        return false;
    }
    return true;
}

void BuildDriveTestScene() {
    // The gameplay scene without the loader: the managers it leans on are made here.
    PlayerStatsDatabase::Asset().Initialize();
    LevelsSO::Asset().Initialize();
    GameObject::Create("ResourceManager")->AddComponent<ResourceSystem::ResourceManager>();
    GameObject::Create("HapticManager")->AddComponent<HapticManager>();
    GameObject::Create("PlayerSettingsInitialize")->AddComponent<PlayerSettingsInitialize>();
    BuildGameplayScene(0);
}

}  // namespace pileup
