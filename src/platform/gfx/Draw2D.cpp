/*
 * Queues 2D shapes, images and text as vertices, indices and batches on the CPU, then draws them
 * in Flush in the order they were queued. Shapes become paths with a soft edge of about a pixel;
 * glyphs are copied into a shared distance-field atlas when first used. Transform and opacity are
 * worked into the vertices and the clip into the batch at queue time, so the stacks may change
 * freely between calls. GL objects are made in the first Flush that has something to draw and are
 * tied to that context. Flush empties both the queue and the stacks.
 */
#include "platform/gfx/Draw2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GlInternal.h"
#include "platform/gfx/ShaderSources.h"  // generated from shaders/
#include "platform/gfx/Texture.h"

namespace pileup {

// Rectangles that do not meet give a zero size rather than a negative one: 0..10 with 20..30 gives
// x 20, width 0. Flush skips batches with such a clip.
Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    return Rect{x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

namespace {

constexpr float kPi = 3.14159265358979f;

// EnsureGl describes this layout to GL with fixed offsets (0, 8, 16, 20), so a change here must be
// made there too. u and v are texels for the atlas but 0 to 1 for images; Flush scales them to
// match. The padding fills the last attribute up to four bytes.
struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
    uint8_t edge, soft, pad0, pad1;
};
static_assert(sizeof(Vertex) == 24);

// Maps x to a*x + c*y + tx and y to b*x + d*y + ty; the defaults are the identity.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return Vec2(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty); }
    Affine Then(const Affine& o) const {  // this, then o
        return Affine{o.a * a + o.c * b, o.b * a + o.d * b,          o.a * c + o.c * d,
                      o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
    }
    // The root of the area factor, so an uneven scale gives its geometric mean: 4 by 1 counts as
    // 2. A mirrored transform still gives a positive result.
    float Scale() const { return std::sqrt(std::abs(a * d - b * c)); }
};

// Clamped first, since a value above 1 would wrap round in a byte.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

constexpr int kAtlasStart = 1024;
constexpr int kAtlasMax = 4096;
constexpr int kWhite = 4;                        // solid block in the atlas corner for shapes
constexpr float kFlatShapeArea = 128.f * 128.f;  // pixels; see FillConvex

}  // namespace

// Holds the queue, the glyph atlas and the GL objects. The queue lives from one Flush to the next,
// while the atlas is kept across frames so glyphs need copying in just once.
struct Draw2D::Impl {
    // A run of indices drawn with one texture, program and clip. The runs follow one another in
    // the index list, so new triangles may go only to the last batch.
    struct Batch {
        uint32_t texture = 0;  // 0: the glyph atlas
        int mode = 0;
        bool clipped = false;
        Rect clip;
        uint32_t first = 0, count = 0;
    };
    struct AtlasSlot {
        int x = 0, y = 0, w = 0, h = 0;
    };

    Vec2 frame{1.f};
    std::vector<Vertex> verts;
    std::vector<uint32_t> indices;
    std::vector<Batch> batches;
    std::vector<Rect> clips;
    // The top entry is already multiplied by those below it. The first entry is the neutral base
    // that the pop calls leave in place; transforms works the same way.
    std::vector<float> opacity{1.f};
    std::vector<Affine> transforms{Affine{}};
    std::vector<std::shared_ptr<Texture>> keepAlive;  // textures used by queued batches
    int lastDrawCalls = 0;

    // Glyph atlas (CPU copy, uploaded at flush).
    int atlasSize = kAtlasStart;
    std::vector<uint8_t> atlas;
    std::unordered_map<uint64_t, AtlasSlot> slots;
    // Glyphs are packed left to right in rows. shelfX and shelfY are the next free corner and
    // shelfH is the tallest glyph so far in the row, which sets where the next row starts.
    int shelfX = 0, shelfY = 0, shelfH = 0;
    // Rows from dirtyY0 up to but not including dirtyY1 differ from the texture.
    int dirtyY0 = 0, dirtyY1 = 0;
    bool atlasResized = true;
    bool atlasResetPending = false;
    bool warnedFull = false;

    // GL.
    uint64_t context = 0;
    // Per batch mode: 0 distance-field coverage, 1 textured, 2 the vertices' colour alone.
    struct Program {
        GLuint id = 0;
        GLint uFrame = -1, uUvScale = -1, uTex = -1;
    };
    Program programs[3];
    GLuint vao = 0, vbo = 0, ibo = 0, atlasTex = 0;
    // Allocated sizes of the GL buffers, not the bytes in use. They at least double when they
    // grow, so a slowly growing frame does not reallocate each time.
    size_t vboBytes = 0, iboBytes = 0;

    Impl() { ResetAtlas(); }

    ~Impl() {
        // The names mean something only in the context that made them; in another one they could
        // belong to other objects.
        if (context && context == gl::LiveContext()) {
            for (Program& p : programs) glDeleteProgram(p.id);
            glDeleteVertexArrays(1, &vao);
            GLuint b[2] = {vbo, ibo};
            glDeleteBuffers(2, b);
            glDeleteTextures(1, &atlasTex);
        }
    }

    // Empties the atlas at its present size, so one that has grown stays large. The first row
    // starts beside the solid block with a texel between them, and is at least as tall as the
    // block plus that gap.
    void ResetAtlas() {
        atlas.assign(static_cast<size_t>(atlasSize) * static_cast<size_t>(atlasSize), 0);
        for (int y = 0; y < kWhite; ++y)
            for (int x = 0; x < kWhite; ++x) atlas[static_cast<size_t>(y * atlasSize + x)] = 255;
        slots.clear();
        shelfX = kWhite + 1;
        shelfY = 0;
        shelfH = kWhite + 1;
        dirtyY0 = 0;
        dirtyY1 = atlasSize;
    }

