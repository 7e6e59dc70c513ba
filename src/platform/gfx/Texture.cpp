/*
 * Creates GL textures from images, builds offscreen targets with optional multisampling, and reads
 * pixels back with the top row first. Each object remembers the context it was made in and frees
 * its GL names only while that context is live. A multisampled target is drawn into its own
 * framebuffer and must be resolved into the plain texture before that is sampled or read; Bind
 * marks it as needing this and Resolve clears the mark.
 */
#include "platform/gfx/Texture.h"

#include <cstring>

#include "platform/gfx/GlInternal.h"

namespace pileup {

namespace {
// GL returns the bottom row first. Rows are swapped in pairs from the outside in; with a height of
// 5, rows 0 and 4 then 1 and 3 change places and row 2 stays.
void FlipRows(Image& img) {
    const size_t row = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < img.height / 2; ++y) {
        uint8_t* a = img.at(0, y);
        uint8_t* b = img.at(0, img.height - 1 - y);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}
}  // namespace

// Returns null, with a reason if error is given, for an empty image or without a live context. The
// new texture stays bound to the active unit.
std::shared_ptr<Texture> Texture::FromImage(const Image& image, bool smooth, std::string* error) {
    if (image.empty()) {
        if (error) *error = "empty image";
        return nullptr;
    }
    if (!gl::LiveContext()) {
        if (error) *error = "no GL context";
        return nullptr;
    }
    std::shared_ptr<Texture> t(new Texture());
    t->width_ = image.width;
    t->height_ = image.height;
    t->context_ = gl::LiveContext();
    GLuint h = 0;
    glGenTextures(1, &h);
    t->handle_ = h;
    glBindTexture(GL_TEXTURE_2D, h);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    // GL's default minifying filter expects mipmaps; as only level 0 is uploaded, the texture
    // would be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Clamping keeps filtering at one edge from blending in texels of the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

bool Texture::CanUpload() { return gl::LiveContext() != 0; }

Texture::~Texture() {
    // After the context is gone or replaced, the name may belong to another texture, so it is left
    // alone.
    if (handle_ && context_ == gl::LiveContext()) {
        GLuint h = handle_;
        glDeleteTextures(1, &h);
    }
}

std::unique_ptr<RenderTarget> RenderTarget::Create(int width, int height, int samples, std::string* error) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error) *error = "bad render target size";
        return nullptr;
    }
    if (!gl::LiveContext()) {
        if (error) *error = "no GL context";
        return nullptr;
    }
    std::unique_ptr<RenderTarget> rt(new RenderTarget());
    rt->width_ = width;
    rt->height_ = height;
    rt->context_ = gl::LiveContext();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Limited to what the driver offers: 8 samples asked with a maximum of 4 gives 4. Anything
    // that ends below 2 becomes 0, meaning no multisampling.
    rt->samples_ = samples > 1 ? std::min(samples, static_cast<int>(maxSamples)) : 0;
    if (rt->samples_ < 2) rt->samples_ = 0;

    rt->color_.reset(new Texture());
    rt->color_->width_ = width;
    rt->color_->height_ = height;
    rt->color_->context_ = rt->context_;
    // Rendered textures have their bottom row first, unlike uploaded images, and this flag tells
    // the two apart.
    rt->color_->bottomUp_ = true;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    rt->color_->handle_ = tex;
    glBindTexture(GL_TEXTURE_2D, tex);
    // A null pointer allocates the storage and leaves its contents undefined until something is
    // drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLuint fbo = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // This framebuffer holds the texture. It is drawn to directly without multisampling, and is
    // the destination of Resolve with it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    rt->fbo_ = fbo;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    if (rt->samples_) {
        // Colour and depth in one framebuffer must have the same sample count, so both
        // renderbuffers use samples_, and the depth goes with the multisampled colour rather than
        // the texture.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, rt->samples_, GL_DEPTH24_STENCIL8, width, height);
        GLuint mfbo = 0, mcol = 0;
        glGenRenderbuffers(1, &mcol);
        glBindRenderbuffer(GL_RENDERBUFFER, mcol);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, rt->samples_, GL_RGBA8, width, height);
        glGenFramebuffers(1, &mfbo);
        glBindFramebuffer(GL_FRAMEBUFFER, mfbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mcol);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        rt->msaaFbo_ = mfbo;
        rt->msaaColor_ = mcol;
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    // The names are all stored before the check, so on failure the destructors of rt and its
    // texture free them.
    rt->depth_ = depth;
    // Checks the framebuffer bound last, which is the one Bind will draw into.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "framebuffer incomplete";
        return nullptr;
    }
    return rt;
}

RenderTarget::~RenderTarget() {
    if (context_ != gl::LiveContext()) return;
    GLuint f[2] = {fbo_, msaaFbo_};
    GLuint r[2] = {depth_, msaaColor_};
    // The multisampled names sit second in each array, so a count of 1 leaves them out.
    glDeleteFramebuffers(msaaFbo_ ? 2 : 1, f);
    glDeleteRenderbuffers(msaaColor_ ? 2 : 1, r);
}

void RenderTarget::Bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_ ? msaaFbo_ : fbo_);
    glViewport(0, 0, width_, height_);
    // Binding alone counts as drawing: a multisampled target is resolved again after each Bind,
    // even if nothing was drawn.
    dirty_ = msaaFbo_ != 0;
}

void RenderTarget::Resolve() {
    // Nothing to do without multisampling, or if already resolved since the last Bind; the current
    // binding is then untouched. After a real resolve framebuffer 0 is bound, so call Bind before
    // drawing more.
    if (!msaaFbo_ || !dirty_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // A multisampled blit needs source and destination rectangles of the same size. Only colour is
    // copied; the depth stays behind.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dirty_ = false;
}

Image RenderTarget::ReadPixels() {
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first merged into
    // the texture's framebuffer.
    Resolve();
    Image img(width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    FlipRows(img);
    return img;
}

Image ReadScreenPixels(int width, int height) {
    Image img(width, height);
    // An empty size returns the empty image without touching GL.
    if (img.empty()) return img;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows are written without padding, which is the layout FlipRows and the pixel array rely on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    FlipRows(img);
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;  // a window's alpha means nothing
    return img;
}

}  // namespace pileup
