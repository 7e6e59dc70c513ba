// The shaders under OpenGL ES 3.0, the context phones get and the one the window falls back to:
// ES rejects things desktop GL 3.3 lets through (implicit int to float, for one), so the same
// picture is drawn under both and compared.
#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "GfxTest.h"
#include "platform/gfx/GlInternal.h"

#include "Demo.h"

namespace pileup::test {

namespace {

constexpr int kW = 135, kH = 240;

// A hidden window with an ES 3.0 context, made current and marked live for the renderer.
struct GlesContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ok = false;
    std::string error;

    GlesContext() {
        if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        window = SDL_CreateWindow("gles", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (!context) {
            error = SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window, context);
        gl::SetLiveContext(kContextId);
        ok = gl::IsGles();
        if (!ok) error = "the context is not GLES";
    }
    ~GlesContext() {
        if (gl::LiveContext() == kContextId) gl::SetLiveContext(0);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "0");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    static constexpr uint64_t kContextId = uint64_t{1} << 62;  // far from the window's ids
};

// The demo scene (meshes, particles, shapes, text and icons) in the current context.
Image DrawDemo(std::string* error) {
    auto renderer = Renderer::Create(error);
    if (!renderer) return Image();
    auto target = RenderTarget::Create(kW, kH, 0, error);
    if (!target) return Image();
    renderer->Begin(*target);
    DrawDemoScene(*renderer);
    renderer->End();
    return target->ReadPixels();
}

}  // namespace

TEST(Gles, DrawsTheDemoPictureAsDesktopGlDoes) {
    PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
    Log::SetEcho(false);
    Image desktop;
    {
        std::string err;
        WindowOptions o;
        o.headless = true;
        o.width = kW;
        o.height = kH;
        auto window = Window::Create(o, &err);
        if (!window) GTEST_SKIP() << "no GL context: " << err;
        desktop = DrawDemo(&err);
        ASSERT_EQ(desktop.width, kW) << err;
    }

    Log::Clear();
    GlesContext es;
    if (!es.ok) GTEST_SKIP() << "no GLES 3.0 context: " << es.error;
    std::string err;
    Image gles = DrawDemo(&err);
    ASSERT_EQ(gles.width, kW) << err;
    ASSERT_EQ(gles.height, kH);
    EXPECT_FALSE(Log::Contains("shader", LogLevel::Error)) << "a program failed to build under GLES";
    EXPECT_FALSE(Log::Contains("no shadow map", LogLevel::Warning)) << "the sun's shadow map failed under GLES";

    // The same maths at the same precision: only the odd edge pixel may round differently.
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* a = desktop.at(x, y);
            const uint8_t* b = gles.at(x, y);
            for (int i = 0; i < 3; ++i)
                if (std::abs(a[i] - b[i]) > 8) {
                    ++differing;
                    break;
                }
        }
    EXPECT_LT(differing, kW * kH / 100) << "of " << kW * kH << " pixels";
}

}  // namespace pileup::test
