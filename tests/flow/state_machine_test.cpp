/*
 * Checks how the game moves between its flow states, how slow motion starts and ends, and how two
 * of the ending states move on. Each fixture adds a new component to a fresh object, and the tests
 * then step it with Frames for game frames or RealSeconds for real time. The flow tests either
 * switch states directly or set flowIndex and call StateFlow, then compare the index, the current
 * state pointer and the state's name, which must agree. The slow motion tests read the global time
 * scale and fixed step, which the handler changes and later restores.
 */
#include <string>
#include <vector>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "flow/RunStates.h"
#include "flow/SlowMotionHandler.h"
#include "platform/core/Input.h"
#include "ui/MainCanvasController.h"

namespace pileup {
namespace {

// One list for all probes, so the order of exits and enters across different states can be
// compared as a whole.
std::vector<std::string> gLog;

class Probe : public GameBaseState {
public:
    Probe(GameController* c, std::string n) : GameBaseState(c, std::move(n)) {}
    void EnterState() override {
        gLog.push_back("enter " + name);
        // Runs after the entry is logged, so a switch made inside the hook logs its own lines
        // after this one.
        if (onEnter) onEnter();
    }
    void ExitState() override { gLog.push_back("exit " + name); }
    void UpdateState() override { gLog.push_back("update " + name); }
    std::function<void()> onEnter;
};

class StateMachineTest : public testing::EngineTest {
protected:
    GameController* gc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        gLog.clear();
        // No frame has run when SetUp returns, which lets a test look at the controller before it
        // enters a state.
        gc = GameObject::Create("gc")->AddComponent<GameController>();
    }
};

TEST_F(StateMachineTest, BuildsEightStatesAndEntersStartOnceOnFirstFrame) {
    const char* names[] = {"Start State",   "Car State",           "First Crash State", "Explode State",
                           "Cooling State", "Earn Feedback State", "Finish State",      "Lose State"};
    GameBaseState* states[] = {gc->startState.get(),   gc->carState.get(),     gc->firstCrashState.get(),
                               gc->explodeState.get(), gc->coolingState.get(), gc->earnFeedbackState.get(),
                               gc->finishState.get(),  gc->loseState.get()};
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(states[i], nullptr);
        EXPECT_EQ(states[i]->name, names[i]);
    }
    // The state objects exist as soon as the component is added, but none is entered before the
    // first frame.
    EXPECT_EQ(gc->currentState, nullptr);
    Frames(3);
    EXPECT_EQ(gc->currentState, gc->startState.get());
    EXPECT_EQ(gc->stateDebugger, "Start State");
    EXPECT_EQ(gc->flowIndex, run_state::kStart);
}

TEST_F(StateMachineTest, SwitchingSemantics) {
    Probe a(gc, "A"), b(gc, "B");
    gc->SwitchState(&a);
    gc->SwitchState(&a);  // already current: neither exit nor enter
    EXPECT_EQ(gLog, (std::vector<std::string>{"enter A"}));

    // An enter step that advances again leaves the last state's name.
    a.onEnter = [&] { gc->SwitchState(&b); };
    gLog.clear();
    // Leaves A without entering another state; otherwise the next switch to A would be ignored as
    // already current and the hook would not run.
    gc->SwitchNullState();
    gc->SwitchState(&a);
    // The switch to B happens inside the switch to A, so the outer call finishes last and must not
    // write A's name over B's.
    EXPECT_EQ(gc->stateDebugger, "B");
    EXPECT_EQ(gc->currentState, &b);
    EXPECT_EQ(gLog, (std::vector<std::string>{"exit A", "enter A", "exit A", "enter B"}));
}

TEST_F(StateMachineTest, LoseFromAnyStateThenPastTheEnd) {
    Frames(1);
    gc->flowIndex = run_state::kCar;
    gc->StateFlow();
    EXPECT_EQ(gc->currentState, gc->carState.get());
    gc->LoseState();
    EXPECT_EQ(gc->flowIndex, run_state::kLose);
    EXPECT_EQ(gc->currentState, gc->loseState.get());
    EXPECT_EQ(gc->stateDebugger, "Lose State");
    gc->NextState();  // past the end: no state
    EXPECT_EQ(gc->currentState, nullptr);
    EXPECT_EQ(gc->stateDebugger, "");
    Frames(2);  // the update does nothing
    EXPECT_EQ(gc->currentState, nullptr);
}

TEST_F(StateMachineTest, StartStateWaitsForTheTouchAndClosesTheStartPanels) {
    int closes = 0;
    // The counter is declared before the subscription, so it is destroyed after the callback that
    // writes to it.
    Subscription s(MainCanvasController::OnStartUIClose, [&] { ++closes; });
    CarActions::isTouchingScreen = true;  // a finger is already down when the run begins
    Frames(1);
    EXPECT_EQ(gc->flowIndex, run_state::kCar);  // moved on at the start state's first update
    EXPECT_EQ(gc->stateDebugger, "Car State");
    EXPECT_EQ(closes, 1);
}

