// The frame's phases and the systems' slots: one order, whatever order systems were added in.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"

namespace pileup {
namespace {

// Probes put into the engine append a phase and a name to this shared list on every hook call, and
// the first two tests group one frame's entries by phase and compare the names. The list is
// emptied just before the measured frame, so earlier calls don't count. The last test leaves the
// list alone and compares frame counts instead, one set taken by a system at frame start and one
// by a component in its update.
std::vector<std::pair<std::string, std::string>> gCalls;  // phase, system

class Probe final : public EngineSystem {
public:
    Probe(SystemSlot slot, std::string name) : EngineSystem(slot), name_(std::move(name)) {}
    void OnFrameStart() override { Log("start"); }
    void OnFixedStep(float) override { Log("fixed"); }
    void OnInput() override { Log("input"); }
    void OnLateFrame() override { Log("late"); }
    void OnRender() override { Log("render"); }
    void OnFrameEnd() override { Log("end"); }

private:
    void Log(const char* phase) { gCalls.emplace_back(phase, name_); }
    std::string name_;
};

class FrameOrderTest : public testing::EngineTest {
protected:
    void TearDown() override {
        // The engine was handed raw pointers to objects that probes owns, so they are taken out
        // before the fixture frees them.
        for (auto& p : probes) Engine::Get().RemoveSystem(p.get());
        EngineTest::TearDown();
    }
    Probe* Add(SystemSlot slot, const std::string& name) {
        probes.push_back(std::make_unique<Probe>(slot, name));
        Engine::Get().AddSystem(probes.back().get());
        return probes.back().get();
    }
    // Runs one frame with one fixed step and answers, per phase, the systems in the order they ran.
    static std::map<std::string, std::vector<std::string>> OneFrame() {
        Frames(1);  // the first frame is shorter than a fixed step
        // Drops what the short frame logged; otherwise names would show up twice in the phases
        // that ran in both frames.
        gCalls.clear();
        Frames(1);
        // The map sorts phases by name, so only the order of systems within a phase survives, not
        // the order between phases.
        std::map<std::string, std::vector<std::string>> byPhase;
        for (auto& [phase, name] : gCalls) byPhase[phase].push_back(name);
        return byPhase;
    }
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(FrameOrderTest, EveryPhaseRunsItsSystemsInSlotOrderWhateverTheOrderTheyWereAdded) {
    const std::vector<std::pair<SystemSlot, std::string>> slots = {
        {SystemSlot::First, "first"},          {SystemSlot::AutoPlay, "autoplay"},  {SystemSlot::Physics, "physics"},
        {SystemSlot::InputActions, "actions"}, {SystemSlot::UIEvents, "ui events"}, {SystemSlot::Ads, "ads"},
        {SystemSlot::Tweens, "tweens"},        {SystemSlot::Scene, "scene"},        {SystemSlot::UIDraw, "ui draw"},
        {SystemSlot::Services, "services"},    {SystemSlot::Last, "last"}};
    std::vector<std::string> expected;
    for (auto& s : slots) expected.push_back(s.second);

    const std::vector<int> orders[] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {5, 3, 9, 0, 4, 10, 1, 7, 2, 8, 6}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        for (auto& p : probes) Engine::Get().RemoveSystem(p.get());
        probes.clear();
        for (int i : order) Add(slots[static_cast<size_t>(i)].first, slots[static_cast<size_t>(i)].second);
        auto byPhase = OneFrame();
        // A phase that never ran has no entry and the loop below would pass over it, so the count
        // of six is checked first.
        ASSERT_EQ(byPhase.size(), 6u);
        for (auto& [phase, names] : byPhase) EXPECT_EQ(names, expected) << phase;
    }
}

TEST_F(FrameOrderTest, SystemsOfOneSlotKeepTheOrderTheyWereAddedAndAddingTwiceChangesNothing) {
    Probe* b = Add(SystemSlot::Last, "b");
    Add(SystemSlot::First, "a");
    Add(SystemSlot::Last, "c");
    // The second add must neither duplicate b nor move it behind c: the result stays a, b, c.
    Engine::Get().AddSystem(b);
    auto byPhase = OneFrame();
    EXPECT_EQ(byPhase["input"], (std::vector<std::string>{"a", "b", "c"}));
    Engine::Get().RemoveSystem(b);
    byPhase = OneFrame();
    EXPECT_EQ(byPhase["end"], (std::vector<std::string>{"a", "c"}));
}

// What the headless player relies on: input fed at frame start is this frame's input, and the
// clock has not moved on yet.
class FingerAtFrameStart final : public EngineSystem {
public:
    FingerAtFrameStart() : EngineSystem(SystemSlot::AutoPlay) {}
    void OnFrameStart() override {
        framesSeen.push_back(Time::frameCount());
        // The size is read after the push, so 2 means the second frame this system sees.
        if (framesSeen.size() == 2) Input::PointerDown(0, Vec2(10.f, 10.f));
    }
    std::vector<int64_t> framesSeen;
};

class PressWatcher : public Component {
public:
    void Update() override {
        if (Input::GetMouseButtonDown(0)) pressedOnFrame = Time::frameCount();
    }
    // Stays -1 if no press is ever seen, which no expected frame count can match.
    int64_t pressedOnFrame = -1;
};

TEST_F(FrameOrderTest, InputFedAtFrameStartIsThatFramesInputAndTheClockMovesAfterIt) {
    FingerAtFrameStart feeder;
    Engine::Get().AddSystem(&feeder);
    auto* watcher = GameObject::Create("watcher")->AddComponent<PressWatcher>();
    const int64_t before = Time::frameCount();
    Frames(3);
    // The feeder lives on the stack, so it is removed before the ASSERT below, which could leave
    // the test early.
    Engine::Get().RemoveSystem(&feeder);
    ASSERT_EQ(feeder.framesSeen.size(), 3u);
    EXPECT_EQ(feeder.framesSeen[0], before);
    EXPECT_EQ(feeder.framesSeen[1], before + 1) << "frame start comes before the frame's clock step";
    // With before = 5, the second frame's start sees 6, the clock steps to 7, and the update in
    // that same frame records 7.
    EXPECT_EQ(watcher->pressedOnFrame, before + 2) << "the finger put down at the second frame's start";
}

}  // namespace
}  // namespace pileup