    // Returns at once while the same context is live and builds everything anew when it has
    // changed. The context is recorded after the three programs are built, so a failed build
    // leaves it unset and the next Flush with content tries again.
    bool EnsureGl() {
        if (context && context == gl::LiveContext()) return true;
        if (!gl::LiveContext()) return false;
        std::string err;
        for (int mode = 0; mode < 3; ++mode) {
            // One fragment source is compiled three ways; the index in programs is the batch mode.
            const char* define = mode == 1 ? "#define TEXTURED 1\n" : mode == 2 ? "#define FLAT 1\n" : "";
            const std::string frag = std::string(define) + shaders::kDraw2dFrag;
            Program& p = programs[mode];
            p.id = gl::BuildProgram(shaders::kDraw2dVert, frag.c_str(), &err);
            if (!p.id) {
                Log::Error("Draw2D: " + err);
                for (Program& q : programs) glDeleteProgram(q.id);
                for (Program& q : programs) q = Program{};
                return false;
            }
            p.uFrame = glGetUniformLocation(p.id, "uFrame");
            p.uUvScale = glGetUniformLocation(p.id, "uUvScale");
            p.uTex = glGetUniformLocation(p.id, "uTex");
        }
        context = gl::LiveContext();
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The vertex array object remembers this binding and the attribute pointers below, so it
        // must be bound first.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(2);
        // Normalised, so bytes reach the shader as 0 to 1: the edge value 128 arrives as about
        // 0.502.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(20));
        glBindVertexArray(0);
        glGenTextures(1, &atlasTex);
        glBindTexture(GL_TEXTURE_2D, atlasTex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The new texture has no storage yet. The CPU copy still holds the glyphs, so a full
        // upload brings them back after a context change.
        atlasResized = true;
        vboBytes = iboBytes = 0;
        return true;
    }

    const Affine& xf() const { return transforms.back(); }
    float alpha() const { return opacity.back(); }

    // Joins the last batch if texture, mode and clip agree. Earlier batches are not searched,
    // since adding to one would draw the new shape beneath things queued after it. The reference
    // lasts until the next call that adds a batch, as the vector may move.
    Batch& BatchFor(uint32_t texture, int mode) {
        bool clipped = !clips.empty();
        Rect clip = clipped ? clips.back() : Rect{};
        if (!batches.empty()) {
            Batch& b = batches.back();
            bool sameClip = b.clipped == clipped &&
                            (!clipped || (b.clip.x == clip.x && b.clip.y == clip.y && b.clip.w == clip.w && b.clip.h == clip.h));
            if (b.texture == texture && b.mode == mode && sameClip) return b;
            // Nothing was added to the last batch, so it is taken over instead of leaving an empty
            // one behind.
            if (b.count == 0) {
                b = Batch{texture, mode, clipped, clip, static_cast<uint32_t>(indices.size()), 0};
                return b;
            }
        }
        batches.push_back(Batch{texture, mode, clipped, clip, static_cast<uint32_t>(indices.size()), 0});
        return batches.back();
    }

    // Applies the current transform, and multiplies the colour's alpha by the coverage a and the
    // current opacity. With alpha 0.8, coverage 1 and opacity 0.5 the vertex gets 0.4, stored as
    // 102. An edge of 128 is a glyph's normal outline.
    uint32_t Vert(Vec2 p, Vec2 uv, const Vec4& c, float a, uint8_t edge = 128, uint8_t soft = 0) {
        Vec2 q = xf().Apply(p);
        verts.push_back(
            Vertex{q.x, q.y, uv.x, uv.y, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * a * alpha()), edge, soft, 0, 0});
        return static_cast<uint32_t>(verts.size() - 1);
    }
    // b must be the last batch, because its range grows by whatever is appended to the shared
    // index list.
    void Tri(Batch& b, uint32_t i0, uint32_t i1, uint32_t i2) {
        indices.push_back(i0);
        indices.push_back(i1);
        indices.push_back(i2);
        b.count += 3;
    }

    // The middle of the solid block, far enough in that linear filtering reads white texels alone.
    static Vec2 WhiteUV() { return Vec2(kWhite * 0.5f, kWhite * 0.5f); }
    // One screen pixel in local units, so soft edges look equally wide at any scale: at scale 2 it
    // is 0.5. A transform squeezed to nothing falls back to 1.
    float Feather() const {
        float s = xf().Scale();
        return s > 1e-6f ? 1.f / s : 1.f;
    }

