#pragma once
// Base of on-screen controls (a stick, a button drawn on the screen): feeds a 2D value into the
// virtual control named by its control path, which input actions bind to (see InputAction.h).
#include <string>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class OnScreenControl : public Component {
public:
    // The path is what controlPathInternal answers; a subclass may keep it in its own field.
    const std::string& controlPath() const { return controlPathInternal(); }
    void SetControlPath(std::string path) { SetControlPathInternal(std::move(path)); }

    // Feeds the value; the actions bound to the path update (and call back) inside the call.
    void SendValueToControl(Vec2 value);
    void SentDefaultValueToControl() { SendValueToControl(Vec2(0.f)); }

    // Letting go of the control: a disabled control reads zero.
    void OnDisable() override;

protected:
    virtual const std::string& controlPathInternal() const { return controlPath_; }
    virtual void SetControlPathInternal(std::string path) { controlPath_ = std::move(path); }

private:
    std::string controlPath_;
    Vec2 lastSent_{0.f};
    bool warned_ = false;
};

}  // namespace pileup
