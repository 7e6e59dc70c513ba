// Pointer routing: top-most hit, hit margins, canvas groups, inactive and disabled objects,
// clicks, drags, enter / exit and several fingers.
#include "UiTest.h"

namespace pileup::uitest {
namespace {

using Log_ = std::vector<std::string>;

class EventTest : public UiTest {};

TEST_F(EventTest, TopMostHitWinsBySiblingOrderAndCanvasOrder) {
    Canvas* high = MakeCanvas("high", 5);  // made first, drawn last
    Canvas* low = MakeCanvas("low", 0);
    GameObject* a = Box(low->transform(), "a", Vec2(0), Vec2(200, 200));
    GameObject* b = Box(low->transform(), "b", Vec2(50, 0), Vec2(200, 200));
    const Vec2 overlap(280, 480), onlyA(225, 480);
    EXPECT_EQ(EventSystem::Get().Raycast(overlap), b);  // later sibling is on top
    EXPECT_EQ(EventSystem::Get().Raycast(onlyA), a);
    b->transform().SetAsFirstSibling();
    EXPECT_EQ(EventSystem::Get().Raycast(overlap), a);

    GameObject* top = Box(high->transform(), "top", Vec2(0), Vec2(40, 40));
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(270, 480)), top);
    auto all = EventSystem::Get().RaycastAll(Vec2(270, 480));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].gameObject.get(), top);
    EXPECT_EQ(all[2].gameObject.get(), b);

    // Transparent images still catch presses; non-targets and inactive objects do not.
    top->GetComponent<UIImage>()->SetAlpha(0.f);
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(270, 480)), top);
    top->GetComponent<UIImage>()->raycastTarget = false;
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(270, 480)), a);
    a->SetActive(false);
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(270, 480)), b);
    b->GetComponent<UIImage>()->SetEnabled(false);
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(270, 480)), nullptr);
    b->GetComponent<UIImage>()->SetEnabled(true);
    low->SetEnabled(false);
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(270, 480)), nullptr);
}

TEST_F(EventTest, HitMarginsGrowAndShrinkTheHitArea) {
    Canvas* c = MakeCanvas();
    GameObject* stick = Box(c->transform(), "stick", Vec2(0, -640), Vec2(20, 20));  // near the bottom
    auto* img = stick->GetComponent<UIImage>();
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(10, 950)), nullptr);
    // The whole screen, whatever the stick's size: margins of W, H, W, H (here in canvas units).
    img->hitMargins = Vec4(1080, 1920, 1080, 1920);
    for (Vec2 p : {Vec2(0, 0), Vec2(539, 959), Vec2(10, 950), Vec2(530, 5)}) EXPECT_EQ(EventSystem::Get().Raycast(p), stick);
    // Negative margins shrink it: 5 units off each side of a 20-unit box.
    img->hitMargins = Vec4(-5.f);
    const Vec2 centre(270, 160);
    EXPECT_EQ(EventSystem::Get().Raycast(centre), stick);
    EXPECT_EQ(EventSystem::Get().Raycast(centre + Vec2(4, 0)), nullptr);  // inside the box, outside the area
    // Only one side: 40 units more on the right.
    img->hitMargins = Vec4(0, 0, 40, 0);
    EXPECT_EQ(EventSystem::Get().Raycast(centre + Vec2(20, 0)), stick);
    EXPECT_EQ(EventSystem::Get().Raycast(centre - Vec2(20, 0)), nullptr);

    Down(Vec2(290, 160));
    Up(Vec2(290, 160));
    auto* rec = Record(stick);
    Down(Vec2(290, 160));
    EXPECT_EQ(rec->events.size(), 2u);  // enter and down
}

TEST_F(EventTest, CanvasGroupsGateTheirSubtree) {
    Canvas* c = MakeCanvas();
    GameObject* below = Box(c->transform(), "below", Vec2(0), Vec2(400, 400));
    GameObject* panel = Box(c->transform(), "panel", Vec2(0), Vec2(300, 300));
    GameObject* button = Box(panel->transform(), "button", Vec2(0), Vec2(100, 100));
    Record(below);
    Record(panel);
    Record(button);
    auto* group = panel->AddComponent<CanvasGroup>();
    const Vec2 p(270, 480);

    group->blocksRaycasts = false;  // presses fall through to what is below
    Down(p);
    Up(p);
    EXPECT_EQ(log, (Log_{"below.Enter", "below.Down", "below.Up", "below.Click", "below.Exit"}));

    log.clear();
    group->blocksRaycasts = true;
    group->interactable = false;  // swallowed: nobody hears it
    Down(p);
    Up(p);
    EXPECT_TRUE(log.empty());

    // A group that ignores its parents opens a subtree again.
    auto* inner = button->AddComponent<CanvasGroup>();
    inner->ignoreParentGroups = true;
    Down(p);
    Up(p);
    EXPECT_EQ(log, (Log_{"button.Enter", "panel.Enter", "button.Down", "button.Up", "button.Click", "button.Exit", "panel.Exit"}));
}