    // Outward unit normals at each vertex of a path (miter, limited), for a given winding.
    static std::vector<Vec2> PathNormals(const std::vector<Vec2>& pts, bool closed, float sign) {
        const size_t n = pts.size();
        std::vector<Vec2> out(n, Vec2(0.f));
        auto edgeNormal = [&](size_t i, size_t j) {
            Vec2 d = pts[j] - pts[i];
            float len = std::sqrt(d.x * d.x + d.y * d.y);
            if (len < 1e-6f) return Vec2(0.f);
            d /= len;
            return Vec2(d.y, -d.x) * sign;
        };
        for (size_t i = 0; i < n; ++i) {
            Vec2 n0, n1;
            if (closed) {
                n0 = edgeNormal((i + n - 1) % n, i);
                n1 = edgeNormal(i, (i + 1) % n);
            } else {
                // The ends of an open path have one edge and take its normal, which cuts the line
                // off square. At least two points are needed, which Stroke checks.
                n0 = i > 0 ? edgeNormal(i - 1, i) : edgeNormal(i, i + 1);
                n1 = i + 1 < n ? edgeNormal(i, i + 1) : n0;
            }
            // The sum of both edge normals points along the corner's bisector. It is lengthened by
            // 1/cos of half the turn so the offset edges keep their distance: a right angle has dp
            // 0.707 and a length of 1.414. When the path doubles back the sum vanishes and the
            // next edge's normal is used.
            Vec2 m = n0 + n1;
            float len2 = m.x * m.x + m.y * m.y;
            if (len2 < 1e-8f) {
                out[i] = n1;
                continue;
            }
            m /= std::sqrt(len2);
            float dp = std::max(m.x * n1.x + m.y * n1.y, 0.25f);  // miter limit 4
            out[i] = m / dp;
        }
        return out;
    }

    // Draws a solid middle and a fading rim. Every point gives an inner vertex with full alpha and
    // an outer one with none, half a pixel to each side of the true edge. A fan fills the inner
    // ring and two triangles per side make the rim, so a rectangle takes 8 vertices and 10
    // triangles. The fan is right for convex outlines only. If colors is given it must hold one
    // entry per point.
    void FillConvex(const std::vector<Vec2>& pts, const Vec4* colors, const Vec4& color) {
        const size_t n = pts.size();
        if (n < 3) return;
        float area = 0.f;
        for (size_t i = 0; i < n; ++i) {
            const Vec2& a = pts[i];
            const Vec2& b = pts[(i + 1) % n];
            area += a.x * b.y - b.x * a.y;
        }
        // This is still twice the signed area, hence the half further down. A shape with no area
        // has no winding to tell outside from inside.
        if (std::abs(area) < 1e-9f) return;
        // With y down, a positive area runs clockwise on screen, and (d.y, -d.x) points outward.
        float sign = area > 0.f ? 1.f : -1.f;
        std::vector<Vec2> normals = PathNormals(pts, true, sign);
        float f = Feather() * 0.5f;
        // A shape's edge is in its vertices; the coverage program only reads the atlas's solid
        // block for it, and on a software renderer that read costs on every pixel. Large shapes
        // (panels, the crash flash) take the plain-colour program, the same pixels; small ones
        // stay in the text's batch, so a screen of buttons and labels is still one draw.
        const float scale = xf().Scale();
        // At scale 1 a 200 by 100 rectangle covers 20000 pixels, above the limit of 16384, and
        // takes mode 2; a 100 by 100 one stays in mode 0. At scale 2 that smaller one counts as
        // 40000 and takes mode 2 as well.
        Batch& b = BatchFor(0, std::abs(area) * 0.5f * scale * scale > kFlatShapeArea ? 2 : 0);
        uint32_t base = static_cast<uint32_t>(verts.size());
        for (size_t i = 0; i < n; ++i) {
            const Vec4& c = colors ? colors[i] : color;
            Vert(pts[i] - normals[i] * f, WhiteUV(), c, 1.f);
            Vert(pts[i] + normals[i] * f, WhiteUV(), c, 0.f);
        }
        // Inner vertices sit at even offsets from base and outer ones at odd offsets, which the
        // index sums here rely on.
        for (uint32_t i = 1; i + 1 < n; ++i) Tri(b, base, base + 2 * i, base + 2 * (i + 1));
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t j = (i + 1) % static_cast<uint32_t>(n);
            uint32_t in0 = base + 2 * i, out0 = in0 + 1, in1 = base + 2 * j, out1 = in1 + 1;
            Tri(b, in0, out0, out1);
            Tri(b, in0, out1, in1);
        }
    }

    // Puts four vertices across the line at each point: clear, solid, solid, clear. Neighbouring
    // points are joined by three strips, one fading in, one solid and one fading out.
    void Stroke(const std::vector<Vec2>& pts, bool closed, float thickness, const Vec4& color) {
        const size_t n = pts.size();
        if (n < 2 || thickness <= 0.f) return;
        std::vector<Vec2> normals = PathNormals(pts, closed, 1.f);
        float f = Feather();
        // The fade is centred on the line's true edge. A thickness of 3 with a 1 pixel feather is
        // solid to 1 on each side and clear at 2, so half coverage falls at 1.5.
        float half = std::max(thickness * 0.5f - f * 0.5f, 0.f);
        float a = thickness < f ? thickness / f : 1.f;  // hairlines fade instead of vanishing
        Batch& b = BatchFor(0, 0);
        uint32_t base = static_cast<uint32_t>(verts.size());
        for (size_t i = 0; i < n; ++i) {
            Vec2 nn = normals[i];
            Vert(pts[i] + nn * (half + f), WhiteUV(), color, 0.f);
            Vert(pts[i] + nn * half, WhiteUV(), color, a);
            Vert(pts[i] - nn * half, WhiteUV(), color, a);
            Vert(pts[i] - nn * (half + f), WhiteUV(), color, 0.f);
        }
        size_t segs = closed ? n : n - 1;
        for (size_t s = 0; s < segs; ++s) {
            uint32_t i0 = base + static_cast<uint32_t>(4 * s);
            // The remainder joins a closed path's last point to its first. An open path has one
            // segment fewer and does not reach the wrap.
            uint32_t i1 = base + static_cast<uint32_t>(4 * ((s + 1) % n));
            for (uint32_t k = 0; k < 3; ++k) {
                Tri(b, i0 + k, i1 + k, i1 + k + 1);
                Tri(b, i0 + k, i1 + k + 1, i0 + k + 1);
            }
        }
    }

