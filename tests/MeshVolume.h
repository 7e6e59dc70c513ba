#pragma once
// Signed volume of a triangle mesh: positive when its faces wind the engine's front-face way
// ((b-a) x (c-a) pointing out), and about the shape's volume when it is closed.
#include <glm/geometric.hpp>

#include "platform/core/Mesh.h"

namespace pileup::test {

inline float SignedVolume(const Mesh& m) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    double sum = 0.0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) sum += glm::dot(v[t[i]], glm::cross(v[t[i + 1]], v[t[i + 2]]));
    return static_cast<float>(sum / 6.0);
}

}  // namespace pileup::test