TEST_F(EventTest, EventsBubbleToTheNearestEnabledHandler) {
    Canvas* c = MakeCanvas();
    GameObject* parent = Box(c->transform(), "parent", Vec2(0), Vec2(300, 300));
    GameObject* child = Box(parent->transform(), "child", Vec2(0), Vec2(100, 100));
    Record(parent);
    Recorder* childRec = Record(child);
    childRec->SetEnabled(false);
    const Vec2 p(270, 480);
    Down(p);
    Up(p);
    EXPECT_EQ(log, (Log_{"parent.Enter", "parent.Down", "parent.Up", "parent.Click", "parent.Exit"}));
    ASSERT_FALSE(static_cast<Recorder*>(parent->GetComponent<Recorder>())->events.empty());
    EXPECT_EQ(parent->GetComponent<Recorder>()->events[1].pointerCurrentRaycast.get(), child);

    log.clear();
    parent->SetActive(false);  // inactive subtree gets nothing
    Down(p);
    Up(p);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventTest, ClickNeedsDownAndUpOnTheSameButton) {
    Canvas* c = MakeCanvas();
    GameObject* go = Box(c->transform(), "button", Vec2(0), Vec2(200, 200));
    auto* button = go->AddComponent<Button>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    const Vec2 in(270, 480), out(100, 100);

    Down(in);
    EXPECT_TRUE(button->IsPressed());
    Up(in);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsPressed());

    Down(in);  // slide off, then let go
    MoveTo(out);
    EXPECT_FALSE(button->IsPressed());
    Up(out);
    Down(out);  // press elsewhere, slide on, let go
    MoveTo(in);
    Up(in);
    EXPECT_EQ(clicks, 1);

    Input::PointerDown(0, in);  // a tap inside one frame still clicks
    Input::PointerUp(0, in);
    Frames(1);
    EXPECT_EQ(clicks, 2);

    button->interactable = false;
    Down(in);
    Up(in);
    button->Press();
    EXPECT_EQ(clicks, 2);
    button->interactable = true;
    button->Press();
    EXPECT_EQ(clicks, 3);
}

TEST_F(EventTest, DragSequenceCarriesDeltasAndPositions) {
    Canvas* c = MakeCanvas();
    GameObject* go = Box(c->transform(), "pad", Vec2(0), Vec2(800, 800));
    Recorder* rec = Record(go);
    Down(Vec2(250, 480));
    MoveTo(Vec2(255, 480));  // under the 10-pixel threshold: no drag yet
    MoveTo(Vec2(275, 480));
    MoveTo(Vec2(275, 480));  // did not move: nothing
    MoveTo(Vec2(300, 500));
    Up(Vec2(300, 500));
    EXPECT_EQ(log, (Log_{"pad.Enter", "pad.Down", "pad.BeginDrag", "pad.Drag", "pad.Drag", "pad.Up", "pad.Click", "pad.EndDrag",
                         "pad.Exit"}));
    const auto& e = rec->events;
    EXPECT_EQ(e[2].position, Vec2(275, 480));
    EXPECT_EQ(e[3].delta, Vec2(20, 0));
    EXPECT_EQ(e[4].delta, Vec2(25, 20));
    EXPECT_EQ(e[4].pressPosition, Vec2(250, 480));
    EXPECT_TRUE(e[4].dragging);
    EXPECT_EQ(e[4].pointerDrag.get(), go);
}

TEST_F(EventTest, DraggingAwayFromAPressedButtonTakesItsClick) {
    Canvas* c = MakeCanvas();
    GameObject* pad = Box(c->transform(), "pad", Vec2(0), Vec2(800, 800));
    GameObject* button = Box(pad->transform(), "button", Vec2(0), Vec2(100, 100));
    // The pad drags; the button only presses and clicks.
    struct DragOnly : Component, IBeginDragHandler, IDragHandler, IEndDragHandler {
        std::vector<std::string>* log;
        void OnBeginDrag(PointerEventData&) override { log->push_back("pad.BeginDrag"); }
        void OnDrag(PointerEventData&) override { log->push_back("pad.Drag"); }
        void OnEndDrag(PointerEventData&) override { log->push_back("pad.EndDrag"); }
    };
    pad->AddComponent<DragOnly>()->log = &log;
    struct PressOnly : Component, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
        std::vector<std::string>* log;
        void OnPointerDown(PointerEventData&) override { log->push_back("button.Down"); }
        void OnPointerUp(PointerEventData&) override { log->push_back("button.Up"); }
        void OnPointerClick(PointerEventData&) override { log->push_back("button.Click"); }
    };
    button->AddComponent<PressOnly>()->log = &log;
    Down(Vec2(270, 480));
    MoveTo(Vec2(290, 480));
    Up(Vec2(270, 480));  // the move back is a last drag before the release
    EXPECT_EQ(log, (Log_{"button.Down", "pad.BeginDrag", "button.Up", "pad.Drag", "pad.Drag", "pad.EndDrag"}));
}

