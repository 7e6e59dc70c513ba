/*
 * Fits a light-space projection around the viewed ground and owns the depth texture, framebuffer
 * and program that casters are drawn with. Create comes first; then each pass takes the fitted
 * matrix into BeginPass, the caller draws, and EndPass puts back part of the state. The same
 * matrix, passed through ShadowTextureMatrix, gives the coordinates for looking up the texture
 * bound by BindTexture.
 */
#include "platform/gfx/ShadowMap.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/gfx/GlInternal.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/ShaderSources.h"

namespace pileup {

Mat4 FitShadowMap(const CameraView& camera, Vec3 lightDirection, float radius, int size, float height) {
    Vec3 l = math::Normalized(lightDirection);
    // A unit vector has a squared length of 1, so a smaller result means the direction had no
    // usable length; the light then points straight down.
    if (glm::dot(l, l) < 0.5f) l = Vec3(0.f, -1.f, 0.f);
    radius = std::max(radius, 1.f);
    // Where the view meets the ground, or the point straight ahead at most one radius out.
    const Vec3 fwd = camera.rotation * Vec3(0.f, 0.f, 1.f);
    float along = radius;
    // Distance along the view to y = 0. From height 10 with fwd.y = -0.5 it is 20, cut to the
    // radius if that is smaller. Level or upward views keep the full radius, which also avoids
    // dividing by almost zero; a camera below the ground gets 0.
    if (fwd.y < -1e-3f) along = std::clamp(-camera.position.y / fwd.y, 0.f, radius);
    Vec3 focus = camera.position + fwd * along;
    focus.y = 0.f;

    // lookAt needs an up vector that is not parallel to the view, so a nearly vertical light uses
    // z.
    const Vec3 up = std::abs(l.y) > 0.99f ? Vec3(0.f, 0.f, 1.f) : Vec3(0.f, 1.f, 0.f);
    const Mat4 turn = glm::lookAtRH(Vec3(0.f), l, up);
    // Snap the centre to whole texels in the light's plane.
    Vec3 c = Vec3(turn * Vec4(focus, 1.f));
    // World size of one texel: radius 30 over 2048 texels gives 60 / 2048 = 0.029. The turn
    // depends on the light alone, so the snapping grid stays put while the camera moves.
    const float texel = 2.f * radius / static_cast<float>(std::max(size, 1));
    c.x = std::round(c.x / texel) * texel;
    c.y = std::round(c.y / texel) * texel;
    const Mat4 view = glm::translate(Mat4(1.f), -c) * turn;
    // After the shift the focus is at the origin, so the depth range runs from -height to height
    // and takes in casters on the light's side of it.
    return glm::orthoRH_NO(-radius, radius, -radius, radius, -height, height) * view;
}

Mat4 ShadowTextureMatrix(const Mat4& lightViewProj) {
    // Halves first, then shifts: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
    const Mat4 toTexture = glm::translate(Mat4(1.f), Vec3(0.5f)) * glm::scale(Mat4(1.f), Vec3(0.5f));
    return toTexture * lightViewProj;
}

ShadowMap::~ShadowMap() {
    // GL names mean something only in their own context; in another one these calls could delete
    // unrelated objects. Names left at zero are ignored by GL.
    if (!context_ || context_ != gl::LiveContext()) return;
    GLuint fbo = fbo_, tex = depth_;
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteProgram(program_);
}

bool ShadowMap::Create(int size, std::string* error) {
    if (!gl::LiveContext()) {
        if (error) *error = "no GL context";
        return false;
    }
    context_ = gl::LiveContext();
    size_ = std::max(size, 16);
    std::string err;
    program_ = gl::BuildProgram(shaders::kShadowVert, shaders::kShadowFrag, &err);
    if (!program_) {
        if (error) *error = err;
        return false;
    }
    viewProjLoc_ = glGetUniformLocation(program_, "uLightViewProj");
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size_, size_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    // Comparison with linear filtering: each lookup is already a 2x2 blend of lit and shaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // A lookup passes, meaning lit, where the compared depth is no farther from the light than the
    // stored one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    const GLenum none = GL_NONE;
    // There is no colour attachment, so colour drawing and reading are both turned off.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fbo_ = fbo;
    depth_ = tex;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "shadow map framebuffer incomplete (" + std::to_string(status) + ")";
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
        // Zeroing fbo_ makes ready() false after a failure. The program is kept for the destructor
        // to delete.
        fbo_ = depth_ = 0;
        return false;
    }
    return true;
}

void ShadowMap::BeginPass(const Mat4& lightViewProj) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, size_, size_);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and the scissor box, so both must be set before it or old
    // depths could survive.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both faces: the car shells are not all closed, and the bias below keeps lit faces clean.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the light, by 2 times the slope plus 4 of the smallest depth
    // steps, so a surface does not shade itself.
    glPolygonOffset(2.f, 4.f);
    glUseProgram(program_);
    glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, glm::value_ptr(lightViewProj));
}

// Restores culling and the depth test only. The framebuffer, viewport and program stay as
// BeginPass set them, and blending stays off.
void ShadowMap::EndPass() {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
}

// The given unit is left active, so later texture binds go to it until another is chosen.
void ShadowMap::BindTexture(int unit) const {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, depth_);
}

}  // namespace pileup