    // The count grows with the root of the radius, which keeps the gap between chord and curve
    // roughly constant. A full circle of radius 100 takes 40 pieces and a quarter of it 10; from
    // radius 1024 a full circle stays at 128.
    static int Segments(float radius, float sweepDeg) {
        int n = static_cast<int>(std::ceil(std::sqrt(std::max(radius, 0.f)) * 4.f * std::abs(sweepDeg) / 360.f));
        return std::clamp(n, 3, 128);
    }

    // Returns segs + 1 points with both ends included, so a full turn repeats its first point and
    // callers that close the path drop the last. Angles start at the right and, with y down, run
    // clockwise. rotDeg turns the finished ellipse about its centre.
    static std::vector<Vec2> Arc(Vec2 c, Vec2 radii, float startDeg, float sweepDeg, int segs, float rotDeg = 0.f) {
        std::vector<Vec2> pts;
        pts.reserve(static_cast<size_t>(segs) + 1);
        float cr = std::cos(rotDeg * kPi / 180.f), sr = std::sin(rotDeg * kPi / 180.f);
        for (int i = 0; i <= segs; ++i) {
            float t = (startDeg + sweepDeg * static_cast<float>(i) / static_cast<float>(segs)) * kPi / 180.f;
            Vec2 p(std::cos(t) * radii.x, std::sin(t) * radii.y);
            pts.push_back(c + Vec2(p.x * cr - p.y * sr, p.x * sr + p.y * cr));
        }
        return pts;
    }

    static std::vector<Vec2> RoundedPath(const Rect& r, float radius) {
        // At most half the shorter side, so opposite corners cannot overlap; a large radius gives
        // a pill shape.
        radius = std::clamp(radius, 0.f, std::min(r.w, r.h) * 0.5f);
        if (radius < 0.5f) return {r.min(), Vec2(r.x + r.w, r.y), r.max(), Vec2(r.x, r.y + r.h)};
        int segs = std::max(2, Segments(radius, 90.f));
        std::vector<Vec2> pts;
        auto corner = [&](Vec2 c, float start) {
            auto a = Arc(c, Vec2(radius), start, 90.f, segs);
            pts.insert(pts.end(), a.begin(), a.end());
        };
        // Corners go clockwise from the top right, and the straight sides arise from joining one
        // arc's end to the next one's start.
        corner(Vec2(r.x + r.w - radius, r.y + radius), -90.f);
        corner(Vec2(r.x + r.w - radius, r.y + r.h - radius), 0.f);
        corner(Vec2(r.x + radius, r.y + r.h - radius), 90.f);
        corner(Vec2(r.x + radius, r.y + radius), 180.f);
        return pts;
    }

    // Atlas slot for a glyph; null when the atlas is full.
    const AtlasSlot* Slot(const Font& font, int cp, const FontGlyph& g) {
        // A Unicode code point fits in 21 bits, so the font's id sits above it and the same
        // character in two fonts gets two slots.
        uint64_t key = (font.id() << 21) | static_cast<uint64_t>(cp & 0x1FFFFF);
        auto it = slots.find(key);
        if (it != slots.end()) return &it->second;
        // The spare texel to the right and below keeps linear filtering from mixing in a
        // neighbouring glyph.
        int w = g.width + 1, h = g.height + 1;
        // Tries the current row, then a new one. If no height is left the atlas doubles and the
        // test repeats, up to 4096. After that the caller gets null, and Begin clears the atlas
        // once the queue is empty.
        for (;;) {
            if (shelfX + w > atlasSize) {
                shelfY += shelfH;
                shelfX = 0;
                shelfH = 0;
            }
            if (shelfY + h <= atlasSize) break;
            if (atlasSize >= kAtlasMax) {
                if (!warnedFull) Log::Warning("Draw2D: glyph atlas full; it is rebuilt next frame");
                warnedFull = true;
                atlasResetPending = true;
                return nullptr;
            }
            Grow();
        }
        AtlasSlot s{shelfX, shelfY, g.width, g.height};
        for (int y = 0; y < g.height; ++y)
            std::memcpy(&atlas[static_cast<size_t>((s.y + y) * atlasSize + s.x)], &g.sdf[static_cast<size_t>(y * g.width)],
                        static_cast<size_t>(g.width));
        shelfX += w;
        shelfH = std::max(shelfH, h);
        // Widens the range instead of replacing it, as several glyphs may arrive before the next
        // upload.
        dirtyY0 = std::min(dirtyY0, s.y);
        dirtyY1 = std::max(dirtyY1, s.y + s.h);
        // Map entries do not move when others are added, so the pointer holds until ResetAtlas.
        return &slots.emplace(key, s).first->second;
    }

    void Grow() {
        // Keeps every slot where it is: queued glyph quads carry texel coordinates.
        int next = atlasSize * 2;
        std::vector<uint8_t> bigger(static_cast<size_t>(next) * static_cast<size_t>(next), 0);
        // Copied row by row because the row length changes: texel (10, 3) moves from index 3082 to
        // 6154 when 1024 becomes 2048.
        for (int y = 0; y < atlasSize; ++y)
            std::memcpy(&bigger[static_cast<size_t>(y * next)], &atlas[static_cast<size_t>(y * atlasSize)],
                        static_cast<size_t>(atlasSize));
        atlas.swap(bigger);
        // The shelf that did not fit continues on the wider rows.
        atlasSize = next;
        atlasResized = true;
        dirtyY0 = 0;
        dirtyY1 = atlasSize;
    }

