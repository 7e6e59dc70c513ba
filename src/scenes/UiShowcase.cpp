/*
 * Builds one screen from the game's own UI builders, holds its animations at chosen moments and
 * renders it offscreen. BuildUiShowcase lays out the canvas, two miniature screens, the cards and
 * the counter, then hands the controllers to the director. The director starts the animations in
 * Start and pauses two of them from Update. RenderUiShowcase drives the whole: the offscreen
 * renderer must be open before the scene loads, and the simulated clock must be in place by then
 * too, because the freeze moments are measured on it.
 */
#include "scenes/UiShowcase.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/StaticReset.h"
#include "platform/core/Time.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/Window.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UISystem.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "scenes/GraphicsSettings.h"
#include "settings/PlayerSettings.h"
#include "ui/FinalUIController.h"
#include "ui/GameUI.h"
#include "ui/MainCanvasController.h"
#include "ui/TargetMoneyCounter.h"
#include "ui/UISprites.h"
#include "ui/UIStyle.h"

namespace pileup {

using namespace UIStyle;

namespace {

constexpr float kEarned = 150.f;
constexpr float kTarget = 100.f;
constexpr float kCountSeconds = 6.f;
// Frozen moments: the fourth element of the panel is popping in; the count is short of the target.
constexpr float kPanelFreezeAt = 0.85f;
// Update compares with >=, so the pause lands on the first frame at or past the moment: at 60
// frames a second about frame 69 here and frame 51 for the panel.
constexpr float kCountFreezeAt = 1.15f;

// Cards in their three states, without touching the shared stat levels.
PlayerStatsDatabase& ShowcaseStats() {
    // Built on the first call and shared by later ones, so the cards and the director's coin
    // balance work from the same levels.
    static PlayerStatsDatabase db = [] {
        PlayerStatsDatabase d = PlayerStatsDatabase::Asset();
        auto& money = d[PlayerStatTypes::Money];
        auto& explode = d[PlayerStatTypes::Explode];
        auto& traffic = d[PlayerStatTypes::Traffic];
        // The last index is the ceiling, so the card still has a price to show: with 5 costs the
        // level becomes 4, with 10 it stays 6. The table needs at least one cost.
        money.level = std::min<int32_t>(6, static_cast<int32_t>(money.upgradeCosts.size()) - 1);
        explode.level = std::min<int32_t>(8, static_cast<int32_t>(explode.upgradeCosts.size()) - 1);
        // One past the last cost index: no upgrade is left to buy, which is the card's third
        // state.
        traffic.level = static_cast<int32_t>(traffic.upgradeCosts.size());
        return d;
    }();
    static const StaticReset reset{db};
    return db;
}

// Starts the animations and freezes each at its moment.
class UiShowcaseDirector : public Component {
public:
    Ref<FinalUIController> finalUI;
    Ref<TargetMoneyCounter> counter;
    Ref<SettingsUIController> settings;

    // BuildUiShowcase makes sure of a ResourceManager before it adds this component, so there is
    // one to fill here. This overwrites the coin balance, which is why the preferences go to
    // memory first.
    void Awake() override {
        // Exactly the price of the money card: it draws affordable; the explode card is short.
        auto* rm = ResourceSystem::ResourceManager::instance.get();
        if (rm && rm->coin) rm->coin->SetResource(ShowcaseStats()[PlayerStatTypes::Money].UpgradeCost().CostAtt());
    }

    // The animations start here and not in Awake because BuildUiShowcase assigns the three
    // references after adding the component.
    void Start() override {
        start_ = Time::time();
        if (FinalUIController* f = finalUI.get()) {
            if (Text* t = f->earnedMoneyText.get()) t->SetText(MoneyText(static_cast<int>(kEarned)));
            if (UIEnableAnimation* p = f->earnedMoneyUI.get())
                panel_ = p->OpenAnimation(f->duration, f->delayBetweenObjects, f->openEase);
        }
        // The tween handle is kept so that Update can pause it. The settings animation below has
        // no handle and runs to its end.
        if (TargetMoneyCounter* c = counter.get()) count_ = c->StartTargetMoneyCounter(kEarned, kTarget, kCountSeconds);
        if (SettingsUIController* s = settings.get()) s->AppearAnimation();
    }

