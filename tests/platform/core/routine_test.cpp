/*
 * Runs small coroutines on a host component and checks when each step happens. The coroutines
 * write to logs, counters or times that the tests own and pass by reference; the tests advance the
 * engine with Frames or RealSeconds and read them back. StartCoroutine runs the first step at
 * once, and later steps come from the frames. Stopping, deactivation, destruction, nesting and a
 * thrown exception are covered as ways a routine pauses or ends.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Routine.h"

namespace pileup {
namespace {

// Adds nothing to Component; the tests only need an owner for their routines.
class Host : public Component {};

class RoutineTest : public testing::EngineTest {
protected:
    Host* host = nullptr;
    void SetUp() override {
        // The base goes first, so that the host is created in the engine state it prepares.
        EngineTest::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
};

Routine Mark(std::vector<int>& log) {
    log.push_back(1);
    co_await NextFrame();
    log.push_back(2);
    co_await NextFrame();
    log.push_back(3);
}

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOnePerFrame) {
    std::vector<int> log;
    Frames(1);
    host->StartCoroutine(Mark(log));
    EXPECT_EQ(log, std::vector<int>{1});
    Frames(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    // One frame is enough for the last step. The other four show that a finished routine neither
    // runs again nor stays in the count.
    Frames(5);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Routines::Count(), 0);
}

Routine WaitGame(float s, double& doneAt) {
    co_await WaitForSeconds(s);
    // The end is noted in unscaled time although the wait is in game time, so both kinds of wait
    // can be compared on one clock.
    doneAt = Time::unscaledTimeAsDouble();
}
Routine WaitReal(float s, double& doneAt) {
    co_await WaitForSecondsRealtime(s);
    doneAt = Time::unscaledTimeAsDouble();
}

// Game-time waits stretch with the time scale and never end at 0; real-time waits do not care.
TEST_F(RoutineTest, GameAndRealWaitsUnderTimeScale) {
    struct Case {
        float scale;
        double gameDoneAfter;  // real seconds, <0: never
    };
    for (Case c : {Case{1.f, 1.0}, Case{0.5f, 2.0}, Case{0.f, -1.0}}) {
        // Called again for each case, on top of the call gtest makes, so that each time scale gets
        // a new host.
        SetUp();
        Time::SetTimeScale(c.scale);
        double game = -1, real = -1;
        double t0 = Time::unscaledTimeAsDouble();
        host->StartCoroutine(WaitGame(1.f, game));
        host->StartCoroutine(WaitReal(1.f, real));
        // Longer than the longest expected wait: at scale 0.5, one game second takes 2 real
        // seconds.
        RealSeconds(3.0);
        ASSERT_GE(real, 0) << "scale " << c.scale;
        // A wait can only end on a frame, so it may be late by up to one frame of 1/60 s.
        EXPECT_NEAR(real - t0, 1.0, 1.0 / 60 + 1e-6) << "scale " << c.scale;
        if (c.gameDoneAfter < 0) {
            EXPECT_LT(game, 0) << "a game-time wait ended at time scale 0";
        } else {
            ASSERT_GE(game, 0) << "scale " << c.scale;
            EXPECT_NEAR(game - t0, c.gameDoneAfter, 1.0 / 60 + 1e-6) << "scale " << c.scale;
        }
    }
}

TEST_F(RoutineTest, ZeroWaitEndsOnALaterFrame) {
    double done = -1;
    host->StartCoroutine(WaitReal(0.f, done));
    // Still unset: even a wait of zero suspends the routine and does not go on inside
    // StartCoroutine.
    EXPECT_LT(done, 0);
    Frames(1);
    EXPECT_GE(done, 0);
}

Routine Forever(int& ticks) {
    while (true) {
        // Counts before waiting, so the start itself gives 1 and each frame adds one more.
        ++ticks;
        co_await NextFrame();
    }
}

TEST_F(RoutineTest, StoppedByHandleByHostAndByDeactivationOrDestruction) {
    int a = 0, b = 0;
    auto ha = host->StartCoroutine(Forever(a));
    host->StartCoroutine(Forever(b));
    Frames(2);
    host->StopCoroutine(ha);
    EXPECT_FALSE(ha.IsRunning());
    Frames(2);
    // One step at the start and two frames make 3, where the stopped routine stays. The other one
    // runs two more frames and reaches 5.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);

    // Disabling the component does not stop its routines.
    host->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(b, 6);
    // Deactivating the object (here: its parent) does.
    auto* parent = GameObject::Create("parent");
    host->transform().SetParent(&parent->transform());
    parent->SetActive(false);
    Frames(2);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(Routines::CountOn(host), 0);

    // A routine cannot start on an inactive object.
    auto h = host->StartCoroutine(Forever(a));
    EXPECT_FALSE(static_cast<bool>(h));
    EXPECT_TRUE(Log::Contains("is inactive", LogLevel::Error));

    parent->SetActive(true);
    int c = 0;
    // The host component is still disabled from above, yet the routine starts: only the object has
    // to be active.
    host->StartCoroutine(Forever(c));
    Destroy(host->gameObject());
    Frames(3);
    EXPECT_EQ(c, 2);  // one more step in the frame before the deferred destruction, then none
    EXPECT_EQ(Routines::Count(), 0);
}

Routine Inner(std::vector<int>& log) {
    log.push_back(10);
    co_await WaitForSeconds(0.5f);
    log.push_back(11);
}
Routine Outer(std::vector<int>& log) {
    log.push_back(1);
    // The inner routine's first step runs at once, which puts 10 in the log before StartCoroutine
    // returns. The outer one goes on only when the inner has ended.
    co_await Inner(log);
    log.push_back(2);
    co_await WaitUntil([&] { return log.size() > 100; });
    log.push_back(3);
}

TEST_F(RoutineTest, NestedRoutinesAndPredicates) {
    std::vector<int> log;
    host->StartCoroutine(Outer(log));
    EXPECT_EQ(log, (std::vector<int>{1, 10}));
    RealSeconds(0.6);
    EXPECT_EQ(log, (std::vector<int>{1, 10, 11, 2}));
    // Grows the log from 4 to 101 entries, which makes the predicate (more than 100) true at the
    // next check.
    log.resize(101, 0);
    Frames(1);
    EXPECT_EQ(log.back(), 3);
}

Routine PhaseProbe(std::vector<std::string>& log) {
    co_await WaitForEndOfFrame();
    log.push_back("eof@" + std::to_string(Time::frameCount()));
    co_await WaitForFixedUpdate();
    log.push_back("fixed step " + std::to_string(Time::fixedStepCount()));
}

TEST_F(RoutineTest, EndOfFrameAndPhysicsStepWaits) {
    std::vector<std::string> log;
    Frames(1);
    int64_t frame = Time::frameCount();
    host->StartCoroutine(PhaseProbe(log));  // outside the frame: the next end of frame
    int64_t steps = Time::fixedStepCount();
    // Physics steps do not fall in every frame (about 50 a second against 60 frames), so the
    // second wait gets some room.
    Frames(3);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "eof@" + std::to_string(frame + 1));
    // The text "fixed step " is 11 characters long, so the rest is the step number.
    EXPECT_GT(std::stoll(log[1].substr(11)), steps);
}

// Predicates that hold shared state keep it alive for exactly as long as the routine needs it.
Routine HoldsState(std::weak_ptr<int>& seen, int& result) {
    auto sp = std::make_shared<int>(5);
    // A weak pointer does not keep the value alive, so the test can see when the routine lets go
    // of it.
    seen = sp;
    WaitUntil first([sp] { return *sp == 5; });  // named: see the note in Routine.h
    co_await first;
    // This predicate refers to the routine's own sp, which stays in place while the routine is
    // suspended.
    co_await WaitUntil([&sp] { return *sp == 5; });
    result = *sp;
}

TEST_F(RoutineTest, PredicateCapturesKeepTheirState) {
    std::weak_ptr<int> seen;
    int result = 0;
    host->StartCoroutine(HoldsState(seen, result));
    Frames(3);
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(seen.expired());  // released once the routine ended, not before
}

Routine Throws() {
    // Waits first, so the exception comes out during a frame and not inside StartCoroutine.
    co_await NextFrame();
    throw std::runtime_error("boom");
}

TEST_F(RoutineTest, AFailingRoutineIsLoggedAndEnds) {
    host->StartCoroutine(Throws());
    // The exception must not escape from here: it ends its own routine and leaves only an error
    // line in the log.
    Frames(2);
    EXPECT_TRUE(Log::Contains("boom", LogLevel::Error));
    EXPECT_EQ(Routines::Count(), 0);
}

}  // namespace
}  // namespace pileup
