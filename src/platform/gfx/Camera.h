#pragma once
// A perspective camera on a scene object: it looks along the object's forward (+z).
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/gfx/Renderer.h"

namespace pileup {

class Camera : public Component {
public:
    float fieldOfView = 60.f;  // vertical, degrees
    // Narrower screens widen the vertical view to keep this aspect's sideways view (0: off).
    float narrowestAspect = 0.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1.f};

    // The enabled camera tagged "MainCamera" (the first one), else the first enabled camera.
    static Camera* main();
    static const std::vector<Camera*>& Active();

    CameraView View() const;
    // Screen pixels with the origin bottom-left, for the current screen size (Input's);
    // z is the distance in front of the camera.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    Vec3 ScreenPointToDirection(Vec2 screen) const;

    void OnEnable() override;
    void OnDisable() override;
    ~Camera() override;

private:
    bool listed_ = false;
};

}  // namespace pileup
