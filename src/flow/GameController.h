/*
 * Holds the run's state objects together with the settings they read, so a state reaches both
 * through its controller pointer. flowIndex is the position in the run, and StateFlow brings
 * currentState into line with it.
 */
#pragma once
#include <memory>
#include <string>

#include "flow/GameBaseState.h"
#include "flow/StateNeeds.h"
#include "platform/core/Component.h"

namespace pileup {

class StartState;
class CarState;
class FirstCrashState;
class ExplodeState;
class CoolingState;
class EarnFeedbackState;
class FinishState;
class LoseState;

// Owns the run's eight states and walks them by flow index.
class GameController : public Component {
public:
    // Defined in the .cpp, where the state classes are complete, because unique_ptr needs that to
    // delete them.
    GameController();
    ~GameController() override;

    std::unique_ptr<StartState> startState;
    std::unique_ptr<CarState> carState;
    std::unique_ptr<FirstCrashState> firstCrashState;
    std::unique_ptr<ExplodeState> explodeState;
    std::unique_ptr<CoolingState> coolingState;
    std::unique_ptr<EarnFeedbackState> earnFeedbackState;
    std::unique_ptr<FinishState> finishState;
    // Qualified because the LoseState method below hides the class name here.
    std::unique_ptr<::pileup::LoseState> loseState;

    std::string stateDebugger;
    // Borrowed from one of the pointers above; null until Start.
    GameBaseState* currentState = nullptr;
    int flowIndex = 0;

    StartStateNeeds startStateNeeds;
    CarStateNeeds carStateNeeds;
    FirstCrashStateNeeds firstCrashStateNeeds;
    ExplodeStateNeeds explodeStateNeeds;
    CoolingStateNeeds coolingStateNeeds;
    EarnFeebackStateNeeds earnFeebackStateNeeds;

    void SwitchState(GameBaseState* state);
    void SwitchNullState();
    void StateFlow();
    void NextState();
    void LoseState();

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace pileup
