#include "scenes/AutoPlayer.h"

#include <cmath>
#include <cstdio>

#include "flow/GameController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"

namespace pileup {

void AutoPlayer::Attach() {
    if (attached_) return;
    Engine::Get().AddSystem(this);
    attached_ = true;
}

void AutoPlayer::Detach() {
    if (!attached_) return;
    Engine::Get().RemoveSystem(this);
    attached_ = false;
}

void AutoPlayer::Touch(Vec2 pos) {
    if (!fingerDown_)
        Input::PointerDown(0, pos);
    else
        Input::PointerMove(0, pos);
    fingerDown_ = true;
    finger_ = pos;
}

void AutoPlayer::Release() {
    if (fingerDown_) Input::PointerUp(0, finger_);
    fingerDown_ = false;
}

void AutoPlayer::OnInput() {
    GameController* gc = FindObjectOfType<GameController>();
    if (!gc) {
        Release();
        return;
    }
    if (gc->InstanceId() != controllerId_) {
        controllerId_ = gc->InstanceId();
        lastFlow_ = -1;
        runCounted_ = false;
    }
    if (gc->flowIndex != lastFlow_) {
        lastFlow_ = gc->flowIndex;
        stateSince_ = Time::unscaledTimeAsDouble();
    }
    const Vec2 screen = Input::screenSize();
    const double inState = Time::unscaledTimeAsDouble() - stateSince_;
    switch (gc->flowIndex) {
        case 0:  // waiting car: put a finger down after a moment
            if (inState > 0.5) Touch(Vec2(screen.x * 0.5f, screen.y * 0.3f));
            break;
        case 1: {  // driving: hold and weave
            float sway = std::sin(static_cast<float>(Time::unscaledTimeAsDouble()) * 1.3f) * screen.x * 0.18f;
            Touch(Vec2(screen.x * 0.5f + sway, screen.y * 0.3f));
            break;
        }
        case 6:
        case 7:
            Release();
            if (!runCounted_) EndOfRun(*gc);
            break;
        default: Release(); break;
    }
}

void AutoPlayer::EndOfRun(GameController& gc) {
    runCounted_ = true;
    ++runs_;
    std::printf("run %d: %s\n", runs_, gc.flowIndex == 7 ? "lost (snowman)" : "finished");
    std::fflush(stdout);
}

}  // namespace pileup
