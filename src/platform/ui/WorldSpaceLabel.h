#pragma once
// Puts a UI element at the screen projection of a scene object each frame (a label over a car).
// The element's pivot lands on the projection of target's position + worldOffset; its
// anchoredPosition then moves it in canvas units. Behind the camera, or with no camera (see
// SetWorldToScreen), the element and its children are neither drawn nor hit.
//
// A world-space Canvas does the same for a whole canvas, following its own object.
#include <functional>

#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"
#include "platform/ui/UIBehaviour.h"

namespace pileup {

class GameObject;

class WorldSpaceLabel : public UIBehaviour {
public:
    UIKind uiKind() const override { return UIKind::WorldLabel; }

    Ref<GameObject> target;  // null: follow this object's own position
    Vec3 worldOffset{0.f};
};

// World point -> screen (Input's coordinates: pixels, origin bottom-left) for a viewport of this
// size; z is the distance in front of the camera (<= 0: behind it).
using WorldToScreenFn = std::function<Vec3(const Vec3& world, Vec2 viewport)>;

// The projection used for labels. Unset (the default) means the main Camera's; a renderer
// integration or a test may set its own (null goes back to the main camera).
void SetWorldToScreen(WorldToScreenFn fn);
bool HasWorldToScreen();  // a projection is set, or a main camera exists
// False with no projection or behind the camera.
bool WorldToScreen(const Vec3& world, Vec2 viewport, Vec2& screen);

}  // namespace pileup
