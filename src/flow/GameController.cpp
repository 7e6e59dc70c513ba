/*
 * Builds the run's states once, then moves between them by turning flowIndex into a state.
 * NextState and LoseState change the index and call StateFlow, which goes through SwitchState, so
 * the old state's ExitState runs before the new one's EnterState. Update polls the current state,
 * which may itself ask for the next step.
 */
#include "flow/GameController.h"

#include "flow/RunStateIndex.h"
#include "flow/RunStates.h"
#include "platform/core/Application.h"
#include "platform/core/Input.h"

namespace pileup {

GameController::GameController() = default;
GameController::~GameController() = default;

void GameController::Awake() {
    startState = std::make_unique<StartState>(this);
    carState = std::make_unique<CarState>(this);
    firstCrashState = std::make_unique<FirstCrashState>(this);
    explodeState = std::make_unique<ExplodeState>(this);
    coolingState = std::make_unique<CoolingState>(this);
    earnFeedbackState = std::make_unique<EarnFeedbackState>(this);
    finishState = std::make_unique<FinishState>(this);
    loseState = std::make_unique<::pileup::LoseState>(this);
}

void GameController::Start() { StateFlow(); }

void GameController::Update() {
    if (Input::GetKeyDown(Key::P)) DebugBreak();
    if (currentState) currentState->UpdateState();
}

void GameController::SwitchState(GameBaseState* state) {
    if (state == currentState) return;
    if (currentState) currentState->ExitState();
    // Set before EnterState because an enter step may call NextState at once; the nested switch
    // must then find this state as the one to exit.
    currentState = state;
    state->EnterState();
    // An enter step that advanced the run leaves the later state's name.
    stateDebugger = currentState ? currentState->name : std::string();
}

void GameController::SwitchNullState() {
    if (currentState) currentState->ExitState();
    stateDebugger.clear();
    currentState = nullptr;
}

void GameController::StateFlow() {
    GameBaseState* states[run_state::kCount] = {startState.get(),   carState.get(),     firstCrashState.get(),
                                                explodeState.get(), coolingState.get(), earnFeedbackState.get(),
                                                finishState.get(),  loseState.get()};
    if (flowIndex >= 0 && flowIndex < run_state::kCount && states[flowIndex])
        SwitchState(states[flowIndex]);
    else
        SwitchNullState();
}

void GameController::NextState() {
    // There is no stop at the finish: from kFinish the next index is kLose, and past kLose
    // StateFlow falls back to no state.
    ++flowIndex;
    StateFlow();
}

void GameController::LoseState() {
    flowIndex = run_state::kLose;
    StateFlow();
}

}  // namespace pileup
