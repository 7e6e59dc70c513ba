#pragma once
// Meshes built by code: boxes, planes, discs, cylinders, spheres. Triangles wind clockwise seen
// from outside (the engine's front face) and carry flat or smooth normals and one colour.
#include <memory>

#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"

namespace pileup::primitives {

// Axis-aligned box centred on `center`.
std::shared_ptr<Mesh> Box(Vec3 size = Vec3(1.f), Vec4 color = Vec4(1.f), Vec3 center = Vec3(0.f));
// A flat rectangle in the xz plane facing +y; `cells` splits it into a grid (for dents).
std::shared_ptr<Mesh> Plane(Vec2 size = Vec2(10.f), Vec4 color = Vec4(1.f), int cells = 1);
// A flat disc (or a ring when inner > 0) in the xz plane facing +y.
std::shared_ptr<Mesh> Disc(float radius, Vec4 color = Vec4(1.f), int segments = 48, float innerRadius = 0.f);
// Upright cylinder along y, centred on the origin.
std::shared_ptr<Mesh> Cylinder(float radius, float height, Vec4 color = Vec4(1.f), int segments = 24);
std::shared_ptr<Mesh> Sphere(float radius, Vec4 color = Vec4(1.f), int rings = 12, int segments = 24);

// Appends `part` (moved by `transform`) to `into`, keeping its colours.
void Append(Mesh& into, const Mesh& part, const Mat4& transform = Mat4(1.f));

}  // namespace pileup::primitives
