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

// A box whose six faces are grids, so dents have vertices to move; drawn as a plain box
// until it is dented.
std::shared_ptr<Mesh> GridBox(Vec3 size, Vec4 color, int cells);
// A wheel: a cylinder lying along x.
std::shared_ptr<Mesh> Wheel(float radius);
// A trunk and a round crown, standing on the origin.
std::shared_ptr<Mesh> Tree(Vec4 crownColor);
std::shared_ptr<Mesh> Snowman();
// Dashed lane lines and solid edges along a road of `length` from z0, centred on zc.
std::shared_ptr<Mesh> LaneLines(float z0, float length, float zc);
std::shared_ptr<Mesh> PickUp(PickUpKind kind, Vec4 color);

}  // namespace pileup::template_meshes
