#pragma once
// Input actions: a named value (a 2D vector) fed by bindings to controls, with started,
// performed and canceled callbacks. Bindings are control paths:
//
//   "<Keyboard>/w", "<Keyboard>/upArrow", "<Keyboard>/space", ...  keys (buttons)
//   "<Pointer>/press", "<Touchscreen>/primaryTouch/press",
//   "<Mouse>/leftButton", "<Touchscreen>/press"                     a finger is down (button)
//   "<Pointer>/position", "<Touchscreen>/primaryTouch/position",
//   "<Mouse>/position"                                              the first finger's screen
//                                                                    position (Input's pixels)
//   any other "<Device>/control" path, e.g. "<Gamepad>/leftStick"   a virtual control, fed by an
//                                                                    OnScreenControl or by code
//   AddCompositeBinding2D(up, down, left, right)                    four buttons as a 2D vector
//                                                                    (diagonals normalised)
//
// Paths are matched without regard to case. The action's value is that of its most actuated
// binding. Bindings are polled in the input phase of each frame (before Update); a virtual
// control updates the actions bound to it at once, inside SendValueToControl.
//
// Callbacks by type:
//   Value        started + performed when the value leaves zero; performed on each change;
//                canceled when it returns to zero.
//   Button       (press point 0.5) started + performed on press, canceled on release. With
//                InputInteraction::Release: started on press, performed on release.
//   PassThrough  performed on every change, zero included.
// A press and release within one frame (a quick tap) still gives the whole sequence. Disabling
// an action in progress cancels it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/core/Input.h"
#include "platform/core/MathTypes.h"

namespace pileup {

enum class InputActionType { Value, Button, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };
enum class InputInteraction { Default, Release };

class InputAction {
public:
    struct CallbackContext {
        InputAction* action = nullptr;
        InputActionPhase phase = InputActionPhase::Waiting;
        double time = 0.0;             // unscaled seconds
        std::string_view controlPath;  // the binding that drove it ("" for a composite)

        bool started() const { return phase == InputActionPhase::Started; }
        bool performed() const { return phase == InputActionPhase::Performed; }
        bool canceled() const { return phase == InputActionPhase::Canceled; }
        template <class T>
        T ReadValue() const {
            return action->ReadValue<T>();
        }
    };

    explicit InputAction(std::string name = "", InputActionType type = InputActionType::Value,
                         InputInteraction interaction = InputInteraction::Default);
    ~InputAction();
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const std::string& name() const { return name_; }
    InputActionType type() const { return type_; }
    InputInteraction interaction() const { return interaction_; }

    // False (and an error in the log) for a path that names no control.
    bool AddBinding(std::string_view path);
    bool AddCompositeBinding2D(std::string_view up, std::string_view down, std::string_view left, std::string_view right);
    void ClearBindings();
    size_t bindingCount() const { return bindings_.size(); }

    void Enable();
    void Disable();
    bool enabled() const { return phase_ != InputActionPhase::Disabled; }
    InputActionPhase phase() const { return phase_; }
    bool inProgress() const { return phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed; }

    // The current value; zero while disabled. float reads x, bool "x >= 0.5".
    template <class T>
    T ReadValue() const;
    bool IsPressed() const;
    bool WasPerformedThisFrame() const;

    Event<CallbackContext&> started;
    Event<CallbackContext&> performed;
    Event<CallbackContext&> canceled;

    // Engine use: polls the bindings (the input phase, and virtual-control changes).
    void Update();
    bool BindsVirtual(std::string_view lowerPath) const;

    struct Binding;

private:
    void Fire(Event<CallbackContext&>& ev, InputActionPhase phase);

    std::string name_;
    InputActionType type_;
    InputInteraction interaction_;
    InputActionPhase phase_ = InputActionPhase::Disabled;
    Vec2 value_{0.f};
    std::string activePath_;
    int64_t performedFrame_ = -1;
    std::vector<std::unique_ptr<Binding>> bindings_;
};

template <>
Vec2 InputAction::ReadValue<Vec2>() const;
template <>
float InputAction::ReadValue<float>() const;
template <>
bool InputAction::ReadValue<bool>() const;

// Polls the enabled actions and holds the virtual controls' values.
class InputSystem : public EngineSystem {
public:
    static InputSystem& Get();

    // Sets a virtual control (e.g. "<Gamepad>/leftStick") and updates the actions bound to it.
    void SetControlValue(std::string_view path, Vec2 value);
    Vec2 ControlValue(std::string_view path) const;

    void OnInput() override;
    // Zeroes every virtual control (tests, scene resets). Actions stay as they are.
    void Reset();
    void OnReset() override { Reset(); }

    // Pointer state as the press/position controls see it this frame.
    struct PointerSnapshot {
        bool held = false;
        bool tapped = false;  // a finger went down and up within the frame
        Vec2 position{0.f};
    };
    const PointerSnapshot& pointer() const { return pointer_; }

    // InputAction use.
    void Register(InputAction* a);
    void Unregister(InputAction* a);

    InputSystem();
    ~InputSystem() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    PointerSnapshot pointer_;
};

}  // namespace pileup
