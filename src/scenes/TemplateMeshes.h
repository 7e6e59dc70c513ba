#pragma once
// The meshes the templates show, built by code. Objects of one look share one mesh (see
// SharedMesh); a dent copies the mesh for its own car first.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"
#include "scenes/TemplateTuning.h"

namespace pileup::template_meshes {

// The mesh cached under `key`, made by `make` the first time.
std::shared_ptr<Mesh> SharedMesh(const std::string& key, const std::function<std::shared_ptr<Mesh>()>& make);
size_t SharedMeshCount();  // meshes cached so far

// A box whose six faces are grids, so dents have vertices to move; drawn as a plain box
// until it is dented.
std::shared_ptr<Mesh> GridBox(Vec3 size, Vec4 color, int cells);
// A car's body shell in the chassis' frame (origin at the body's centre): rounded sides, a
// bonnet falling to the nose and a boot to the tail, wheel arches, bumpers, head and tail
// lights, and a cargo box when the style has one. About two thousand vertices, so a dent shows.
std::shared_ptr<Mesh> CarBody(const CarModelStyle& style);
// The cabin in its own frame (origin at its base's centre): glass all round under a painted
// roof, the windscreen and rear window leaning by the style's rakes.
std::shared_ptr<Mesh> CarCabin(const CarModelStyle& style);
// A wheel lying along x: tyre, rim and hub cap.
std::shared_ptr<Mesh> Wheel(float radius);
// A soft dark ellipse on the ground, one unit across, darkest in the middle.
std::shared_ptr<Mesh> BlobShadow();
// A trunk and a round crown, standing on the origin.
std::shared_ptr<Mesh> Tree(Vec4 crownColor);
// A pine of stacked cones, snow on the tips when `snow`.
std::shared_ptr<Mesh> Pine(Vec4 color, bool snow);
// A lumpy rock, a flat-topped mesa, a snow drift, a cactus.
std::shared_ptr<Mesh> Rock(Vec4 color, float size);
std::shared_ptr<Mesh> Mesa(Vec4 color, Vec3 size);
std::shared_ptr<Mesh> Drift(Vec4 color, Vec3 size);
std::shared_ptr<Mesh> Cactus(Vec4 color);
// A city block of `size` with rows of lit windows on its road-facing sides.
std::shared_ptr<Mesh> Building(Vec4 color, Vec4 windowColor, Vec3 size);
// Guard rail posts and a beam along `length` (centred on the origin, along z), lamp posts with
// a lamp head leaning toward the road (+x when `side` is -1).
std::shared_ptr<Mesh> GuardRail(float length);
std::shared_ptr<Mesh> LampPost(float side);
std::shared_ptr<Mesh> Snowman();
// Dashed lane lines and solid edges along a road of `length` from z0, centred on zc.
std::shared_ptr<Mesh> LaneLines(float z0, float length, float zc);
std::shared_ptr<Mesh> PickUp(PickUpKind kind, Vec4 color);

}  // namespace pileup::template_meshes