TEST_F(EventTest, EnterAndExitFollowTheFinger) {
    Canvas* c = MakeCanvas();
    GameObject* gas = Box(c->transform(), "gas", Vec2(-150, 0), Vec2(200, 200));
    GameObject* label = Box(gas->transform(), "label", Vec2(0), Vec2(100, 40));  // a target child
    GameObject* brake = Box(c->transform(), "brake", Vec2(150, 0), Vec2(200, 200));
    Record(gas);
    Record(brake);
    const Vec2 onGas(195, 480), onLabel(195 + 20, 480), onBrake(345, 480), nowhere(270, 100);

    Down(onGas);
    MoveTo(onLabel);  // the label is inside the gas button: no exit
    EXPECT_EQ(EventSystem::Get().Raycast(onLabel), label);
    MoveTo(onBrake);
    MoveTo(nowhere);
    MoveTo(onBrake);
    Up(onBrake);
    std::erase_if(log, [](const std::string& s) { return s.find("Drag") != std::string::npos; });
    EXPECT_EQ(log, (Log_{"gas.Enter", "gas.Down", "gas.Exit", "brake.Enter", "brake.Exit", "brake.Enter", "gas.Up", "brake.Exit"}));
}

TEST_F(EventTest, EachFingerIsItsOwnPointer) {
    Canvas* c = MakeCanvas();
    GameObject* gas = Box(c->transform(), "gas", Vec2(-150, 0), Vec2(200, 200));
    GameObject* brake = Box(c->transform(), "brake", Vec2(150, 0), Vec2(200, 200));
    Recorder* g = Record(gas);
    Recorder* b = Record(brake);
    Down(Vec2(195, 480), 0);
    Down(Vec2(345, 480), 3);
    Up(Vec2(345, 480), 3);
    EXPECT_EQ(log, (Log_{"gas.Enter", "gas.Down", "brake.Enter", "brake.Down", "brake.Up", "brake.Click", "brake.Exit"}));
    EXPECT_EQ(g->events.back().pointerId, 0);
    EXPECT_EQ(b->events.back().pointerId, 3);
    EXPECT_TRUE(EventSystem::Get().PointerData(0) != nullptr);
    EXPECT_TRUE(EventSystem::Get().IsPointerOverGameObject(0));
    EXPECT_EQ(EventSystem::Get().PointerData(3), nullptr);
    Up(Vec2(195, 480), 0);
    EXPECT_EQ(log.back(), "gas.Exit");
}

TEST_F(EventTest, HandlersThatChangeTheUiAreSafe) {
    Canvas* c = MakeCanvas();
    GameObject* panel = Box(c->transform(), "panel", Vec2(0), Vec2(300, 300));
    GameObject* go = Box(panel->transform(), "close", Vec2(0), Vec2(100, 100));
    auto* button = go->AddComponent<Button>();
    button->onClick.Subscribe([&] {
        panel->SetActive(false);
        Destroy(go);
    });
    Down(Vec2(270, 480));
    Up(Vec2(270, 480));
    Frames(2);
    EXPECT_FALSE(panel->activeSelf());
    Down(Vec2(270, 480));  // nothing left to hit
    Up(Vec2(270, 480));
}

// While input is blocked (a full-screen ad) the UI sees no finger; one that was down then, or went
// down then, is not a tap on the UI when it lifts after the block ends.
TEST_F(EventTest, AFingerDownWhileBlockedNeverTapsWhenItLiftsAfterTheBlock) {
    Canvas* c = MakeCanvas();
    GameObject* go = Box(c->transform(), "button", Vec2(0), Vec2(200, 200));
    auto* button = go->AddComponent<Button>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    const Vec2 in(270, 480);
    bool blocked = false;
    EventSystem::Get().blockInput = [&blocked] { return blocked; };

    Down(in);  // pressed before the block: let go without a click
    blocked = true;
    Frames(1);
    EXPECT_FALSE(button->IsPressed());
    blocked = false;
    Up(in);
    EXPECT_EQ(clicks, 0);

    blocked = true;  // pressed under the block, lifted after it
    Down(in);
    blocked = false;
    MoveTo(in + Vec2(5, 0));
    EXPECT_FALSE(button->IsPressed());
    Up(in);
    EXPECT_EQ(clicks, 0);

    Down(in);  // the next tap is a tap
    Up(in);
    EXPECT_EQ(clicks, 1);
    EventSystem::Get().blockInput = nullptr;
}

}  // namespace
}  // namespace pileup::uitest