    void Update() override {
        // Measured from Start rather than from the clock's zero, so a scene loaded late freezes at
        // the same moments.
        const float t = Time::time() - start_;
        if (t >= kPanelFreezeAt) panel_.Pause();
        if (t >= kCountFreezeAt) count_.Pause();
    }

private:
    float start_ = 0.f;
    Sequence panel_;
    Tween count_;
};

UIImage* Shape(Transform* parent, const std::string& name, ImageShape shape, Vec2 position, Vec2 size, const Vec4& c) {
    auto* img = Node(parent, name, kCenter, position, size)->AddComponent<UIImage>();
    img->shape = shape;
    img->color = c;
    // Decoration must not catch the pointer in front of real controls.
    img->raycastTarget = false;
    return img;
}

// A miniature screen that holds one full-screen panel, over a glimpse of the road.
Transform* Tile(Transform* parent, const std::string& name, Vec2 center, float scale, const char* carA, const char* carB) {
    // The tile keeps the full 1080 x 1920 layout size, so panels built for a whole screen fit
    // inside with their usual coordinates; the scale below shrinks the result. At 0.41 it measures
    // about 443 x 787.
    GameObject* tile = Node(parent, name, kBottom, center, Vec2(1080.f, 1920.f));
    // With the pivot in the middle, `center` names the tile's centre and scaling leaves it there.
    // At y 985 and scale 0.41 the tile spans about 591 to 1379 above the bottom.
    tile->GetComponent<RectTransform>()->pivot = kCenter;
    tile->transform().SetLocalScale(Vec3(scale, scale, 1.f));
    Panel(tile, Hex(0x6fc3ff), 90.f, 22.f, 30.f);
    Transform* t = &tile->transform();
    Shape(t, "Sun", ImageShape::Circle, Vec2(300.f, 640.f), Vec2(220.f), Hex(0xfff3b0));
    Shape(t, "Cloud", ImageShape::Circle, Vec2(-240.f, 560.f), Vec2(360.f, 130.f), Vec4(1.f, 1.f, 1.f, 0.9f));
    Shape(t, "Hill", ImageShape::Circle, Vec2(-260.f, -160.f), Vec2(520.f, 420.f), Hex(0x82d45c));
    Shape(t, "Hill", ImageShape::Circle, Vec2(250.f, -140.f), Vec2(540.f, 460.f), Hex(0x5fb544));
    auto* ground = AddPanel(t, "Ground", kBottom, Vec2(0.f, 22.f), Vec2(1036.f, 800.f), Hex(0x6cc24a), 70.f, 0.f, 0.f);
    ground->raycastTarget = false;
    Shape(t, "Road", ImageShape::Plain, Vec2(0.f, -520.f), Vec2(1036.f, 420.f), Hex(0x4a4e5c));
    // The road spans y -730 to -310, so these 14-high lines lie one unit inside its two borders.
    for (float y : {-318.f, -722.f}) Shape(t, "Edge", ImageShape::Plain, Vec2(0.f, y), Vec2(1036.f, 14.f), kWhite);
    // Centres run from -400 to 400 in steps of 200; dashes 110 wide leave gaps of 90.
    for (int i = 0; i < 5; ++i)
        Shape(t, "Dash", ImageShape::RoundedPanel, Vec2(-400.f + 200.f * static_cast<float>(i), -520.f), Vec2(110.f, 18.f),
              Hex(0xffd23c));
    auto car = [&](const char* sprite, Vec2 at) {
        UIImage* img = Shape(t, sprite, ImageShape::Texture, at, Vec2(440.f, 248.f), kWhite);
        UISprites::Apply(*img, sprite);
    };
    car(carA, Vec2(-230.f, -390.f));
    car(carB, Vec2(250.f, -600.f));
    return t;
}

}  // namespace

void BuildUiShowcase() {
    Log::Info("ui-test: preferences are kept in memory in this scene");
    // Has to come before anything below that may load or save a preference, the resource manager
    // included.
    PlayerPrefs::UseInMemory();
    // A manager that already exists is reused, so there are never two competing for the shared
    // instance through this path.
    if (ResourceSystem::ResourceManager::instance == nullptr)
        GameObject::Create("ResourceManager")->AddComponent<ResourceSystem::ResourceManager>();
    auto* director = GameObject::Create("UiShowcase")->AddComponent<UiShowcaseDirector>();

    Canvas* canvas = CreateOverlayCanvas("Showcase Canvas", 0);
    Transform* root = &canvas->transform();
    auto* sky = Fill(root, "Backdrop")->AddComponent<UIImage>();
    sky->shape = ImageShape::Gradient;
    sky->color = Hex(0x4aa8f5);
    sky->gradientColor = Hex(0xc9ecff);

    // The two full-screen panels side by side, between the counter and the cards.
    const float tileScale = 0.41f;
    Transform* left = Tile(root, "PanelTile", Vec2(-248.f, 985.f), tileScale, "car_van", "car_sedan");
    Transform* right = Tile(root, "SettingsTile", Vec2(248.f, 985.f), tileScale, "car_sports", "car_truck");
    FinalUIController* finalUI = BuildEndOfRunPanels(left);
    SettingsUIController* settings = BuildSettingsPanel(right);
    // On a miniature screen the full-screen dimming follows its rounded corners.
    auto roundOff = [](UIImage* img) {
        // The animated panels need not have an image on their own object; those without one are
        // skipped.
        if (!img) return;
        img->shape = ImageShape::RoundedPanel;
        // The same 90 that Tile passes to Panel, so the dimming does not stick out past the tile's
        // corners.
        img->cornerRadius = 90.f;
    };
    for (const Ref<UIEnableAnimation>& p :
         {finalUI->earnedMoneyUI, finalUI->newCarUI, finalUI->newMapUI, finalUI->nextLevelFeedbackUI, finalUI->loseUI})
        if (p) roundOff(p->GetComponent<UIImage>());
    roundOff(settings->background.get());

    // The cards get the showcase's own database. It is a function static, so the pointer stays
    // valid after this builder returns.
    BuildMainCanvas(root, settings, &ShowcaseStats());
    TargetMoneyCounter* counter = BuildMoneyCounter(root);
    if (counter->moneyCounterParent)
        counter->moneyCounterParent->gameObject()->GetComponent<RectTransform>()->anchoredPosition = Vec2(0.f, -196.f);

    // Assigned last, once the controllers exist; the director reads them in Start.
    director->finalUI = finalUI;
    director->counter = counter;
    director->settings = settings;
}

void RegisterUiShowcaseScene() {
    SceneManager::Register(kUiShowcaseSceneIndex, kUiShowcaseSceneName, [] { BuildUiShowcase(); });
}

// Members are destroyed in reverse order: scene, target, renderer, window. The scene refers to the
// renderer and the target, and the graphics objects need the window's context, so keep this order.
struct OffscreenUiRenderer::Impl {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<RenderTarget> target;
    std::unique_ptr<SceneRenderer> scene;
    // The handle from AddOverlay, needed to remove the UI overlay again.
    int overlay = 0;
    Vec2 size{0.f};
};

OffscreenUiRenderer::OffscreenUiRenderer() : impl_(std::make_unique<Impl>()) {}

OffscreenUiRenderer::~OffscreenUiRenderer() {
    // The scene is null if Open was never called or failed; then there is nothing to take down.
    if (impl_->scene) {
        impl_->scene->RemoveOverlay(impl_->overlay);
        impl_->scene->Detach();
    }
}

Renderer* OffscreenUiRenderer::renderer() { return impl_->renderer.get(); }
SceneRenderer* OffscreenUiRenderer::scene() { return impl_->scene.get(); }
// The count the target reports, not the one asked for; 0 before a successful Open.
int OffscreenUiRenderer::samples() const { return impl_->target ? impl_->target->samples() : 0; }

bool OffscreenUiRenderer::Open(int width, int height, std::string* error, int samples) {
    Impl& m = *impl_;
    std::string err;
    // A context that is already live is used as it is. If this fails, a hidden window supplies one
    // and creation is tried a second time.
    m.renderer = Renderer::Create(&err);
    if (!m.renderer) {
        WindowOptions o;
        o.headless = true;
        o.width = width;
        o.height = height;
        m.window = Window::Create(o, &err);
        if (m.window) m.renderer = Renderer::Create(&err);
    }
    // Resolved after the renderer exists, because the choice depends on which kind of renderer is
    // in use.
    if (samples == kAutomaticSamples) samples = AutomaticMsaa(SoftwareRendererInUse());
    if (m.renderer) m.target = RenderTarget::Create(width, height, samples, &err);
    // One test covers all failures: without a window there is no renderer, and without a renderer
    // no target. The scene then stays null, which turns Run and Read into no-ops.
    if (!m.target) {
        if (error) *error = err;
        return false;
    }
    m.size = Vec2(static_cast<float>(width), static_cast<float>(height));
    m.scene = std::make_unique<SceneRenderer>(*m.renderer);
    m.scene->SetTarget(m.target.get());
    m.overlay = m.scene->AddOverlay([](Draw2D& d) { UISystem::Get().Draw(d); }, 100);
    m.scene->Attach();
    InstallUI();
    // Input takes the target's size as the screen, since a context that was already live may
    // belong to a window of another size.
    Input::SetScreenSize(m.size);
    return true;
}

void OffscreenUiRenderer::Run(int frames) {
    if (impl_->scene) Engine::Get().RunFrames(frames);
}

Image OffscreenUiRenderer::Read() { return impl_->scene ? impl_->scene->ReadFrame() : Image(); }

bool RenderUiShowcase(int width, int height, int frames, UiShowcaseRender& out, std::string* error) {
    OffscreenUiRenderer r;
    if (!r.Open(width, height, error)) return false;
    // Time advances by 1/60 s a frame however slow the rendering is, so a given frame number shows
    // the same moment on any machine. The clock stays installed after this function returns.
    Time::SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    if (!SceneManager::IsRegistered(kUiShowcaseSceneIndex)) RegisterUiShowcaseScene();
    SceneManager::LoadScene(kUiShowcaseSceneIndex);
    // Wall time, because the engine's own clock is simulated here. Loading is left out of the
    // measurement.
    const auto t0 = std::chrono::steady_clock::now();
    r.Run(frames);
    const auto t1 = std::chrono::steady_clock::now();
    // 90 frames in 450 ms give 5.0; with no frames the result is 0 rather than a division by zero.
    out.msPerFrame = frames > 0 ? std::chrono::duration<double, std::milli>(t1 - t0).count() / frames : 0.0;
    out.image = r.Read();
    if (out.image.empty() && error) *error = "nothing was rendered";
    return !out.image.empty();
}

}  // namespace pileup