    void UploadAtlas() {
        glBindTexture(GL_TEXTURE_2D, atlasTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // A new size needs new texture storage. Otherwise just the changed rows are sent, at full
        // width because they lie together in memory.
        if (atlasResized) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize, atlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
            atlasResized = false;
        } else if (dirtyY1 > dirtyY0) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyY0, atlasSize, dirtyY1 - dirtyY0, GL_RED, GL_UNSIGNED_BYTE,
                            &atlas[static_cast<size_t>(dirtyY0 * atlasSize)]);
        }
        // An empty range, set so that the first min and max in Slot take over the new glyph's
        // rows.
        dirtyY0 = atlasSize;
        dirtyY1 = 0;
    }

    struct Line {
        std::string_view text;
        float width;
    };

    // The lines are views into s, so s must outlive them. The loop runs one past the end to treat
    // it like a line break; there is therefore at least one line, and a trailing break adds an
    // empty one.
    std::vector<Line> Layout(const Font& font, std::string_view s, float size, float maxWidth, bool wrap) const {
        std::vector<Line> lines;
        size_t start = 0;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != '\n') continue;
            std::string_view para = s.substr(start, i - start);
            if (!wrap || font.LineWidth(para, size) <= maxWidth) {
                lines.push_back({para, font.LineWidth(para, size)});
            } else {
                // Greedy wrapping at spaces: lastBreak is the latest space tried. For "aa bb cc"
                // where "aa bb" just fits, the whole text is found too wide at the end, the line
                // is cut at the second space and "cc" remains. The space at the cut is dropped. A
                // single word wider than the box is kept whole and sticks out.
                size_t ls = 0, lastBreak = std::string_view::npos;
                for (size_t k = 0; k <= para.size(); ++k) {
                    if (k < para.size() && para[k] != ' ') continue;
                    std::string_view cand = para.substr(ls, k - ls);
                    if (font.LineWidth(cand, size) > maxWidth && lastBreak != std::string_view::npos) {
                        std::string_view line = para.substr(ls, lastBreak - ls);
                        lines.push_back({line, font.LineWidth(line, size)});
                        ls = lastBreak + 1;
                    }
                    lastBreak = k;
                }
                std::string_view rest = para.substr(std::min(ls, para.size()));
                lines.push_back({rest, font.LineWidth(rest, size)});
            }
            start = i + 1;
        }
        return lines;
    }

    // Lays out and queues the text once in one colour; DrawText calls it again for shadow and
    // outline with another offset and edge. A lower edge value takes in more of the distance field
    // and so gives fatter letters. lines must not be empty, or the height sum goes wrong.
    void GlyphPass(const Font& font, const std::vector<Line>& lines, const Rect& box, const TextStyle& st, Vec2 offset,
                   const Vec4& color, uint8_t edge, uint8_t soft) {
        const float size = st.size;
        // Glyph sizes, offsets and advances are stored for the font's base size; k brings them to
        // the wanted one.
        const float k = size / Font::kBaseSize;
        const float pitch = font.LineHeight(size) * st.lineSpacing;
        const float total = font.Ascent(size) + font.Descent(size) + pitch * static_cast<float>(lines.size() - 1);
        float top = box.y;
        if (st.valign == VAlign::Middle) top = box.y + (box.h - total) * 0.5f;
        if (st.valign == VAlign::Bottom) top = box.y + box.h - total;
        // Rounding local positions sharpens text only while a local unit is a screen pixel; under
        // a scale or a turn it would make the letters jump. The offset is added after rounding, so
        // shadow and fill keep their exact distance.
        const bool snap = std::abs(xf().Scale() - 1.f) < 1e-4f && std::abs(xf().b) < 1e-6f;
        for (size_t li = 0; li < lines.size(); ++li) {
            const Line& line = lines[li];
            float x = box.x;
            if (st.align == HAlign::Center) x = box.x + (box.w - line.width) * 0.5f;
            if (st.align == HAlign::Right) x = box.x + box.w - line.width;
            float baseline = top + font.Ascent(size) + pitch * static_cast<float>(li);
            if (snap) {
                x = std::round(x);
                baseline = std::round(baseline);
            }
            x += offset.x;
            baseline += offset.y;
            int prev = 0;
            // The loop has no step of its own: NextCodepoint moves i past the bytes it reads.
            for (size_t i = 0; i < line.text.size();) {
                int cp = Font::NextCodepoint(line.text, i);
                if (prev) x += font.Kerning(prev, cp, size);
                prev = cp;
                const FontGlyph& g = font.Glyph(cp);
                if (g.width > 0 && g.height > 0) {
                    // A glyph that finds no room is left out, but the pen still moves on below, so
                    // the rest of the line keeps its place.
                    if (const AtlasSlot* s = Slot(font, cp, g)) {
                        Batch& b = BatchFor(0, 0);
                        float x0 = x + g.offsetX * k, y0 = baseline + g.offsetY * k;
                        float x1 = x0 + static_cast<float>(g.width) * k, y1 = y0 + static_cast<float>(g.height) * k;
                        float u0 = static_cast<float>(s->x), v0 = static_cast<float>(s->y);
                        float u1 = u0 + static_cast<float>(s->w), v1 = v0 + static_cast<float>(s->h);
                        uint32_t i0 = Vert(Vec2(x0, y0), Vec2(u0, v0), color, 1.f, edge, soft);
                        uint32_t i1 = Vert(Vec2(x1, y0), Vec2(u1, v0), color, 1.f, edge, soft);
                        uint32_t i2 = Vert(Vec2(x1, y1), Vec2(u1, v1), color, 1.f, edge, soft);
                        uint32_t i3 = Vert(Vec2(x0, y1), Vec2(u0, v1), color, 1.f, edge, soft);
                        Tri(b, i0, i1, i2);
                        Tri(b, i0, i2, i3);
                    }
                }
                x += g.advance * k;
            }
        }
    }
};

