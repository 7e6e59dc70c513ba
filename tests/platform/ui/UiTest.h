/*
 * Gives UI tests a fixture that drives pointer input through real engine frames and records what
 * the handlers receive. A test builds canvases and boxes, attaches recorders, then moves fingers;
 * each finger helper changes the input state and runs a frame, so the resulting events are in the
 * log when it returns. All recorders made by one fixture share that log, which gives the order of
 * events across objects, while each keeps its own event data. The input and event systems are
 * singletons, so they are reset both before and after a test.
 */
#pragma once
// A fresh engine with the UI's input systems attached, a 540x960 screen and helpers to build
// canvases, boxes and fingers.
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/ui/UI.h"

namespace pileup::uitest {

// Logs every pointer event it gets as "<object>.<Event>".
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler {
public:
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void OnPointerDown(PointerEventData& e) override { Add("Down", e); }
    void OnPointerUp(PointerEventData& e) override { Add("Up", e); }
    void OnPointerClick(PointerEventData& e) override { Add("Click", e); }
    void OnBeginDrag(PointerEventData& e) override { Add("BeginDrag", e); }
    void OnDrag(PointerEventData& e) override { Add("Drag", e); }
    void OnEndDrag(PointerEventData& e) override { Add("EndDrag", e); }
    void OnPointerEnter(PointerEventData& e) override { Add("Enter", e); }
    void OnPointerExit(PointerEventData& e) override { Add("Exit", e); }

    std::vector<PointerEventData> events;

private:
    // Stores a copy of the event data, so a test can still check an earlier delta or position
    // after the finger has moved on.
    void Add(const char* what, PointerEventData& e) {
        log_->push_back(gameObject()->name + "." + what);
        events.push_back(e);
    }
    // Not owned; must outlive the recorder.
    std::vector<std::string>* log_;
};

class UiTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::SetScreenSize(Vec2(540.f, 960.f));
        EventSystem::Get().Reset();
        InputSystem::Get().Reset();
        SetWorldToScreen(nullptr);
        Engine::Get().AddSystem(&InputSystem::Get());
        Engine::Get().AddSystem(&EventSystem::Get());
    }
    void TearDown() override {
        Engine::Get().RemoveSystem(&EventSystem::Get());
        Engine::Get().RemoveSystem(&InputSystem::Get());
        EventSystem::Get().Reset();
        InputSystem::Get().Reset();
        SetWorldToScreen(nullptr);
        EngineTest::TearDown();
        // Screen size is static state that a test may change, as the pressed button draw test does
        // with 270x480, so it is put back here.
        Input::SetScreenSize(Vec2(540.f, 960.f));
    }

    static Canvas* MakeCanvas(const std::string& name = "Canvas", int order = 0) {
        GameObject* go = CreateUIObject(name);
        Canvas* c = go->AddComponent<Canvas>();
        c->sortingOrder = order;
        return c;
    }
    // A box of `size` canvas units whose centre is `pos` units from the parent's centre.
    static GameObject* Box(Transform& parent, const std::string& name, Vec2 pos, Vec2 size) {
        // Units are not pixels: at 540x960 a canvas unit is half a pixel and y points up, so a
        // 200-unit box at (-150, 0) is centred on screen point (195, 480) and spans x 145 to 245.
        GameObject* go = CreateUIObject(name, &parent);
        auto* rt = go->GetComponent<RectTransform>();
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        // The image is what raycasts hit; with it disabled, presses pass through the box.
        go->AddComponent<UIImage>();
        return go;
    }
    Recorder* Record(GameObject* go) { return go->AddComponent<Recorder>(&log); }

    // Finger actions, each followed by one frame.
    static void Down(Vec2 p, int id = 0) {
        // Different ids are separate fingers, each with its own press, drag and hover state.
        Input::PointerDown(id, p);
        Frames(1);
    }
    static void MoveTo(Vec2 p, int id = 0) {
        Input::PointerMove(id, p);
        Frames(1);
    }
    static void Up(Vec2 p, int id = 0) {
        Input::PointerUp(id, p);
        Frames(1);
    }

    std::vector<std::string> log;
};

}  // namespace pileup::uitest
