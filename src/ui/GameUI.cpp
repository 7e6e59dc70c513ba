/*
 * Builds the game's whole interface in code: canvases, stat cards, money counter, end-of-run
 * panels, settings and coin display. BuildGameUI creates the overlay canvases and calls one
 * builder for each; a builder makes the widgets, adds the controller and hands it pointers to the
 * parts it drives. Button handlers hold a Ref to their controller and check it before calling. The
 * settings panel comes before the main canvas, whose gear button opens it, and the coin display is
 * linked to the end-of-run controller last.
 */
#include "ui/GameUI.h"

#include <type_traits>

#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundBank.h"
#include "platform/audio/SoundFx.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "progression/PlayerStats.h"
#include "settings/PlayerSettings.h"
#include "ui/CoinFly.h"
#include "ui/FinalUIController.h"
#include "ui/MainCanvasController.h"
#include "ui/PlayerStatCardController.h"
#include "ui/TargetMoneyCounter.h"
#include "ui/UIStyle.h"

namespace pileup {

using namespace UIStyle;

namespace {

// Wires a whole tree before any of its hooks run, even when called outside a scene load.
struct BuildBatch {
    // Tied to scope, so the batch ends on every way out of a builder. BuildGameUI holds one while
    // the builders it calls open their own, so the begin and end calls nest.
    BuildBatch() { World::Get().BeginBatch(); }
    ~BuildBatch() { World::Get().EndBatch(); }
};

// For sources that controllers play on demand, so nothing may sound when the object wakes.
AudioSource* AddQuietSource(GameObject* go) {
    auto* src = go->AddComponent<AudioSource>();
    src->playOnAwake = false;
    return src;
}

// An unknown name gives a null clip instead of a lookup in the bank. FinalUIController::OpenPanel,
// for one, tests its clip before playing it.
AudioClipPtr Clip(const char* name) { return SoundBank::Has(name) ? SoundBank::Get(name) : nullptr; }

// Every button clicks when pressed, unless it plays a press sound of its own.
void EnableButtonClicks() {
    // OnAnyClick is shared by all buttons, so a second subscription would double the click. The
    // flag lasts as long as the process and keeps a repeated BuildGameUI from adding one.
    static bool subscribed = false;
    if (subscribed) return;
    subscribed = true;
    Button::OnAnyClick.Subscribe([](Button* b) {
        if (b && !b->ownSound) SoundFx::Play("click");
    });
}

Transform* T(GameObject* go) { return &go->transform(); }

// --- main canvas ---

// Three 320-unit cards 340 apart, their badges 8 units past the card's right edge: the last badge
// ends 32 units (16 px on a 540-wide phone) inside the screen.
constexpr float kCardSpacing = 340.f;
constexpr float kBadgeOverhang = 8.f;

struct CardLook {
    PlayerStatTypes type;
    const char* name;
    Vec4 header;
};

// Lays out one stat card, then passes its parts to a PlayerStatCardController on the same object.
// The position is measured from the centre of the parent, and the audio source is shared between
// the cards.
PlayerStatCardController* BuildCard(Transform* parent, const CardLook& look, Vec2 position, AudioSource* source,
                                    PlayerStatsDatabase* stats) {
    GameObject* card = Node(parent, std::string("Card ") + look.name, kCenter, position, Vec2(320.f, 470.f));
    UIImage* body = Panel(card, kWhite, 44.f, 8.f, 14.f);
    auto* band = AddPanel(T(card), "HeaderBand", kTop, Vec2(0.f, -14.f), Vec2(292.f, 88.f), look.header, 32.f, 0.f, 0.f);
    Text* header = AddLabel(T(band->gameObject()), "Header", look.name, kCenter, Vec2(0.f, 2.f), Vec2(270.f, 70.f), 46.f);
    auto* iconGo = Node(T(card), "Icon", kCenter, Vec2(0.f, 46.f), Vec2(180.f));
    auto* icon = iconGo->AddComponent<UIImage>();
    // The icon lies over the card's body, which is the button's graphic; it must let presses
    // through to it.
    icon->raycastTarget = false;
    Text* level = AddLabel(T(card), "Level", "Level 1", kCenter, Vec2(0.f, -74.f), Vec2(290.f, 60.f), 44.f, kInk, 0.f);

    auto* costPanel = AddPanel(T(card), "CostPanel", kBottom, Vec2(0.f, 20.f), Vec2(284.f, 98.f), kInk, 46.f, 0.f, 0.f);
    AddIcon(T(costPanel->gameObject()), "Coin", Icon::Coin, kLeft, Vec2(12.f, 0.f), 76.f);
    // The price ends short of the marker over the panel's right end (it shrinks to fit).
    Text* cost = AddLabel(T(costPanel->gameObject()), "Cost", "0", kLeft, Vec2(88.f, 2.f), Vec2(104.f, 80.f), 56.f, kWhite, 0.f);

    // The markers sit on the right end of the price: an arrow to buy, a camera for a video.
    UIImage* upgrade = AddBadge(T(card), "UpgradeMarker", Icon::Arrow, Vec2(1.f, 0.f), Vec2(kBadgeOverhang, 16.f), 100.f, kGreen);
    // The arrow is drawn pointing right; turn it up.
    upgrade->transform().children()[0]->SetLocalEulerAngles(Vec3(0.f, 0.f, 90.f));
    // Same corner, offset and size as the upgrade marker, so the two cover each other exactly and
    // the controller gets each as its own object. Their left edge is 320 + 8 - 100 = 228 units
    // from the card's left, and the price ends at 18 + 88 + 104 = 210.
    UIImage* ad = AddBadge(T(card), "AdMarker", Icon::Video, Vec2(1.f, 0.f), Vec2(kBadgeOverhang, 16.f), 100.f, kPurple);

    auto* button = card->AddComponent<Button>();
    button->SetTargetGraphic(body);
    button->colors.disabledColor = Vec4(0.86f, 0.88f, 0.92f, 1.f);

    auto* c = card->AddComponent<PlayerStatCardController>();
    c->playerStatType = look.type;
    c->playerStatsDatabase = stats;
    c->button = button;
    c->costPanel = costPanel->gameObject();
    c->upgradePanel = upgrade->gameObject();
    c->adPanel = ad->gameObject();
    c->icon = icon;
    c->header = header;
    c->level = level;
    c->cost = cost;
    c->audioSource = source;
    c->clip = Clip("pickup");
    // Captured in place of the raw pointer, so a press after the controller is gone does nothing.
    Ref<PlayerStatCardController> ref(c);
    button->onClick.Subscribe([ref] {
        if (ref) ref->OnClickPurchase();
    });
    return c;
}

// --- end-of-run panels ---

struct PanelParts {
    // The animation sits on the full-screen object that carries the dimming image, while t is the
    // safe-area child that takes the content. Content added to the wrong one would ignore the safe
    // area.
    UIEnableAnimation* anim;
    Transform* t;
};

// Creates an empty panel; the caller fills in the animation's objects and proceed button. The
// dimming image is not among those objects, so it appears at once and stays until the closing
// animation switches the panel off.
PanelParts NewPanel(Transform* root, const std::string& name) {
    GameObject* go = Fill(root, name);
    auto* dim = go->AddComponent<UIImage>();
    dim->color = Vec4(0.05f, 0.06f, 0.12f, 0.72f);  // also keeps presses off the game below
    auto* anim = go->AddComponent<UIEnableAnimation>();
    return {anim, T(SafeFill(T(go)))};
}

// Returns the inner picture, whose sprite is set later, and not the frame. Callers that animate
// the frame reach it as the picture's parent.
UIImage* PictureFrame(Transform* panel, const std::string& name, Vec2 position, Vec2 size) {
    UIImage* frame = AddPanel(panel, name, kCenter, position, size, kWhite, 50.f, 10.f, 16.f);
    auto* pic = Fill(T(frame->gameObject()), "Picture", 28.f)->AddComponent<UIImage>();
    pic->raycastTarget = false;
    return pic;
}

// Two translucent discs make a soft glow behind an icon. For size 440 the inner disc is 334.4 and
// the icon 264 units. Where the discs overlap, ordinary blending gives an opacity of 1 - 0.72 *
// 0.55, about 0.6. The alpha of the glow colour passed in is ignored.
GameObject* Rays(Transform* panel, Vec2 position, float size, Icon icon, const Vec4& glow) {
    GameObject* go = Node(panel, "Reward", kCenter, position, Vec2(size));
    auto* outer = go->AddComponent<UIImage>();
    outer->shape = ImageShape::Circle;
    outer->color = Vec4(glow.r, glow.g, glow.b, 0.28f);
    outer->raycastTarget = false;
    auto* inner = Node(T(go), "Glow", kCenter, Vec2(0.f), Vec2(size * 0.76f))->AddComponent<UIImage>();
    inner->shape = ImageShape::Circle;
    inner->color = Vec4(glow.r, glow.g, glow.b, 0.45f);
    inner->raycastTarget = false;
    AddIcon(T(go), "Icon", icon, kCenter, Vec2(0.f), size * 0.6f);
    return go;
}

// Fixes one place and size for the proceed button, so it stays put under the finger as one panel
// follows another.
Button* ContinueButton(Transform* panel, const char* label, const Vec4& fill) {
    return AddButton(panel, "ProceedButton", label, kCenter, Vec2(0.f, -420.f), Vec2(600.f, 180.f), fill, 80.f);
}

// --- settings ---

struct ToggleParts {
    // Carries the two state objects of a row out to the caller, because each settings component
    // names its own fields for them.
    GameObject* on;
    GameObject* off;
};

// One switch row: icon, name and an ON / OFF pill that flips on a press.
template <class Toggle>
Toggle* SettingsRow(Transform* panel, const char* name, Icon icon, const Vec4& color, float y, AudioSource* source,
                    ToggleParts& parts) {
    UIImage* row = AddPanel(panel, std::string(name) + "Row", kCenter, Vec2(0.f, y), Vec2(740.f, 180.f), kWhite, 44.f, 6.f, 8.f);
    Transform* r = T(row->gameObject());
    AddBadge(r, "Icon", icon, kLeft, Vec2(24.f, 0.f), 124.f, color);
    // Ends a clear gap short of the switch ("VIBRATION" is the longest).
    Text* label = AddLabel(r, "Label", name, kLeft, Vec2(166.f, 0.f), Vec2(290.f, 90.f), 54.f, kInk, 0.f);
    label->alignment = TextAnchor::MiddleLeft;

    // The label runs from 166 to 456 and the switch starts at 740 - 24 - 230 = 486, which leaves
    // 30 units between them. A longer name or a wider switch has to fit into that.
    GameObject* toggle = Node(r, "Toggle", kRight, Vec2(-24.f, 0.f), Vec2(230.f, 116.f));
    auto* hit = toggle->AddComponent<UIImage>();
    hit->color = Vec4(0.f);  // an invisible press area over both states
    auto* on = AddPanel(T(toggle), "On", kCenter, Vec2(0.f), Vec2(230.f, 116.f), kGreen, 54.f, 6.f, 6.f);
    // Neither state takes presses, so they reach the invisible image that is the button's graphic,
    // whichever state is showing.
    on->raycastTarget = false;
    AddLabel(T(on->gameObject()), "Text", "ON", kCenter, Vec2(0.f, 2.f), Vec2(200.f, 90.f), 58.f, kWhite, 5.f);
    auto* off = AddPanel(T(toggle), "Off", kCenter, Vec2(0.f), Vec2(230.f, 116.f), kGrey, 54.f, 6.f, 6.f);
    off->raycastTarget = false;
    AddLabel(T(off->gameObject()), "Text", "OFF", kCenter, Vec2(0.f, 2.f), Vec2(200.f, 90.f), 58.f, kWhite, 5.f);
    // The row is built showing ON, so just one of the two overlapping pills is visible from the
    // start.
    off->gameObject()->SetActive(false);

    auto* button = toggle->AddComponent<Button>();
    button->SetTargetGraphic(hit);
    button->ownSound = true;  // the toggle clicks once its switch is applied
    auto* t = toggle->AddComponent<Toggle>();
    // Overwritten on each call. The caller must copy both pointers into its component before it
    // builds the next row with the same variable.
    parts = {on->gameObject(), off->gameObject()};
    t->audioSource = source;
    t->clickSound = Clip("click");
    Ref<Toggle> ref(t);
    button->onClick.Subscribe([ref] {
        if (!ref) return;
        // Chosen at compile time, since the three components have differently named handlers and a
        // plain if would not compile. The last branch takes every other type, so a further kind of
        // toggle needs a branch of its own.
        if constexpr (std::is_same_v<Toggle, SoundSettings>)
            ref->OnClickSoundSettings();
        else if constexpr (std::is_same_v<Toggle, AmbianceMusicSettings>)
            ref->OnClickAmbianceMusicSettings();
        else
            ref->OnPressVibrationSettingsButton();
    });
    return t;
}

}  // namespace

// The sorting order decides which canvas is drawn over which; BuildGameUI spaces its values by
// five, leaving room for others between them.
Canvas* CreateOverlayCanvas(const std::string& name, int sortingOrder) {
    GameObject* go = CreateUIObject(name);
    auto* c = go->AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    c->minimumSize = kMinimumCanvas;
    return c;
}

// The settings controller must already exist when this runs, because the gear button stores a
// reference to it here. With a null one the button is still built, but pressing it does nothing.
MainCanvasParts BuildMainCanvas(Transform* parent, SettingsUIController* settings, PlayerStatsDatabase* stats) {
    BuildBatch batch;
    MainCanvasParts out;
    GameObject* root = SafeFill(parent, "MainCanvas");
    AudioSource* source = AddQuietSource(root);

    // Top bar: the coin balance and the settings button.
    GameObject* bar = Node(T(root), "ResourcePanel", kTop, Vec2(0.f, -44.f), Vec2(1000.f, 140.f));
    UIImage* pill = AddPanel(T(bar), "Coins", kLeft, Vec2(40.f, 0.f), Vec2(400.f, 112.f), Hex(0x1d2033, 0.72f), 48.f, 5.f, 0.f);
    pill->outlineColor = Vec4(1.f, 1.f, 1.f, 0.85f);
    // The coin hangs 44 units over the pill's left end and covers -44 to 106. The number starts at
    // 118 and ends at 388, inside the pill's 400.
    AddIcon(T(pill->gameObject()), "CoinIcon", Icon::Coin, kLeft, Vec2(-44.f, 0.f), 150.f);
    Text* coinText = AddLabel(T(pill->gameObject()), "CoinText", "0", kLeft, Vec2(118.f, 2.f), Vec2(270.f, 96.f), 70.f);
    coinText->alignment = TextAnchor::MiddleLeft;
    auto* coins = pill->gameObject()->AddComponent<PlayerResourceUIController>();
    coins->coinText = coinText;

    UIImage* gear = AddBadge(T(bar), "SettingsButton", Icon::Gear, kRight, Vec2(0.f), 136.f, kBlue);
    auto* gearButton = gear->gameObject()->AddComponent<Button>();
    Ref<SettingsUIController> settingsRef(settings);
    gearButton->onClick.Subscribe([settingsRef] {
        if (settingsRef) settingsRef->AppearAnimation();
    });

    // Bottom: one card per stat.
    // Above the banner ad (full width at 320x50, 169 units of the reference width), and scaled
    // down so that the player's car above them stays in sight.
    GameObject* upgrades = Node(T(root), "UpgradePanel", kBottom, Vec2(0.f, 172.f), Vec2(1040.f, 500.f));
    // Scaling shrinks the 1040 by 500 panel to about 749 by 360 on the canvas but leaves its
    // offset alone, so it still starts 172 units up, 3 above the banner.
    upgrades->transform().SetLocalScale(Vec3(0.72f));
    const CardLook looks[3] = {{PlayerStatTypes::Money, "MONEY", kGold},
                               {PlayerStatTypes::Explode, "EXPLODE", kRed},
                               {PlayerStatTypes::Traffic, "TRAFFIC", kBlue}};
    // The index sets both the place and the slot in out.cards: i - 1 gives offsets of -340, 0 and
    // 340, so the order of the looks is the order from left to right.
    for (int i = 0; i < 3; ++i)
        out.cards[i] = BuildCard(T(upgrades), looks[i], Vec2(kCardSpacing * static_cast<float>(i - 1), -6.f), source, stats);

    auto* mc = root->AddComponent<MainCanvasController>();
    mc->upgradePanel.panel = upgrades;
    mc->resourcePanel.panel = bar;
    out.controller = mc;
    out.coins = coins;
    out.upgradePanel = upgrades;
    out.resourcePanel = bar;
    return out;
}

TargetMoneyCounter* BuildMoneyCounter(Transform* parent) {
    BuildBatch batch;
    GameObject* root = SafeFill(parent, "MoneyCounter");
    // Hangs below the main canvas's top bar, which ends 44 + 140 = 184 units down; starting at 250
    // leaves 66 units free.
    UIImage* counter = AddPanel(T(root), "Counter", kTop, Vec2(0.f, -250.f), Vec2(900.f, 320.f), kWhite, 56.f, 10.f, 16.f);
    Transform* c = T(counter->gameObject());
    Text* amount = AddLabel(c, "Amount", "$0", kTop, Vec2(0.f, -18.f), Vec2(800.f, 140.f), 124.f, kGold, 9.f);
    Text* target = AddLabel(c, "Target", "Target - $0", kCenter, Vec2(0.f, -24.f), Vec2(800.f, 64.f), 48.f, kInk, 0.f);

    GameObject* bar = Node(c, "Bar", kBottom, Vec2(0.f, 34.f), Vec2(800.f, 76.f));
    GameObject* sliderGo = Fill(T(bar), "Slider");
    auto* track = Panel(sliderGo, kInk, 38.f, 0.f, 0.f);
    GameObject* area = Fill(T(sliderGo), "FillArea", 9.f);
    GameObject* fill = Fill(T(area), "Fill");
    // The corner radius of 29 is the track's 38 less the 9-unit margin of the fill area, so the
    // two curves run parallel.
    Panel(fill, kGreen, 29.f, 0.f, 0.f);
    auto* shine = AddPanel(T(fill), "Shine", kTop, Vec2(0.f, -6.f), Vec2(-24.f, 14.f), Vec4(1.f, 1.f, 1.f, 0.3f), 7.f, 0.f, 0.f);
    // Anchored to both sides of the fill, the shine takes its width from it: the -24 now means 24
    // units narrower than the fill, 12 at each side, and it stretches as the bar grows.
    shine->GetComponent<RectTransform>()->anchorMin = Vec2(0.f, 1.f);
    shine->GetComponent<RectTransform>()->anchorMax = Vec2(1.f, 1.f);
    auto* slider = sliderGo->AddComponent<Slider>();
    slider->fillRect = fill->GetComponent<RectTransform>();
    slider->SetTargetGraphic(track);
    slider->interactable = false;  // it shows the count; a finger must not move it
    // The slider is permanently not interactable, so its track shows the disabled colour. White
    // keeps the track's own colour unchanged.
    slider->colors.disabledColor = Vec4(1.f);
    // The target sits at three quarters of the bar.
    GameObject* mark = Node(T(bar), "TargetMark", Vec2(0.75f, 0.5f), Vec2(0.f), Vec2(16.f, 104.f));
    // Added to the bar after the slider, so it is drawn on top of it. Being 104 units high on a
    // bar of 76, it sticks out 14 units above and below.
    Panel(mark, kWhite, 5.f, 5.f, 0.f);

    auto* tmc = root->AddComponent<TargetMoneyCounter>();
    tmc->currentEarnedMoney_TXT = amount;
    tmc->targetMoney_TXT = target;
    tmc->sliderParent = T(bar);
    tmc->targetMoneySlider = slider;
    tmc->moneyCounterParent = c;
    return tmc;
}

// Builds the five panels under one controller. Each block fills a panel, lists its elements in
// pop-in order and stores the panel in the controller; the controller's Open methods decide later
// which of them appear.
FinalUIController* BuildEndOfRunPanels(Transform* parent) {
    BuildBatch batch;
    GameObject* root = Fill(parent, "FinalUI");
    // FinalUIController::Awake picks this source up with GetComponent and would add one of its own
    // if it found none.
    AddQuietSource(root);
    auto* fc = root->AddComponent<FinalUIController>();
    fc->popUpAudio = Clip("whoosh");

    {  // Earnings.
        PanelParts p = NewPanel(T(root), "EarnedMoneyUI");
        // One slot each for the title and the picture, holding the passed and the missed look:
        // the panel pops in and out with the same timing either way.
        GameObject* titleSlot = Node(p.t, "TitleSlot", kCenter, Vec2(0.f, 560.f), Vec2(760.f, 170.f));
        GameObject* title = AddTitle(T(titleSlot), "Title", "AWESOME!", Vec2(0.f), Vec2(760.f, 170.f), kOrange);
        GameObject* missed = AddTitle(T(titleSlot), "MissedTitle", "TARGET MISSED", Vec2(0.f), Vec2(760.f, 170.f), kBlue);
        GameObject* rewardSlot = Node(p.t, "RewardSlot", kCenter, Vec2(0.f, 230.f), Vec2(440.f, 440.f));
        GameObject* reward = Rays(T(rewardSlot), Vec2(0.f), 440.f, Icon::Coin, kGold);
        UIImage* coin = AddIcon(T(rewardSlot), "Coin", Icon::Coin, kCenter, Vec2(0.f), 220.f, kGold);
        Text* money = AddLabel(p.t, "EarnedMoney", "$0", kCenter, Vec2(0.f, -80.f), Vec2(900.f, 180.f), 160.f, kGold, 11.f);
        Button* collect = AddButton(p.t, "CollectButton", "COLLECT", kCenter, Vec2(0.f, -380.f), Vec2(600.f, 180.f), kGreen, 80.f);
        // Collecting is the earnings panel's proceed press: it can fire once per finished run.
        Ref<FinalUIController> ref(fc);
        // Subscribed once, at build time. The handler that closes the panel is added to the same
        // button later, when OpenPanel opens it.
        collect->onClick.Subscribe([ref] {
            if (ref) ref->CollectMoney();
        });
        // The animation scales the slots and not the looks inside them, so OpenEarnedMoneyUI can
        // switch the looks on and off without touching the list or its timing.
        p.anim->objects = {T(titleSlot), T(rewardSlot), &money->transform(), &collect->transform()};
        p.anim->proceedButton = collect;
        fc->passedOnly = {Ref<GameObject>(title), Ref<GameObject>(reward)};
        fc->missedOnly = {Ref<GameObject>(missed), Ref<GameObject>(coin->gameObject())};
        fc->earnedMoneyUI = p.anim;
        fc->earnedMoneyText = money;
        // The slot stays active for a passed and a missed target alike, so the coins have a
        // starting point in both cases.
        fc->payoutFrom = rewardSlot->GetComponent<RectTransform>();
    }
    {  // New car.
        PanelParts p = NewPanel(T(root), "NewCarUI");
        GameObject* title = AddTitle(p.t, "Title", "NEW CAR!", Vec2(0.f, 560.f), Vec2(760.f, 170.f), kBlue);
        UIImage* pic = PictureFrame(p.t, "Frame", Vec2(0.f, 180.f), Vec2(820.f, 520.f));
        Text* caption = AddLabel(p.t, "Caption", "Yours for the next run!", kCenter, Vec2(0.f, -160.f), Vec2(900.f, 90.f), 60.f);
        Button* next = ContinueButton(p.t, "CONTINUE", kGreen);
        // The frame is listed, through the picture's parent, so that picture and border scale
        // together. Listing the picture alone would leave an empty white frame standing on the
        // screen.
        p.anim->objects = {T(title), pic->transform().parent(), &caption->transform(), &next->transform()};
        p.anim->proceedButton = next;
        fc->newCarUI = p.anim;
        fc->newCarImage = pic;
    }
    {  // New map.
        PanelParts p = NewPanel(T(root), "NewMapUI");
        GameObject* title = AddTitle(p.t, "Title", "NEW MAP!", Vec2(0.f, 560.f), Vec2(760.f, 170.f), kPurple);
        // This frame is 40 units taller than the car's, so its lower edge drops to 180 - 280 =
        // -100. The caption sits 10 units lower to make up for part of that, and its box begins at
        // -125.
        UIImage* pic = PictureFrame(p.t, "Frame", Vec2(0.f, 180.f), Vec2(820.f, 560.f));
        Text* caption = AddLabel(p.t, "Caption", "A new road to wreck!", kCenter, Vec2(0.f, -170.f), Vec2(900.f, 90.f), 60.f);
        Button* next = ContinueButton(p.t, "CONTINUE", kGreen);
        p.anim->objects = {T(title), pic->transform().parent(), &caption->transform(), &next->transform()};
        p.anim->proceedButton = next;
        fc->newMapUI = p.anim;
        fc->newMapImage = pic;
    }
    {  // Target missed: the level is played again; what passing it would unlock.
        PanelParts p = NewPanel(T(root), "NextLevelFeedbackUI");
        GameObject* title = AddTitle(p.t, "Title", "TRY AGAIN", Vec2(0.f, 560.f), Vec2(760.f, 170.f), kOrange);
        UIImage* frame = AddPanel(p.t, "Frame", kCenter, Vec2(0.f, 190.f), Vec2(900.f, 420.f), kWhite, 50.f, 10.f, 16.f);
        // Two 400-unit pictures inset by 30 in a 900-unit frame leave 900 - 2 * 430 = 40 units
        // between them.
        auto* car = Node(T(frame->gameObject()), "Car", kLeft, Vec2(30.f, 0.f), Vec2(400.f, 300.f))->AddComponent<UIImage>();
        auto* map = Node(T(frame->gameObject()), "Map", kRight, Vec2(-30.f, 0.f), Vec2(400.f, 300.f))->AddComponent<UIImage>();
        car->raycastTarget = map->raycastTarget = false;
        // Straddles the frame's upper edge, with 40 of its 96 units above it. As a child of the
        // frame it pops in together with the pictures.
        AddIcon(T(frame->gameObject()), "Lock", Icon::Lock, kTop, Vec2(0.f, 40.f), 96.f, kInk);
        Text* caption =
            AddLabel(p.t, "Caption", "Reach the target to unlock!", kCenter, Vec2(0.f, -110.f), Vec2(940.f, 90.f), 60.f);
        Button* next = ContinueButton(p.t, "RETRY", kGreen);
        p.anim->objects = {T(title), T(frame->gameObject()), &caption->transform(), &next->transform()};
        p.anim->proceedButton = next;
        fc->nextLevelFeedbackUI = p.anim;
        // These two are filled by OpenEarnedMoneyUI when the target is missed, before this panel
        // opens.
        fc->nextCarImage = car;
        fc->nextMapImage = map;
    }
    {  // Lost run.
        PanelParts p = NewPanel(T(root), "LoseUI");
        GameObject* title = AddTitle(p.t, "Title", "CRASHED!", Vec2(0.f, 560.f), Vec2(760.f, 170.f), kRed);
        UIImage* badge = AddBadge(p.t, "Badge", Icon::Cross, kCenter, Vec2(0.f, 220.f), 340.f, kRed);
        Text* caption = AddLabel(p.t, "Caption", "Mind the snowmen!", kCenter, Vec2(0.f, -90.f), Vec2(900.f, 90.f), 64.f);
        Button* next = ContinueButton(p.t, "TRY AGAIN", kOrange);
        p.anim->objects = {T(title), &badge->transform(), &caption->transform(), &next->transform()};
        p.anim->proceedButton = next;
        fc->loseUI = p.anim;
    }
    return fc;
}

SettingsUIController* BuildSettingsPanel(Transform* parent) {
    BuildBatch batch;
    GameObject* root = Fill(parent, "Settings");
    AudioSource* source = AddQuietSource(root);
    auto* backdrop = Fill(T(root), "Backdrop")->AddComponent<UIImage>();
    // Begins fully transparent, in the same colour that NewPanel uses at 0.72 opacity. The
    // controller receives it as its background.
    backdrop->color = Vec4(0.05f, 0.06f, 0.12f, 0.f);

    UIImage* panelImg =
        AddPanel(T(SafeFill(T(root))), "Panel", kCenter, Vec2(0.f, -20.f), Vec2(860.f, 1000.f), kCard, 60.f, 10.f, 18.f);
    GameObject* panel = panelImg->gameObject();
    // The group covers the panel and everything in it but not the backdrop, which is a separate
    // branch under the root, so the two can fade independently.
    auto* group = panel->AddComponent<CanvasGroup>();
    AddTitle(T(panel), "Title", "SETTINGS", Vec2(0.f, 500.f), Vec2(640.f, 150.f), kBlue);
    UIImage* close = AddBadge(T(panel), "CloseButton", Icon::Cross, kTopRight, Vec2(34.f, 34.f), 124.f, kRed);
    auto* closeButton = close->gameObject()->AddComponent<Button>();
    closeButton->ownSound = true;  // the panel's close sound

    ToggleParts parts{};
    // The rows stand 210 units apart, at 230, 20 and -190. Each is 180 high, so 30 units stay free
    // between them.
    auto* sound = SettingsRow<SoundSettings>(T(panel), "SOUND", Icon::Note, kOrange, 230.f, source, parts);
    sound->soundOn = parts.on;
    sound->soundOff = parts.off;
    auto* music = SettingsRow<AmbianceMusicSettings>(T(panel), "MUSIC", Icon::Note, kPurple, 20.f, source, parts);
    music->ambianceMusicOn = parts.on;
    music->ambianceMusicOff = parts.off;
    auto* vibe = SettingsRow<VibrationSettings>(T(panel), "VIBRATION", Icon::Vibrate, kGreen, -190.f, source, parts);
    vibe->_vibrationOn = parts.on;
    vibe->_vibrationOff = parts.off;
    AddLabel(T(panel), "Version", "Version " + Application::version, kBottom, Vec2(0.f, 40.f), Vec2(500.f, 56.f), 38.f, kGrey, 0.f);

    auto* sc = root->AddComponent<SettingsUIController>();
    // The controller gets the root as the object to show and hide, and the panel apart from it as
    // the part to animate.
    sc->parent = root;
    sc->background = backdrop;
    sc->panel = T(panel);
    sc->panelGroup = group;
    sc->audioSource = source;
    sc->openSound = Clip("whoosh");
    sc->closeSound = Clip("click");
    Ref<SettingsUIController> ref(sc);
    closeButton->onClick.Subscribe([ref] {
        if (ref) ref->DisappearAnimation();
    });
    // Hidden only after everything is wired, while the batch is still open. The gear button's
    // AppearAnimation is what brings the panel up.
    root->SetActive(false);
    return sc;
}

// Builds a second coin balance for the payout. Its position, sizes and colours repeat those in
// BuildMainCanvas, so a change to either has to be made in both or the balance will seem to jump.
CoinFlyController* BuildCoinFly(Transform* parent) {
    BuildBatch batch;
    GameObject* root = SafeFill(parent, "CoinFly");
    // Where the main canvas keeps its coin balance, and drawn the same, so coins land on the
    // display the player knows.
    GameObject* bar = Node(T(root), "CoinBar", kTop, Vec2(0.f, -44.f), Vec2(1000.f, 140.f));
    UIImage* pill = AddPanel(T(bar), "Coins", kLeft, Vec2(40.f, 0.f), Vec2(400.f, 112.f), Hex(0x1d2033, 0.72f), 48.f, 5.f, 0.f);
    pill->outlineColor = Vec4(1.f, 1.f, 1.f, 0.85f);
    // This canvas lies above the end-of-run panels, so the pill must not catch presses meant for
    // them.
    pill->raycastTarget = false;
    UIImage* icon = AddIcon(T(pill->gameObject()), "CoinIcon", Icon::Coin, kLeft, Vec2(-44.f, 0.f), 150.f);
    Text* text = AddLabel(T(pill->gameObject()), "CoinText", "0", kLeft, Vec2(118.f, 2.f), Vec2(270.f, 96.f), 70.f);
    text->alignment = TextAnchor::MiddleLeft;
    // Present but invisible at zero scale until OpenEarnedMoneyUI calls ShowDisplay.
    pill->transform().SetLocalScale(Vec3(0.f));
    auto* fly = root->AddComponent<CoinFlyController>();
    fly->layer = root->GetComponent<RectTransform>();
    fly->display = pill->GetComponent<RectTransform>();
    // Coins head for the icon and not for the middle of the pill, so they land on the drawn coin.
    fly->target = icon->GetComponent<RectTransform>();
    fly->displayText = text;
    return fly;
}

// Gives a car a price pill that moves with it. The label is a child of the car, but the controller
// is added to the car itself, and the offset is in the car's local space.
EarnedMoneyLabelController* AddEarnedMoneyLabel(GameObject* car, const Vec3& offset) {
    BuildBatch batch;
    GameObject* label = CreateUIObject("EarnedMoneyLabel", T(car));
    label->transform().SetLocalPosition(offset);
    label->GetComponent<RectTransform>()->sizeDelta = Vec2(260.f, 104.f);
    auto* canvas = label->AddComponent<Canvas>();
    // Drawn in the scene and not over the screen, so the label needs the explicit size set above,
    // which the pill matches.
    canvas->renderMode = CanvasRenderMode::WorldSpace;
    canvas->sortingOrder = 2;
    UIImage* pill = AddPanel(T(label), "Pill", kCenter, Vec2(0.f), Vec2(260.f, 104.f), kGreen, 52.f, 7.f, 8.f);
    pill->raycastTarget = false;
    Text* text = AddLabel(T(pill->gameObject()), "Text", "$0", kCenter, Vec2(0.f, 2.f), Vec2(230.f, 84.f), 64.f);
    auto* c = car->AddComponent<EarnedMoneyLabelController>();
    c->earnedMoneyCanvas = canvas;
    c->earnedMoneyText = text;
    return c;
}

// Call order and drawing order differ here. Settings is created first because the main canvas
// needs it, yet it has the highest sorting order, 20, and covers the rest. Below it come the
// flying coins at 15, the end-of-run panels at 10, the money counter at 5 and the main canvas at
// 0.
GameUI BuildGameUI() {
    EnableButtonClicks();
    BuildBatch batch;
    GameUI ui;
    Canvas* settings = CreateOverlayCanvas("Settings Canvas", 20);
    ui.settings = BuildSettingsPanel(&settings->transform());
    Canvas* main = CreateOverlayCanvas("Main Canvas", 0);
    ui.main = BuildMainCanvas(&main->transform(), ui.settings);
    Canvas* counter = CreateOverlayCanvas("Money Counter Canvas", 5);
    ui.moneyCounter = BuildMoneyCounter(&counter->transform());
    Canvas* finalCanvas = CreateOverlayCanvas("Final Canvas", 10);
    ui.finalUI = BuildEndOfRunPanels(&finalCanvas->transform());
    Canvas* coinCanvas = CreateOverlayCanvas("Coin Fly Canvas", 15);
    ui.coinFly = BuildCoinFly(&coinCanvas->transform());
    // The end-of-run panels are built before the coin display exists, so the link is made here,
    // while this function's own batch is still open.
    ui.finalUI->coinFly = ui.coinFly;
    return ui;
}

}  // namespace pileup
