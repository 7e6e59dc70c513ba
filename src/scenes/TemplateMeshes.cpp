#include "scenes/TemplateMeshes.h"

#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gfx/Primitives.h"

namespace pileup::template_meshes {

std::shared_ptr<Mesh> SharedMesh(const std::string& key, const std::function<std::shared_ptr<Mesh>()>& make) {
    static std::map<std::string, std::shared_ptr<Mesh>> cache;
    auto& slot = cache[key];
    if (!slot) {
        slot = make();
        slot->name = key;
    }
    return slot;
}

std::shared_ptr<Mesh> GridBox(Vec3 size, Vec4 color, int cells) {
    auto mesh = std::make_shared<Mesh>();
    const float d2r = math::kDeg2Rad;
    struct Face {
        Vec2 planeSize;
        Vec3 axis;
        float degrees;
        Vec3 offset;
    };
    const Face faces[] = {
        {{size.x, size.z}, {1, 0, 0}, 0.f, {0, size.y * 0.5f, 0}},     // top
        {{size.x, size.z}, {1, 0, 0}, 180.f, {0, -size.y * 0.5f, 0}},  // bottom
        {{size.x, size.y}, {1, 0, 0}, 90.f, {0, 0, size.z * 0.5f}},    // front (+z)
        {{size.x, size.y}, {1, 0, 0}, -90.f, {0, 0, -size.z * 0.5f}},  // back
        {{size.y, size.z}, {0, 0, 1}, -90.f, {size.x * 0.5f, 0, 0}},   // right (+x)
        {{size.y, size.z}, {0, 0, 1}, 90.f, {-size.x * 0.5f, 0, 0}},   // left
    };
    for (const Face& f : faces) {
        auto plane = primitives::Plane(f.planeSize, color, cells);
        Mat4 m = glm::translate(Mat4(1.f), f.offset);
        if (f.degrees != 0.f) m = glm::rotate(m, f.degrees * d2r, f.axis);
        primitives::Append(*mesh, *plane, m);
    }
    mesh->RecalculateBounds();
    // Until a dent the grids are flat faces: a plain box draws the same for 12 triangles.
    mesh->SetDrawProxy(primitives::Box(size, color));
    return mesh;
}

std::shared_ptr<Mesh> Wheel(float radius) {
    auto mesh = std::make_shared<Mesh>();
    auto tyre = primitives::Cylinder(radius, 0.3f, Vec4(0.08f, 0.08f, 0.09f, 1.f), 16);
    primitives::Append(*mesh, *tyre, glm::rotate(Mat4(1.f), -90.f * math::kDeg2Rad, Vec3(0, 0, 1)));
    auto hub = primitives::Cylinder(radius * 0.5f, 0.32f, Vec4(0.7f, 0.7f, 0.72f, 1.f), 8);
    primitives::Append(*mesh, *hub, glm::rotate(Mat4(1.f), -90.f * math::kDeg2Rad, Vec3(0, 0, 1)));
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Mesh> Tree(Vec4 crownColor) {
    auto tree = std::make_shared<Mesh>();
    primitives::Append(*tree, *primitives::Cylinder(0.3f, 2.f, Vec4(0.4f, 0.28f, 0.18f, 1.f), 8),
                       glm::translate(Mat4(1.f), Vec3(0.f, 1.f, 0.f)));
    primitives::Append(*tree, *primitives::Sphere(1.6f, crownColor, 6, 10), glm::translate(Mat4(1.f), Vec3(0.f, 3.2f, 0.f)));
    tree->RecalculateBounds();
    return tree;
}

std::shared_ptr<Mesh> Snowman() {
    auto m = std::make_shared<Mesh>();
    const Vec4 snow(0.97f, 0.97f, 1.f, 1.f);
    primitives::Append(*m, *primitives::Sphere(0.8f, snow, 8, 12), glm::translate(Mat4(1.f), Vec3(0, 0.8f, 0)));
    primitives::Append(*m, *primitives::Sphere(0.55f, snow, 8, 12), glm::translate(Mat4(1.f), Vec3(0, 2.f, 0)));
    primitives::Append(*m, *primitives::Box(Vec3(0.12f, 0.12f, 0.4f), Vec4(1.f, 0.5f, 0.1f, 1.f)),
                       glm::translate(Mat4(1.f), Vec3(0, 2.f, 0.6f)));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> LaneLines(float z0, float length, float zc) {
    auto lines = std::make_shared<Mesh>();
    const Vec4 white(0.95f, 0.95f, 0.92f, 1.f);
    auto dash = primitives::Box(Vec3(0.15f, 0.02f, 3.f), white);
    for (float x : {-4.f, 0.f, 4.f})
        for (float z = z0; z < z0 + length; z += 10.f)
            primitives::Append(*lines, *dash, glm::translate(Mat4(1.f), Vec3(x, 0.01f, z - zc)));
    auto edge = primitives::Box(Vec3(0.25f, 0.02f, length), white);
    for (float x : {-road::kHalfWidth + 0.4f, road::kHalfWidth - 0.4f})
        primitives::Append(*lines, *edge, glm::translate(Mat4(1.f), Vec3(x, 0.01f, 0.f)));
    return lines;
}

std::shared_ptr<Mesh> PickUp(PickUpKind kind, Vec4 color) {
    switch (kind) {
        case PickUpKind::Speed: {
            auto m = std::make_shared<Mesh>();
            for (float z : {-0.35f, 0.35f})
                primitives::Append(*m, *primitives::Box(Vec3(1.2f, 0.25f, 0.35f), color),
                                   glm::rotate(glm::translate(Mat4(1.f), Vec3(0, 0, z)), 0.785f, Vec3(0, 1, 0)));
            m->RecalculateBounds();
            return m;
        }
        case PickUpKind::Money: {
            auto m = std::make_shared<Mesh>();
            primitives::Append(*m, *primitives::Cylinder(0.6f, 0.15f, color, 20), glm::rotate(Mat4(1.f), 1.5708f, Vec3(1, 0, 0)));
            m->RecalculateBounds();
            return m;
        }
        case PickUpKind::Explode: break;
    }
    return primitives::Sphere(0.6f, color, 8, 14);
}

}  // namespace pileup::template_meshes
