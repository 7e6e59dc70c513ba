#pragma once
// The sun's shadow map: a depth picture of the casters seen along the light, over a square of
// ground around the point the camera looks at, which the lit shader compares against to shade
// the sun's share per pixel. Private to the renderer apart from the fitting, which is plain math.
#include <cstdint>
#include <string>

#include "platform/core/MathTypes.h"

namespace pileup {

struct CameraView;

// World -> light clip space for a map of `size` texels covering `radius` around where the
// camera's view meets the ground (y = 0), at most `radius` ahead of it; the depth range reaches
// `height` above and below that point. The square's centre moves in whole texels, so a shadow's
// edge does not crawl as the camera moves.
Mat4 FitShadowMap(const CameraView& camera, Vec3 lightDirection, float radius, int size, float height = 60.f);

// Clip space [-1, 1] -> the map's texture coordinates and depth [0, 1].
Mat4 ShadowTextureMatrix(const Mat4& lightViewProj);

class ShadowMap {
public:
    ShadowMap() = default;
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // Needs a current GL context. False (and why) when the driver has no depth textures.
    bool Create(int size, std::string* error);
    bool ready() const { return fbo_ != 0; }
    int size() const { return size_; }

    // Binds the map as the target with the depth program in use, cleared, ready for instanced
    // draws (instance matrices at attribute locations 3..6). The caller rebinds its own target.
    void BeginPass(const Mat4& lightViewProj);
    void EndPass();
    // Binds the depth texture (with comparison on) to a texture unit.
    void BindTexture(int unit) const;

private:
    uint64_t context_ = 0;
    uint32_t fbo_ = 0, depth_ = 0, program_ = 0;
    int viewProjLoc_ = -1;
    int size_ = 0;
};

}  // namespace pileup
