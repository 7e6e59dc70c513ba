/*
 * Renders meshes to a transparent picture on the CPU, with a ground shadow and an outline. The
 * vertices are walked three times: for the world bounds that place the camera, for the projected
 * bounds that set the scale, and for lighting and rasterizing into a supersampled colour and depth
 * buffer. That buffer is averaged down to the picture size, and the last pass layers shadow,
 * outline and meshes for each pixel. The order is fixed, since the outline is grown from the
 * averaged coverage and the shadow uses the same projection.
 */
#include "platform/gfx/MeshPicture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

namespace pileup {

namespace {

struct ScreenVertex {
    float x, y;  // supersampled pixels, y down
    // 1/z rather than z is kept because it varies linearly across the screen, so the barycentric
    // weights can blend it directly.
    float invZ;  // 1 / distance along the view: larger is nearer
    Vec3 color;
};

// Straight-alpha "over" of `c` (coverage `a`) onto an RGBA float pixel.
void Over(Vec4& dst, Vec3 c, float a) {
    // Half-opaque white over half-opaque black gives alpha 0.5 + 0.5 * 0.5 = 0.75 and grey 0.5 /
    // 0.75 = 0.67. The colour is divided by the new alpha because it is stored unmultiplied.
    const float oa = a + dst.a * (1.f - a);
    if (oa <= 0.f) return;
    const Vec3 oc = (c * a + Vec3(dst) * dst.a * (1.f - a)) / oa;
    dst = Vec4(oc, oa);
}

}  // namespace

Image RenderMeshPicture(const std::vector<MeshPicturePart>& parts, int width, int height, const MeshPictureLook& look) {
    if (width <= 0 || height <= 0) return Image();
    Image out(width, height);
    // The scene's extent, for the camera and the ground under it.
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const MeshPicturePart& p : parts) {
        if (!p.mesh) continue;
        for (const Vec3& v : p.mesh->vertices()) {
            const Vec3 w = Vec3(p.model * Vec4(v, 1.f));
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
    }
    // With no vertices lo is still above hi, and the blank picture is returned at the requested
    // size.
    if (!(lo.x <= hi.x)) return out;
    const Vec3 centre = (lo + hi) * 0.5f;
    const float radius = std::max(glm::length(hi - lo) * 0.5f, 1e-3f);

    // A 3/4 view in the game's left-handed frame: the camera in front of the nose, turned round
    // toward +x and raised, looking at the centre.
    const float yaw = look.yaw * math::kDeg2Rad, pitch = look.pitch * math::kDeg2Rad;
    const Vec3 back(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    const float halfFov = std::clamp(look.fieldOfView, 5.f, 120.f) * 0.5f * math::kDeg2Rad;
    // At this distance the bounding sphere just touches the view cone: with a 60 degree field and
    // radius 1 the eye is 2 away. The field only sets the strength of perspective, as the size in
    // the picture comes from the fit below.
    const Vec3 eye = centre + back * (radius / std::sin(halfFov));
    const Vec3 fwd = -back;
    const Vec3 right = glm::normalize(glm::cross(Vec3(0.f, 1.f, 0.f), fwd));
    const Vec3 up = glm::cross(fwd, right);
    auto project = [&](Vec3 w) {
        const Vec3 d = w - eye;
        const float z = std::max(glm::dot(d, fwd), 1e-3f);
        return Vec3(glm::dot(d, right) / z, -glm::dot(d, up) / z, z);  // y down
    };

    // Fit what is seen (the car and the shadow's reach on the ground) into the picture.
    const Vec3 groundCentre(centre.x, lo.y, centre.z);
    const Vec2 shadowHalf = Vec2(hi.x - lo.x, hi.z - lo.z) * 0.5f * 1.4f;
    Vec2 slo(std::numeric_limits<float>::max()), shi(-std::numeric_limits<float>::max());
    auto extend = [&](Vec3 w) {
        const Vec3 s = project(w);
        slo = glm::min(slo, Vec2(s));
        shi = glm::max(shi, Vec2(s));
    };
    for (const MeshPicturePart& p : parts)
        if (p.mesh)
            for (const Vec3& v : p.mesh->vertices()) extend(Vec3(p.model * Vec4(v, 1.f)));
    // Sixteen points on the ellipse's rim stand in for the shadow, which takes up room only when
    // it is drawn.
    if (look.shadow > 0.f)
        for (int k = 0; k < 16; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / 16.f;
            extend(groundCentre + Vec3(std::cos(a) * shadowHalf.x, 0.f, std::sin(a) * shadowHalf.y));
        }
    const int ss = std::clamp(look.supersample, 1, 4);
    const int sw = width * ss, sh = height * ss;
    // The margin is a fraction per side and the outline a width in pixels per side: 200 wide with
    // margin 0.05 and outline 3 leaves 200 * 0.9 - 6 = 174.
    const float usableW = static_cast<float>(width) * (1.f - 2.f * look.margin) - 2.f * look.outline;
    const float usableH = static_cast<float>(height) * (1.f - 2.f * look.margin) - 2.f * look.outline;
    const Vec2 span = glm::max(shi - slo, Vec2(1e-6f));
    // The tighter axis decides, which keeps the proportions; the floor keeps the scale positive
    // when margins use up the picture.
    const float scale = std::max(std::min(usableW / span.x, usableH / span.y), 1e-3f) * static_cast<float>(ss);
    const Vec2 mid = (slo + shi) * 0.5f;
    auto toPixels = [&](Vec3 s) {
        return Vec2((s.x - mid.x) * scale + static_cast<float>(sw) * 0.5f, (s.y - mid.y) * scale + static_cast<float>(sh) * 0.5f);
    };

    // The car, lit per vertex as the game's shader lights it, with a touch of shine.
    std::vector<Vec4> colour(static_cast<size_t>(sw) * static_cast<size_t>(sh), Vec4(0.f));
    std::vector<float> depth(colour.size(), 0.f);  // 1/z of the nearest surface; 0: none
    Vec3 l = glm::dot(look.lightDirection, look.lightDirection) > 1e-6f ? glm::normalize(look.lightDirection) : Vec3(0, -1, 0);
    std::vector<ScreenVertex> sv;
    for (const MeshPicturePart& p : parts) {
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        const auto& verts = m.vertices();
        const auto& normals = m.normals();
        const auto& colors = m.colors();
        const auto& tris = m.triangles();
        // The inverse transpose keeps normals perpendicular to their surface when the model matrix
        // scales unevenly.
        const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(p.model)));
        sv.resize(verts.size());
        for (size_t i = 0; i < verts.size(); ++i) {
            const Vec3 w = Vec3(p.model * Vec4(verts[i], 1.f));
            Vec3 n = i < normals.size() ? nm * normals[i] : Vec3(0.f, 1.f, 0.f);
            n = glm::dot(n, n) > 1e-12f ? glm::normalize(n) : Vec3(0.f, 1.f, 0.f);
            const Vec4 base = (i < colors.size() ? colors[i] : Vec4(1.f)) * p.tint;
            const float diffuse = std::max(glm::dot(n, -l), 0.f);
            // An upward normal takes the sky colour, a downward one the ground colour and a
            // sideways one an even mix.
            const Vec3 ambient = glm::mix(look.ambientGround, look.ambientSky, n.y * 0.5f + 0.5f);
            const Vec3 h = glm::normalize(-l + glm::normalize(eye - w));
            const float shine = std::pow(std::max(glm::dot(n, h), 0.f), 28.f) * 0.3f;
            // Shine is added after the base colour is applied, so highlights are white on any
            // paint.
            const Vec3 c = Vec3(base) * (ambient + look.lightColor * diffuse) + Vec3(shine);
            const Vec3 s = project(w);
            const Vec2 px = toPixels(s);
            sv[i] = ScreenVertex{px.x, px.y, 1.f / s.z, glm::clamp(c, Vec3(0.f), Vec3(1.f))};
        }
        for (size_t t = 0; t + 2 < tris.size(); t += 3) {
            // A triangle with an index past the vertices is dropped, as it would read outside sv.
            if (tris[t] >= sv.size() || tris[t + 1] >= sv.size() || tris[t + 2] >= sv.size()) continue;
            const ScreenVertex &a = sv[tris[t]], &b = sv[tris[t + 1]], &c = sv[tris[t + 2]];
            const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (std::abs(area) < 1e-8f) continue;
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
            const int x1 = std::min(sw - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
            const int y1 = std::min(sh - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
            // The area is signed, and so are the edge products: -25 over -50 gives 0.5 just as 25
            // over 50 does, so inside weights come out positive for both windings.
            const float inv = 1.f / area;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                    // Barycentric weights; either winding (the shells are not all closed).
                    const float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
                    const float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
                    const float wc = 1.f - wa - wb;
                    if (wa < 0.f || wb < 0.f || wc < 0.f) continue;
                    const float iz = wa * a.invZ + wb * b.invZ + wc * c.invZ;
                    const size_t k = static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x);
                    // Larger is nearer, and the cleared 0 loses to a real surface; on a tie the
                    // triangle drawn first stays.
                    if (iz <= depth[k]) continue;
                    depth[k] = iz;
                    colour[k] = Vec4(a.color * wa + b.color * wb + c.color * wc, 1.f);
                }
        }
    }