class SlowMoTest : public testing::EngineTest {
protected:
    SlowMotionHandler* h = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        h = GameObject::Create("slowmo")->AddComponent<SlowMotionHandler>();
        Frames(1);
    }
};

TEST_F(SlowMoTest, ScaleAndFixedStepForTheRealTimeSpan) {
    struct Case {
        float factor, seconds, fixedStep;
    };
    // The fixed step shrinks with the time scale from its normal 0.02: 0.02 * 0.1 = 0.002 and 0.02
    // * 0.5 = 0.01.
    for (Case c : {Case{0.1f, 3.f, 0.002f}, Case{0.5f, 3.f, 0.01f}}) {
        h->SlowMo(c.factor, c.seconds);
        EXPECT_FLOAT_EQ(Time::timeScale(), c.factor);
        EXPECT_NEAR(Time::fixedDeltaTime(), c.fixedStep, 1e-7f);
        // Brackets the restore in real time: still slow at 2.95 s, back to normal at 3.05 s.
        // Counted in scaled time, 3 s at a factor of 0.1 would take 30 real seconds.
        RealSeconds(c.seconds - 0.05);
        EXPECT_FLOAT_EQ(Time::timeScale(), c.factor);
        RealSeconds(0.1);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
        EXPECT_NEAR(Time::fixedDeltaTime(), 0.02f, 1e-7f);
    }
    h->SlowMo();  // defaults: half speed for 3 s
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
}

TEST_F(SlowMoTest, ANewRequestReplacesTheOldOne) {
    h->SlowMo(0.5f, 8.f);
    RealSeconds(2.0);
    h->SlowMo(1.f, 1.f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    EXPECT_NEAR(Time::fixedDeltaTime(), 0.02f, 1e-7f);
    // Something else slows time after the restore: the first request's restore never runs.
    RealSeconds(1.5);
    Time::SetTimeScale(0.25f);
    // By now 2 + 1.5 + 6 = 9.5 real seconds have passed since the first request, beyond its 8 s. A
    // restore left pending would have set the scale back to 1.
    RealSeconds(6.0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.25f);
}

TEST_F(SlowMoTest, ZeroWaitRestoresOnALaterFrameAndKeysRequest) {
    h->SlowMo(0.3f, 0.f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    Frames(1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    // S and D in the same frame: D wins.
    Input::SetKey(Key::S, true);
    Input::SetKey(Key::D, true);
    Frames(1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
}

}  // namespace
}  // namespace pileup

namespace pileup {
namespace {

class EndingStatesTest : public testing::EngineTest {
protected:
    GameController* gc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        gc = GameObject::Create("gc")->AddComponent<GameController>();
        Frames(1);
    }
    // Jumps straight to a state without passing through the ones before it.
    void Enter(int flow) {
        gc->flowIndex = flow;
        gc->StateFlow();
    }
};

// With no crashed civilian the cooling state lasts exactly its game-time limit.
TEST_F(EndingStatesTest, CoolingEndsAtItsGameTimeLimit) {
    for (float scale : {1.f, 0.5f}) {
        // Gives each scale a fresh controller, since the previous pass has already left the
        // cooling state.
        SetUp();
        Time::SetTimeScale(scale);
        gc->coolingStateNeeds.maxCoolingTime = 3.f;
        Enter(run_state::kCooling);
        double t0 = Time::timeAsDouble();
        while (gc->flowIndex == run_state::kCooling && Time::timeAsDouble() - t0 < 10.0) Frames(1);
        // A later state is accepted too, because earn feedback can pass on to the finish state at
        // once, as the next test shows.
        EXPECT_GE(gc->flowIndex, run_state::kEarnFeedback) << scale;
        // The state can only end on a frame, so the measured time may run over by up to one frame
        // of 1/60 s.
        EXPECT_NEAR(Time::timeAsDouble() - t0, 3.0, 1.0 / 60 + 1e-4) << scale;  // game seconds
        EXPECT_GE(gc->coolingState->coolingTimer, 3.f);
    }
}

// Without a camera or a money counter in the scene, the sweep moves on rather than hang, and the
// label channel is raised once.
TEST_F(EndingStatesTest, EarnFeedbackWithoutCameraOrCounterStillEnds) {
    int labels = 0;
    Subscription s(EarnFeedbackState::OnShowEarnedMoneyLabel, [&] { ++labels; });
    // No frame runs after this call, so raising the label and moving on to the finish state both
    // happen during entry.
    Enter(run_state::kEarnFeedback);
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(gc->flowIndex, run_state::kFinish);
    EXPECT_EQ(gc->stateDebugger, "Finish State");
}

}  // namespace
}  // namespace pileup