Draw2D::Draw2D() : impl_(std::make_unique<Impl>()) {}
Draw2D::~Draw2D() = default;

Vec2 Draw2D::size() const { return impl_->frame; }
// False until a Flush with something queued has built the GL objects, and again after the context
// changes.
bool Draw2D::ready() const { return impl_->context != 0 && impl_->context == gl::LiveContext(); }
int Draw2D::lastDrawCalls() const { return impl_->lastDrawCalls; }
// Can be higher than the later lastDrawCalls, since Flush also skips batches whose clip is empty.
int Draw2D::queuedDrawCalls() const {
    int n = 0;
    for (auto& b : impl_->batches) n += b.count > 0 ? 1 : 0;
    return n;
}

void Draw2D::Begin(Vec2 frameSize) {
    impl_->frame = Vec2(std::max(frameSize.x, 1.f), std::max(frameSize.y, 1.f));
    // Waits for an empty queue, because queued glyph quads refer to places that a rebuilt atlas
    // gives to other glyphs.
    if (impl_->atlasResetPending && impl_->verts.empty()) {
        impl_->atlasResetPending = false;
        impl_->ResetAtlas();
    }
}

void Draw2D::FillRect(const Rect& r, const Vec4& color) {
    impl_->FillConvex({r.min(), Vec2(r.x + r.w, r.y), r.max(), Vec2(r.x, r.y + r.h)}, nullptr, color);
}

void Draw2D::FillRectGradient(const Rect& r, const Vec4& top, const Vec4& bottom) {
    // In the order of the corners below: top left, top right, bottom right, bottom left.
    const Vec4 c[4] = {top, top, bottom, bottom};
    impl_->FillConvex({r.min(), Vec2(r.x + r.w, r.y), r.max(), Vec2(r.x, r.y + r.h)}, c, top);
}

void Draw2D::FillRoundedRect(const Rect& r, float radius, const Vec4& fill, float outline, const Vec4& outlineColor) {
    if (r.w <= 0.f || r.h <= 0.f) return;
    impl_->FillConvex(Impl::RoundedPath(r, radius), nullptr, fill);
    if (outline > 0.f) StrokeRoundedRect(r, radius, outline, outlineColor);
}

void Draw2D::StrokeRoundedRect(const Rect& r, float radius, float thickness, const Vec4& color) {
    float h = thickness * 0.5f;
    // The path runs half a thickness inside r so the line's outer edge lies on r. With radius 10
    // and thickness 4 the path has radius 8, and its outer edge comes back to 10.
    Rect in = r.Inset(h);
    if (in.w <= 0.f || in.h <= 0.f) return;
    impl_->Stroke(Impl::RoundedPath(in, std::max(radius - h, 0.f)), true, thickness, color);
}

void Draw2D::FillCircle(Vec2 c, float radius, const Vec4& color) { FillEllipse(c, Vec2(radius), 0.f, color); }

void Draw2D::FillEllipse(Vec2 c, Vec2 radii, float rotationDeg, const Vec4& color) {
    if (radii.x <= 0.f || radii.y <= 0.f) return;
    // Counted from the size on screen, so an enlarged circle stays round.
    int segs = Impl::Segments(std::max(radii.x, radii.y) * impl_->xf().Scale(), 360.f);
    auto pts = Impl::Arc(c, radii, 0.f, 360.f, segs, rotationDeg);
    pts.pop_back();
    impl_->FillConvex(pts, nullptr, color);
}

void Draw2D::StrokeRing(Vec2 c, float radius, float thickness, const Vec4& color, float startDeg, float sweepDeg) {
    if (radius <= 0.f) return;
    sweepDeg = std::clamp(sweepDeg, -360.f, 360.f);
    bool full = std::abs(sweepDeg) >= 360.f;
    int segs = Impl::Segments(radius * impl_->xf().Scale(), sweepDeg);
    auto pts = Impl::Arc(c, Vec2(radius), startDeg, sweepDeg, segs);
    // A full ring is closed, so the repeated end point goes; a part ring stays open and has square
    // ends.
    if (full) pts.pop_back();
    impl_->Stroke(pts, full, thickness, color);
}

void Draw2D::FillPie(Vec2 c, float radius, const Vec4& color, float startDeg, float sweepDeg) {
    sweepDeg = std::clamp(sweepDeg, -360.f, 360.f);
    if (std::abs(sweepDeg) >= 360.f) return FillCircle(c, radius, color);
    // Convex pieces of at most 180 degrees each.
    int pieces = std::abs(sweepDeg) > 180.f ? 2 : 1;
    // A sweep of 270 becomes two slices of 135, each closed through the centre; a negative sweep
    // gives negative slices.
    float part = sweepDeg / static_cast<float>(pieces);
    for (int p = 0; p < pieces; ++p) {
        auto pts = Impl::Arc(c, Vec2(radius), startDeg + part * static_cast<float>(p), part,
                             Impl::Segments(radius * impl_->xf().Scale(), part));
        pts.push_back(c);
        impl_->FillConvex(pts, nullptr, color);
    }
}

