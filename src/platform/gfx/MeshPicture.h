#pragma once
// A picture of meshes drawn on the CPU: a product shot for the UI (a car at a 3/4 view) lit as
// the game lights its world, with a soft shadow under it and a dark outline round it, on a
// clear background. Pure code with no GL, so it paints on any thread (ahead, off the game
// thread, while the loading screen shows).
#include <memory>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"
#include "platform/gfx/Image.h"

namespace pileup {

struct MeshPicturePart {
    std::shared_ptr<const Mesh> mesh;
    Mat4 model{1.f};  // in the picture's world: y up, the car's nose along +z
    Vec4 tint{1.f};
};

struct MeshPictureLook {
    float yaw = 35.f;    // degrees the camera stands round from straight ahead of the nose, toward +x
    float pitch = 24.f;  // degrees it looks down
    float fieldOfView = 26.f;
    float margin = 0.06f;                       // share of the picture left clear at each side
    Vec3 lightDirection{-0.35f, -0.85f, 0.4f};  // the way the light travels
    Vec3 lightColor{0.75f, 0.72f, 0.66f};
    Vec3 ambientSky{0.62f, 0.66f, 0.74f};
    Vec3 ambientGround{0.36f, 0.34f, 0.32f};
    float outline = 5.f;  // pixels of dark rim round the silhouette; 0 for none
    Vec4 outlineColor{0.11f, 0.09f, 0.16f, 1.f};
    float shadow = 0.28f;  // the ground shadow's darkness; 0 for none
    int supersample = 3;   // samples per pixel along each side
};

// The parts fitted into a `width` x `height` picture (top row first, alpha 0 where nothing is).
Image RenderMeshPicture(const std::vector<MeshPicturePart>& parts, int width, int height, const MeshPictureLook& look = {});

}  // namespace pileup
