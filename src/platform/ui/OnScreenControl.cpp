/*
 * Forwards a control's value to InputSystem under its path and remembers the last value sent.
 */
#include "platform/ui/OnScreenControl.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/ui/InputAction.h"

namespace pileup {

void OnScreenControl::SendValueToControl(Vec2 value) {
    const std::string& path = controlPath();
    if (path.empty()) {
        if (!warned_) Log::Error("OnScreenControl '" + gameObject()->name + "': no control path set");
        warned_ = true;
        return;
    }
    lastSent_ = value;
    InputSystem::Get().SetControlValue(path, value);
}

void OnScreenControl::OnDisable() {
    // Without this, a stick disabled mid-tilt would leave its actions in progress at the old
    // value.
    if (lastSent_ != Vec2(0.f) && !controlPath().empty()) SendValueToControl(Vec2(0.f));
}

}  // namespace pileup