void Draw2D::DrawLine(Vec2 a, Vec2 b, float thickness, const Vec4& color) { impl_->Stroke({a, b}, false, thickness, color); }

void Draw2D::DrawPolyline(const std::vector<Vec2>& points, float thickness, const Vec4& color, bool closed) {
    impl_->Stroke(points, closed, thickness, color);
}

void Draw2D::FillConvex(const std::vector<Vec2>& points, const Vec4& color) { impl_->FillConvex(points, nullptr, color); }

void Draw2D::FillConvex(const std::vector<Vec2>& points, const std::vector<Vec4>& colors) {
    // Too few colours for the points would be read past their end, so the shape becomes flat in
    // the first colour, or white if there is none.
    if (colors.size() < points.size()) return FillConvex(points, colors.empty() ? Vec4(1.f) : colors[0]);
    impl_->FillConvex(points, colors.data(), colors[0]);
}

void Draw2D::DrawImage(const std::shared_ptr<Texture>& texture, const Rect& dst, const Vec4& tint, const Rect& uv) {
    if (!texture) return;
    Impl& m = *impl_;
    Impl::Batch& b = m.BatchFor(texture->handle(), 1);
    // The batch holds just the GL handle, so the texture must stay alive until Flush. Comparing
    // with the last entry avoids piling up copies when one image is drawn repeatedly.
    if (m.keepAlive.empty() || m.keepAlive.back() != texture) m.keepAlive.push_back(texture);
    float u0 = uv.x, u1 = uv.x + uv.w, v0 = uv.y, v1 = uv.y + uv.h;
    // Such a texture has its first row at the bottom, so v is mirrored: 0 to 0.25 becomes 1 to
    // 0.75.
    if (texture->bottomUp()) {
        v0 = 1.f - v0;
        v1 = 1.f - v1;
    }
    uint32_t i0 = m.Vert(dst.min(), Vec2(u0, v0), tint, 1.f);
    uint32_t i1 = m.Vert(Vec2(dst.x + dst.w, dst.y), Vec2(u1, v0), tint, 1.f);
    uint32_t i2 = m.Vert(dst.max(), Vec2(u1, v1), tint, 1.f);
    uint32_t i3 = m.Vert(Vec2(dst.x, dst.y + dst.h), Vec2(u0, v1), tint, 1.f);
    m.Tri(b, i0, i1, i2);
    m.Tri(b, i0, i2, i3);
}

// xs and ys are fractions of r, and colors runs row by row with one entry per grid point. Three xs
// and two ys need 6 colours and make 2 cells of two triangles. Cells share their corner vertices,
// so colours blend without seams; the outer border has no soft edge. A colour count that does not
// match draws nothing.
void Draw2D::FillColorGrid(const Rect& r, const std::vector<float>& xs, const std::vector<float>& ys,
                           const std::vector<Vec4>& colors, const Vec4& tint) {
    if (r.w <= 0.f || r.h <= 0.f || xs.size() < 2 || ys.size() < 2 || colors.size() != xs.size() * ys.size()) return;
    const size_t across = xs.size();
    const uint32_t columns = static_cast<uint32_t>(xs.size() - 1), rows = static_cast<uint32_t>(ys.size() - 1);
    Impl& m = *impl_;
    Impl::Batch& b = m.BatchFor(0, 2);
    const uint32_t base = static_cast<uint32_t>(m.verts.size());
    for (size_t y = 0; y < ys.size(); ++y)
        for (size_t x = 0; x < across; ++x)
            m.Vert(Vec2(r.x + r.w * xs[x], r.y + r.h * ys[y]), Impl::WhiteUV(), colors[y * across + x] * tint, 1.f);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x) {
            const uint32_t i0 = base + y * static_cast<uint32_t>(across) + x, i1 = i0 + 1;
            const uint32_t i3 = i0 + static_cast<uint32_t>(across), i2 = i3 + 1;
            m.Tri(b, i0, i1, i2);
            m.Tri(b, i0, i2, i3);
        }
}

Vec2 Draw2D::MeasureText(const Font& font, std::string_view utf8, float size) const { return font.Measure(utf8, size); }

void Draw2D::DrawText(const Font& font, std::string_view utf8, const Rect& box, const TextStyle& st) {
    if (utf8.empty() || st.size <= 0.f) return;
    Impl& m = *impl_;
    auto lines = m.Layout(font, utf8, st.size, box.w, st.wrap);
    // Distance units per screen pixel at this size.
    const float unitsPerPx = Font::kSdfPerPixel * Font::kBaseSize / st.size / 255.f;
    // Moves the outline outward by lowering the threshold from 128. If a pixel spans 10 distance
    // units, a 2 pixel outline gives 108; beyond 12 pixels it stops at 8, so very thick outlines
    // at small sizes come out thinner than asked.
    auto edgeFor = [&](float px) { return static_cast<uint8_t>(std::clamp(128.f - px * unitsPerPx * 255.f, 8.f, 128.f)); };
    auto softFor = [&](float px) { return static_cast<uint8_t>(std::clamp(px * unitsPerPx * 255.f, 0.f, 120.f)); };
    // Drawn from back to front: the fill covers the inner part of the wider outline. The shadow
    // takes the outline's edge too, so it has the shape of the outlined letters.
    if (st.shadowOffset.x != 0.f || st.shadowOffset.y != 0.f)
        m.GlyphPass(font, lines, box, st, st.shadowOffset, st.shadowColor, edgeFor(st.outline), softFor(st.shadowSoftness));
    if (st.outline > 0.f) m.GlyphPass(font, lines, box, st, Vec2(0.f), st.outlineColor, edgeFor(st.outline), 0);
    m.GlyphPass(font, lines, box, st, Vec2(0.f), st.color, 128, 0);
}

