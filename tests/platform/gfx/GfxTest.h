/*
 * Runs each test against its own hidden window, renderer and square target, all made in SetUp and
 * released in TearDown. A test draws between BeginFrame and EndFrame, then judges the returned
 * picture with the pixel helpers, which measure against the clear colour.
 */
#pragma once
// An offscreen GL context and renderer for one test, and small picture helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "WebSkip.h"
#include "platform/core/Log.h"
#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Renderer.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/Window.h"

namespace pileup::test {

class GfxTest : public ::testing::Test {
protected:
    static constexpr int kSize = 256;
    const Vec4 kClear{0.1f, 0.2f, 0.3f, 1.f};

    void SetUp() override {
        PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
        Log::SetEcho(false);
        std::string err;
        WindowOptions o;
        o.headless = true;
        o.width = kSize;
        o.height = kSize;
        window = Window::Create(o, &err);
        // No context skips the test, while a renderer or target that cannot be made fails it. The
        // skip only leaves this function, so an overriding SetUp must check IsSkipped before using
        // the renderer.
        if (!window) GTEST_SKIP() << "no GL context: " << err;
        renderer = Renderer::Create(&err);
        ASSERT_TRUE(renderer) << err;
        target = RenderTarget::Create(kSize, kSize, 0, &err);
        ASSERT_TRUE(target) << err;
    }
    void TearDown() override {
        // The target and renderer go before the window, whose context they were made in. After a
        // skip they are null and reset does nothing.
        target.reset();
        renderer.reset();
        window.reset();
    }

    // A camera at the origin looking along +z, no fog, light straight ahead.
    void BeginFrame() {
        renderer->Begin(*target);
        renderer->Clear(kClear);
        CameraView cam;
        cam.position = Vec3(0.f);
        renderer->SetCamera(cam);
        Lighting l;
        l.fogMode = FogMode::Off;
        l.lightDirection = Vec3(0.2f, -0.3f, 1.f);
        renderer->SetLighting(l);
    }
    Image EndFrame() {
        renderer->End();
        return target->ReadPixels();
    }

    // Compares red, green and blue only, and ignores alpha. A channel of 0.2 becomes 51, so the
    // default tolerance accepts 49 to 53. The point must lie inside the image.
    static bool IsColor(const Image& img, int x, int y, const Vec4& c, int tol = 2) {
        const uint8_t* p = img.at(x, y);
        for (int i = 0; i < 3; ++i)
            if (std::abs(static_cast<int>(p[i]) - static_cast<int>(std::lround(c[i] * 255.f))) > tol) return false;
        return true;
    }
    // Pixels differing from the clear colour inside [x0,x1) x [y0,y1) (y from the top).
    int CountNotClear(const Image& img, int x0, int y0, int x1, int y1) const {
        int n = 0;
        // The range is cut to the image, so callers may pass a box widened past its edges.
        for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) n += IsColor(img, x, y, kClear) ? 0 : 1;
        return n;
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<RenderTarget> target;
};

}  // namespace pileup::test
