#pragma once
#include <string>

namespace pileup {

class GameController;

// One state of the run; a plain object owned by the controller.
class GameBaseState {
public:
    GameBaseState(GameController* controller, std::string stateName) : name(std::move(stateName)), stateManager(controller) {}
    virtual ~GameBaseState() = default;
    virtual void EnterState() = 0;
    virtual void ExitState() = 0;
    virtual void UpdateState() = 0;

    std::string name;

protected:
    GameController* stateManager;
};

}  // namespace pileup
