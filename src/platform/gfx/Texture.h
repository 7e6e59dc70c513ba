#pragma once
// GPU textures and offscreen render targets. Handles are plain integers so no GL header leaks.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Image.h"

namespace pileup {

class Texture {
public:
    // Needs a current GL context. Null (and a reason) on an empty image.
    static std::shared_ptr<Texture> FromImage(const Image& image, bool smooth = true, std::string* error = nullptr);
    // True while a GL context is current, so FromImage can upload.
    static bool CanUpload();
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Rows stored bottom row first (render targets); image drawing flips for it.
    bool bottomUp() const { return bottomUp_; }
    uint32_t handle() const { return handle_; }

private:
    friend class RenderTarget;
    Texture() = default;
    uint32_t handle_ = 0;
    uint64_t context_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool bottomUp_ = false;
};

// An offscreen framebuffer: colour (a texture, usable in 2D) and depth. With samples > 1 it
// renders multisampled and resolves into the texture at the end of the frame.
class RenderTarget {
public:
    static std::unique_ptr<RenderTarget> Create(int width, int height, int samples = 0, std::string* error = nullptr);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }
    const std::shared_ptr<Texture>& color() const { return color_; }

    // The resolved picture, top row first.
    Image ReadPixels();

    // Renderer use: bind for drawing; copy the multisampled picture into the texture.
    void Bind();
    void Resolve();

private:
    RenderTarget() = default;
    std::shared_ptr<Texture> color_;
    uint32_t fbo_ = 0;      // resolve target (holds the colour texture)
    uint32_t depth_ = 0;    // depth renderbuffer of the draw target
    uint32_t msaaFbo_ = 0;  // multisampled draw target, or 0
    uint32_t msaaColor_ = 0;
    uint64_t context_ = 0;
    int width_ = 0;
    int height_ = 0;
    int samples_ = 0;
    bool dirty_ = false;
};

// Reads the window's framebuffer (the last frame drawn), top row first.
Image ReadScreenPixels(int width, int height);

}  // namespace pileup
