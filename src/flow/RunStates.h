/*
 * Declares the states GameController builds once and keeps for its lifetime. They share the enter,
 * update and exit interface, and keep their progress in fields while settings stay in the
 * controller's needs structs. FinishState and LoseState end the flow: they open a panel and do
 * nothing on update.
 */
#pragma once
// The eight states of a run, in flow order.
#include "flow/GameBaseState.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/StaticReset.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup {

class Transform;

class StartState : public GameBaseState {
public:
    explicit StartState(GameController* c) : GameBaseState(c, "Start State") {}
    void EnterState() override;
    void ExitState() override;
    void UpdateState() override;
};

class CarState : public GameBaseState {
public:
    explicit CarState(GameController* c) : GameBaseState(c, "Car State") {}
    void EnterState() override;
    void ExitState() override;
    void UpdateState() override;
};

// UpdateState stays empty because a delayed callback set up on entry ends this state.
class FirstCrashState : public GameBaseState {
public:
    explicit FirstCrashState(GameController* c) : GameBaseState(c, "First Crash State") {}
    void EnterState() override;
    void ExitState() override;
    void UpdateState() override;
};

// Ends by the button or by a timeout, whichever comes first.
class ExplodeState : public GameBaseState {
public:
    explicit ExplodeState(GameController* c) : GameBaseState(c, "Explode State") {}
    void EnterState() override;
    void ExitState() override;
    void UpdateState() override;
    // Public because the delayed callback calls it through the controller.
    void ExplodeAfterTimeout();
};

class CoolingState : public GameBaseState {
public:
    explicit CoolingState(GameController* c) : GameBaseState(c, "Cooling State") {}
    void EnterState() override;
    void ExitState() override;
    void UpdateState() override;
    void FocusDamagedCar();

    // Summed from Time::deltaTime while the state is current, and compared with maxCoolingTime.
    float coolingTimer = 0.f;
    float focusTimer = 0.f;
    // The wreck last chosen for the camera. Null means none yet, which selects the longer first
    // wait.
    Transform* carToFocus = nullptr;
    // True while a camera move runs, so a new focus cannot interrupt it.
    bool isCameraTween = false;
};

class EarnFeedbackState : public GameBaseState {
public:
    explicit EarnFeedbackState(GameController* c) : GameBaseState(c, "Earn Feedback State") {}
    void EnterState() override;
    void ExitState() override;
    void UpdateState() override;

    // The money labels' channel, declared beside its listeners in the UI.
    static inline Event<>& OnShowEarnedMoneyLabel = EarnedMoneyLabelController::OnShowEarnedMoneyLabel;
    // Chosen on entry by x position, and kept as a field because the later camera move reads
    // lastCar from a callback.
    Transform* firstCar = nullptr;
    Transform* lastCar = nullptr;
};

class FinishState : public GameBaseState {
public:
    explicit FinishState(GameController* c) : GameBaseState(c, "Finish State") {}
    void EnterState() override;
    void ExitState() override {}
    void UpdateState() override {}
};

class LoseState : public GameBaseState {
public:
    explicit LoseState(GameController* c) : GameBaseState(c, "Lose State") {}
    void EnterState() override;
    void ExitState() override {}
    void UpdateState() override {}
};

}  // namespace pileup
