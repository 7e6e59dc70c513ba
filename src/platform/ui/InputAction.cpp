/*
 * Turns device state and virtual control values into action callbacks. OnInput condenses the
 * touches into one pointer snapshot and then updates the registered actions; SetControlValue is
 * the second way in and updates just the actions bound to the changed control. Update reads the
 * bindings, takes the strongest value and steps the phase, raising events through Fire. Callbacks
 * may enable, disable or destroy actions, so both entry points walk a copy of the list and recheck
 * membership before each call.
 */
#include "platform/ui/InputAction.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Expects a lowercase name. Letters and digits are offsets from Key::A and Key::Alpha0, so those
// enumerators must stay consecutive: "c" gives Key::A + 2, and both "7" and "digit7" give
// Key::Alpha0 + 7.
bool ParseKeyName(const std::string& n, Key& out) {
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') {
        out = static_cast<Key>(static_cast<int>(Key::A) + (n[0] - 'a'));
        return true;
    }
    std::string d = n.rfind("digit", 0) == 0 ? n.substr(5) : n;
    if (d.size() == 1 && d[0] >= '0' && d[0] <= '9') {
        out = static_cast<Key>(static_cast<int>(Key::Alpha0) + (d[0] - '0'));
        return true;
    }
    static const std::unordered_map<std::string, Key> named = {
        {"space", Key::Space},
        {"escape", Key::Escape},
        {"enter", Key::Return},
        {"return", Key::Return},
        {"backspace", Key::Backspace},
        {"tab", Key::Tab},
        {"leftshift", Key::LeftShift},
        {"rightshift", Key::RightShift},
        {"leftctrl", Key::LeftControl},
        {"leftcontrol", Key::LeftControl},
        {"uparrow", Key::UpArrow},
        {"downarrow", Key::DownArrow},
        {"leftarrow", Key::LeftArrow},
        {"rightarrow", Key::RightArrow},
        {"f1", Key::F1},
        {"f2", Key::F2},
        {"f3", Key::F3},
        {"f4", Key::F4},
    };
    auto it = named.find(n);
    if (it == named.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

// One parsed control. kind decides which fields count: key for Key, lower for Virtual, parts for
// Composite; Press and Position read the shared pointer snapshot.
struct InputAction::Binding {
    enum class Kind { Key, Press, Position, Virtual, Composite };
    Kind kind = Kind::Virtual;
    std::string path;
    std::string lower;
    Key key = Key::None;
    std::vector<Binding> parts;  // composite: up, down, left, right

    struct Reading {
        Vec2 value{0.f};
        bool tapped = false;
    };

    // Parses a path; false with `error` set when it names nothing we have.
    static bool Parse(std::string_view p, Binding& b, std::string& error) {
        b.path = std::string(p);
        b.lower = Lower(p);
        const std::string& s = b.lower;
        size_t close = s.find('>');
        // The size checks come before the indexing they guard. At least one character must follow
        // the slash, so a path that ends there fails.
        if (s.empty() || s[0] != '<' || close == std::string::npos || close + 1 >= s.size() || s[close + 1] != '/' ||
            close + 2 >= s.size()) {
            error = "not a control path";
            return false;
        }
        std::string device = s.substr(1, close - 1);
        std::string control = s.substr(close + 2);
        if (device == "keyboard") {
            if (!ParseKeyName(control, b.key)) {
                error = "unknown key";
                return false;
            }
            b.kind = Kind::Key;
            return true;
        }
        if (device == "pointer" || device == "mouse" || device == "touchscreen") {
            if (control == "press" || control == "primarytouch/press" || control == "leftbutton" || control == "touch0/press") {
                b.kind = Kind::Press;
                return true;
            }
            if (control == "position" || control == "primarytouch/position" || control == "touch0/position") {
                b.kind = Kind::Position;
                return true;
            }
            error = "unknown pointer control";
            return false;
        }
        // An unrecognised device is no error: the path becomes a virtual control that reads zero
        // until SetControlValue feeds it.
        b.kind = Kind::Virtual;
        return true;
    }

    Reading Read() const {
        Reading r;
        switch (kind) {
            case Kind::Key:
                r.value.x = Input::GetKey(key) ? 1.f : 0.f;
                // Down this frame but no longer held means the key was also released before the
                // poll, which the value alone would miss.
                r.tapped = Input::GetKeyDown(key) && !Input::GetKey(key);
                break;
            case Kind::Press: {
                const auto& p = InputSystem::Get().pointer();
                r.value.x = p.held ? 1.f : 0.f;
                r.tapped = p.tapped;
                break;
            }
            case Kind::Position: r.value = InputSystem::Get().pointer().position; break;
            case Kind::Virtual: r.value = InputSystem::Get().ControlValue(lower); break;
            case Kind::Composite: {
                float v[4];
                // Parts act as buttons at 0.5, so analogue strength is dropped. Up plus right
                // gives (1, 1), divided by its length 1.41 to (0.71, 0.71); opposite directions
                // cancel to zero.
                for (size_t i = 0; i < 4; ++i) v[i] = glm::length(parts[i].Read().value) >= 0.5f ? 1.f : 0.f;
                r.value = Vec2(v[3] - v[2], v[0] - v[1]);
                float len = glm::length(r.value);
                if (len > 1.f) r.value /= len;
                break;
            }
        }
        return r;
    }
};

InputAction::InputAction(std::string name, InputActionType type, InputInteraction interaction)
    : name_(std::move(name)), type_(type), interaction_(interaction) {}

// Keeps the system's list of raw pointers from outliving the action; unlike Disable, this raises
// no canceled event.
InputAction::~InputAction() { InputSystem::Get().Unregister(this); }

bool InputAction::AddBinding(std::string_view path) {
    auto b = std::make_unique<Binding>();
    std::string error;
    if (!Binding::Parse(path, *b, error)) {
        Log::Error("InputAction '" + name_ + "': " + error + ": '" + std::string(path) + "'");
        return false;
    }
    bindings_.push_back(std::move(b));
    return true;
}

bool InputAction::AddCompositeBinding2D(std::string_view up, std::string_view down, std::string_view left, std::string_view right) {
    auto b = std::make_unique<Binding>();
    b->kind = Binding::Kind::Composite;
    for (std::string_view p : {up, down, left, right}) {
        Binding part;
        std::string error;
        // A position is refused because pixel coordinates would pass the 0.5 press test almost
        // anywhere. The composite is stored only after all four parts parse, so a failure leaves
        // the bindings as they were.
        if (!Binding::Parse(p, part, error) || part.kind == Binding::Kind::Position) {
            if (error.empty()) error = "a 2D composite takes buttons";
            Log::Error("InputAction '" + name_ + "': " + error + ": '" + std::string(p) + "'");
            return false;
        }
        b->parts.push_back(std::move(part));
    }
    bindings_.push_back(std::move(b));
    return true;
}

void InputAction::ClearBindings() { bindings_.clear(); }

bool InputAction::BindsVirtual(std::string_view lowerPath) const {
    for (auto& b : bindings_) {
        if (b->kind == Binding::Kind::Virtual && b->lower == lowerPath) return true;
        for (auto& p : b->parts)
            if (p.kind == Binding::Kind::Virtual && p.lower == lowerPath) return true;
    }
    return false;
}

void InputAction::Enable() {
    if (enabled()) return;
    phase_ = InputActionPhase::Waiting;
    value_ = Vec2(0.f);
    InputSystem::Get().Register(this);
}

void InputAction::Disable() {
    if (!enabled()) return;
    InputSystem::Get().Unregister(this);
    // A PassThrough action stays in Performed after it fires, so it is canceled here even when its
    // value is already zero. The phase is Canceled during the callback, which still counts as
    // enabled, so calling Enable there does nothing.
    if (inProgress()) {
        value_ = Vec2(0.f);
        Fire(canceled, InputActionPhase::Canceled);
    }
    phase_ = InputActionPhase::Disabled;
    value_ = Vec2(0.f);
}

void InputAction::Fire(Event<CallbackContext&>& ev, InputActionPhase phase) {
    // Set before raising so handlers see the new phase. The context's controlPath is a view of
    // activePath_, which a later Update may overwrite; a handler that keeps it must copy it.
    phase_ = phase;
    if (phase == InputActionPhase::Performed) performedFrame_ = Time::frameCount();
    CallbackContext ctx{this, phase, Time::unscaledTimeAsDouble(), activePath_};
    ev.Raise(ctx);
}

void InputAction::Update() {
    if (!enabled()) return;
    Vec2 best(0.f);
    // Starting below zero lets the first binding win even at rest; the strict comparison leaves
    // ties with the earlier binding. A held key (1) beats a stick at 0.6, and a pointer position
    // in pixels usually beats both.
    float bestMag = -1.f;
    bool tapped = false;
    for (auto& b : bindings_) {
        auto r = b->Read();
        float mag = glm::length(r.value);
        if (mag > bestMag) {
            bestMag = mag;
            best = r.value;
            activePath_ = b->kind == Binding::Kind::Composite ? std::string() : b->path;
        }
        tapped |= r.tapped;
    }
    // A tapped control already reads zero at the poll, so this full press stands in for the value
    // it had.
    const Vec2 tap(1.f, 0.f);
    // Each Fire may run code that disables this action; stop as soon as it does.
    auto on = [this] { return enabled(); };

    if (type_ == InputActionType::PassThrough) {
        // A tap at rest gives two events: performed with (1, 0), then the comparison below finds
        // (0, 0) and performs again with zero.
        if (tapped && best == Vec2(0.f) && value_ == Vec2(0.f)) {
            value_ = tap;
            Fire(performed, InputActionPhase::Performed);
            if (!on()) return;
        }
        if (best != value_) {
            value_ = best;
            Fire(performed, InputActionPhase::Performed);
        }
        return;
    }

    // Release makes a Value action follow the 0.5 press point too; otherwise Value starts at the
    // smallest non-zero reading.
    const bool buttonLike = type_ == InputActionType::Button || interaction_ == InputInteraction::Release;
    const bool actuated = buttonLike ? glm::length(best) >= 0.5f : best != Vec2(0.f);
    auto press = [&] {
        Fire(started, InputActionPhase::Started);
        if (on() && interaction_ == InputInteraction::Default) Fire(performed, InputActionPhase::Performed);
    };
    auto release = [&] {
        value_ = Vec2(0.f);
        if (interaction_ == InputInteraction::Release)
            Fire(performed, InputActionPhase::Performed);
        else
            Fire(canceled, InputActionPhase::Canceled);
        // A handler may have disabled the action; writing Waiting then would make it look enabled
        // while it is unregistered.
        if (on()) phase_ = InputActionPhase::Waiting;
    };

    if (!inProgress()) {
        if (actuated) {
            value_ = best;
            press();
        } else if (tapped) {
            value_ = tap;
            press();
            if (on()) release();
        }
        return;
    }
    if (!actuated) {
        release();
        return;
    }
    if (best != value_) {
        value_ = best;
        // A button moving from 0.6 to 0.9 updates its value silently; a Value action performs
        // again.
        if (!buttonLike) Fire(performed, InputActionPhase::Performed);
    }
}

template <>
Vec2 InputAction::ReadValue<Vec2>() const {
    return enabled() ? value_ : Vec2(0.f);
}
template <>
float InputAction::ReadValue<float>() const {
    return enabled() ? value_.x : 0.f;
}
template <>
bool InputAction::ReadValue<bool>() const {
    return enabled() && value_.x >= 0.5f;
}

// Measures length, so (0, 1) is pressed here while the bool ReadValue, which looks at x, says
// false.
bool InputAction::IsPressed() const { return enabled() && glm::length(value_) >= 0.5f; }
bool InputAction::WasPerformedThisFrame() const { return performedFrame_ == Time::frameCount(); }

struct InputSystem::Impl {
    std::vector<InputAction*> actions;
    std::unordered_map<std::string, Vec2> controls;
    std::vector<int> held;  // fingers down at the last poll

    bool Registered(InputAction* a) const { return std::find(actions.begin(), actions.end(), a) != actions.end(); }
};

InputSystem::InputSystem() : EngineSystem(SystemSlot::InputActions), impl_(std::make_unique<Impl>()) {}
InputSystem::~InputSystem() = default;

InputSystem& InputSystem::Get() {
    static InputSystem s;
    return s;
}

void InputSystem::Register(InputAction* a) {
    if (!impl_->Registered(a)) impl_->actions.push_back(a);
}

void InputSystem::Unregister(InputAction* a) {
    auto& v = impl_->actions;
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
}

void InputSystem::SetControlValue(std::string_view path, Vec2 value) {
    std::string key = Lower(path);
    Vec2& slot = impl_->controls[key];
    // A repeated value raises nothing, and a path seen for the first time starts at zero. The new
    // value must be stored before the updates, which read it back through ControlValue.
    if (slot == value) return;
    slot = value;
    auto list = impl_->actions;
    // Registered compares pointers without touching the action, so one destroyed by an earlier
    // callback is skipped before BindsVirtual would use it.
    for (InputAction* a : list)
        if (impl_->Registered(a) && a->BindsVirtual(key)) a->Update();
}

Vec2 InputSystem::ControlValue(std::string_view path) const {
    auto it = impl_->controls.find(Lower(path));
    return it == impl_->controls.end() ? Vec2(0.f) : it->second;
}

void InputSystem::OnInput() {
    // The press and position controls see the first finger that is down.
    PointerSnapshot p;
    p.position = pointer_.position;
    std::vector<int> held;
    bool havePos = false;
    for (int i = 0, n = Input::touchCount(); i < n; ++i) {
        Touch t = Input::GetTouch(i);
        bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        if (!ended) {
            held.push_back(t.fingerId);
            if (!havePos) p.position = t.position;
            havePos = true;
        } else {
            // A finger that ended without being held at the last poll came and went between polls,
            // which is a tap; a Canceled one is not.
            bool wasHeld = std::find(impl_->held.begin(), impl_->held.end(), t.fingerId) != impl_->held.end();
            if (!wasHeld && t.phase == TouchPhase::Ended) p.tapped = true;
            // havePos stays false here, so a finger still down later in the list overrides this
            // position.
            if (!havePos) p.position = t.position;
        }
    }
    if (Input::touchCount() == 0 && Input::mousePosition() != Vec2(0.f)) p.position = Input::mousePosition();
    p.held = !held.empty();
    impl_->held = std::move(held);
    // Published before the updates, since Press and Position bindings read it.
    pointer_ = p;

    auto list = impl_->actions;
    for (InputAction* a : list)
        if (impl_->Registered(a)) a->Update();
}

void InputSystem::Reset() {
    impl_->controls.clear();
    impl_->held.clear();
    pointer_ = PointerSnapshot{};
}

}  // namespace pileup