// Cut down to the clip around it, so an inner clip cannot reveal more than the outer one. Clips
// are in frame pixels; the current transform does not move them.
void Draw2D::PushClip(const Rect& r) {
    Rect c = impl_->clips.empty() ? r : impl_->clips.back().Intersect(r);
    impl_->clips.push_back(c);
}
void Draw2D::PopClip() {
    if (!impl_->clips.empty()) impl_->clips.pop_back();
}
// Nested values multiply: 0.5 inside 0.5 draws at 0.25.
void Draw2D::PushOpacity(float a) { impl_->opacity.push_back(impl_->opacity.back() * std::clamp(a, 0.f, 1.f)); }
void Draw2D::PopOpacity() {
    if (impl_->opacity.size() > 1) impl_->opacity.pop_back();
}

void Draw2D::PushTransform(Vec2 pivot, float scale, float rotationDeg, Vec2 translate) {
    PushTransform(pivot, Vec2(scale), rotationDeg, translate);
}

void Draw2D::PushTransform(Vec2 pivot, Vec2 scale, float rotationDeg, Vec2 translate) {
    float cr = std::cos(rotationDeg * kPi / 180.f), sr = std::sin(rotationDeg * kPi / 180.f);
    // p' = pivot + translate + R * S * (p - pivot)
    Affine local{cr * scale.x, sr * scale.x, -sr * scale.y, cr * scale.y, 0.f, 0.f};
    // Chosen so the pivot stays put apart from translate: with pivot (10, 10) and scale 2 the
    // shift is -10, and 2 * 10 - 10 is 10 again.
    Vec2 t = pivot + translate - Vec2(local.a * pivot.x + local.c * pivot.y, local.b * pivot.x + local.d * pivot.y);
    local.tx = t.x;
    local.ty = t.y;
    // The new transform applies first and the enclosing one after it, so it works in the
    // coordinates of the group it is nested in.
    impl_->transforms.push_back(local.Then(impl_->transforms.back()));
}

void Draw2D::PopTransform() {
    if (impl_->transforms.size() > 1) impl_->transforms.pop_back();
}

void Draw2D::Flush() {
    Impl& m = *impl_;
    // Done before the early return as well, so a push without its pop does not carry over into the
    // next frame.
    m.clips.clear();
    m.opacity.assign(1, 1.f);
    m.transforms.assign(1, Affine{});
    // Without a usable context the queue is dropped rather than saved up. Glyphs already copied
    // stay in the CPU atlas and are uploaded by a later Flush.
    if (m.indices.empty() || !m.EnsureGl()) {
        m.lastDrawCalls = 0;
        m.verts.clear();
        m.indices.clear();
        m.batches.clear();
        m.keepAlive.clear();
        return;
    }
    m.UploadAtlas();
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    size_t vb = m.verts.size() * sizeof(Vertex), ib = m.indices.size() * sizeof(uint32_t);
    // Orphan and refill: the driver hands out fresh storage instead of waiting on the last frame.
    if (vb > m.vboBytes) m.vboBytes = std::max(vb, m.vboBytes * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vboBytes), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vb), m.verts.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    if (ib > m.iboBytes) m.iboBytes = std::max(ib, m.iboBytes * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.iboBytes), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), m.indices.data());

    glDisable(GL_DEPTH_TEST);
    // These depth, culling and blend settings stay in force after Flush; the scissor test and the
    // vertex array are reset at the end.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target keeps its coverage: half alpha over an opaque
    // pixel gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Uniforms belong to a program, so the frame size has to be set in all three.
    for (const Impl::Program& p : m.programs) {
        glUseProgram(p.id);
        glUniform2f(p.uFrame, m.frame.x, m.frame.y);
        glUniform1i(p.uTex, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    int calls = 0, mode = -1;
    for (const Impl::Batch& b : m.batches) {
        if (b.count == 0) continue;
        if (b.clipped) {
            if (b.clip.w <= 0.f || b.clip.h <= 0.f) continue;
            glEnable(GL_SCISSOR_TEST);
            // GL counts the scissor box from the bottom left: a clip at y 100 with height 50 in a
            // 600 high frame starts at 450.
            glScissor(static_cast<GLint>(std::floor(b.clip.x)), static_cast<GLint>(std::floor(m.frame.y - b.clip.y - b.clip.h)),
                      static_cast<GLsizei>(std::ceil(b.clip.w)), static_cast<GLsizei>(std::ceil(b.clip.h)));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : m.atlasTex);
        const Impl::Program& p = m.programs[b.mode == 1 || b.mode == 2 ? b.mode : 0];
        if (b.mode != mode) {
            mode = b.mode;
            glUseProgram(p.id);
        }
        // Divided by the size at draw time, so glyphs queued before the atlas grew still point at
        // their texels: 100 becomes 100/2048 after growing from 1024.
        float s = b.mode == 0 ? 1.f / static_cast<float>(m.atlasSize) : 1.f;
        glUniform2f(p.uUvScale, s, s);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(b.first) * sizeof(uint32_t)));
        ++calls;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    m.lastDrawCalls = calls;
    // Emptied after the draws, since keepAlive may hold the last reference to a texture. The
    // vectors keep their memory for the next frame.
    m.verts.clear();
    m.indices.clear();
    m.batches.clear();
    m.keepAlive.clear();
}

}  // namespace pileup