    // Down to the picture: each pixel the mean of its samples, its alpha the car's coverage.
    std::vector<Vec4> car(static_cast<size_t>(width) * static_cast<size_t>(height), Vec4(0.f));
    const float perPixel = 1.f / static_cast<float>(ss * ss);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Vec3 sum(0.f);
            float cover = 0.f;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    const Vec4& c =
                        colour[static_cast<size_t>(y * ss + j) * static_cast<size_t>(sw) + static_cast<size_t>(x * ss + i)];
                    sum += Vec3(c) * c.a;
                    cover += c.a;
                }
            // Dividing by the covered samples, not by all of them, keeps empty ones from darkening
            // edges: three hits of four give their mean colour at alpha 0.75.
            car[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                cover > 0.f ? Vec4(sum / cover, cover * perPixel) : Vec4(0.f);
        }

    // Under it all the ground shadow, a soft ellipse; then the rim, the car's coverage grown.
    const Vec2 g = toPixels(project(groundCentre)) / static_cast<float>(ss);
    // The two half axes as picture-pixel offsets from the centre. A pixel's place is solved below
    // as a mix of them, which has no answer when they are parallel, hence the later test of det.
    Vec2 gx = toPixels(project(groundCentre + Vec3(shadowHalf.x, 0.f, 0.f))) / static_cast<float>(ss) - g;
    Vec2 gz = toPixels(project(groundCentre + Vec3(0.f, 0.f, shadowHalf.y))) / static_cast<float>(ss) - g;
    const float det = gx.x * gz.y - gx.y * gz.x;
    const int r = static_cast<int>(std::ceil(look.outline));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Vec4 px(0.f);
            const Vec2 p = Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - g;
            if (look.shadow > 0.f && std::abs(det) > 1e-6f) {
                // The pixel in the ellipse's own frame (its two half axes as projected).
                const Vec2 q((p.x * gz.y - p.y * gz.x) / det, (gx.x * p.y - gx.y * p.x) / det);
                const float d = glm::length(q);
                // Full strength up to 0.4 of the way out, then fading to nothing at the rim: 0.7
                // gives 0.3 / 0.6, half strength.
                const float a = look.shadow * std::clamp((1.f - d) / 0.6f, 0.f, 1.f);
                if (a > 0.f) px = Vec4(0.f, 0.f, 0.f, a);
            }
            if (r > 0) {
                float rim = 0.f;
                for (int dy = -r; dy <= r && rim < 1.f; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
                        const float dist = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                        // The half pixel softens the outer edge: for an outline of 2, a pixel 1.5
                        // away counts fully, 2 by half and 2.5 not at all.
                        const float reach = std::clamp(look.outline + 0.5f - dist, 0.f, 1.f);
                        if (reach <= 0.f) continue;
                        // The strongest neighbour wins instead of a sum, so the rim never gets
                        // denser than the coverage it grew from.
                        rim = std::max(
                            rim, car[static_cast<size_t>(yy) * static_cast<size_t>(width) + static_cast<size_t>(xx)].a * reach);
                    }
                if (rim > 0.f) Over(px, Vec3(look.outlineColor), rim * look.outlineColor.a);
            }
            const Vec4& c = car[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (c.a > 0.f) Over(px, Vec3(c), c.a);
            uint8_t* d = out.at(x, y);
            for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(std::lround(std::clamp(px[k], 0.f, 1.f) * 255.f));
        }
    return out;
}

}  // namespace pileup
