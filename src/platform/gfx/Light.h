#pragma once
// The directional light and the scene-wide ambient light and fog.
#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/gfx/Renderer.h"

namespace pileup {

// The scene's one directional light: it shines along its object's forward.
class Light : public Component {
public:
    Vec3 color{1.f, 0.97f, 0.9f};
    float intensity = 1.f;

    static Light* main();  // the first enabled light; none means ambient light only

    void OnEnable() override;
    void OnDisable() override;
    ~Light() override;

private:
    bool listed_ = false;
};

// Scene-wide look: ambient light and fog. Scene builders set these.
struct RenderSettings {
    static inline Vec3 ambientSky{0.45f, 0.5f, 0.6f};
    static inline Vec3 ambientGround{0.3f, 0.28f, 0.26f};
    static inline FogMode fogMode = FogMode::Off;
    static inline Vec3 fogColor{0.75f, 0.85f, 0.95f};
    static inline float fogStart = 60.f;
    static inline float fogEnd = 300.f;
    static inline float fogDensity = 0.01f;
    static inline bool sky = false;  // the fog colour at the horizon up to skyTop overhead
    static inline Vec3 skyTop{0.25f, 0.55f, 0.95f};
    static inline Vec4 groundCover{0.f, 0.f, -1.f, -1.f};  // Lighting::groundCover
    static inline bool shadowMap = false;                  // the sun's shadows from a shadow map (Lighting::shadowMap)
    static inline float shadowDistance = 30.f;

    static void Reset();
    // Lighting for the renderer from these and the main light.
    static Lighting Current();
};

}  // namespace pileup
