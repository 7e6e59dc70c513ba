#pragma once
// CPU-side mesh: each object that can dent owns its own copy, so a dent on one car never shows
// on another car of the same model. The renderer re-uploads when ChangeCount() moves.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace pileup {

struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f};  // half size
    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.f; }
};

class Mesh {
public:
    std::string name;

    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<glm::vec3>& normals() const { return normals_; }
    const std::vector<glm::vec4>& colors() const { return colors_; }
    const std::vector<uint32_t>& triangles() const { return triangles_; }

    void SetVertices(std::vector<glm::vec3> v);
    void SetNormals(std::vector<glm::vec3> n);
    void SetColors(std::vector<glm::vec4> c);
    void SetTriangles(std::vector<uint32_t> t);
    // In-place edit of vertex positions; call MarkChanged() when done.
    std::vector<glm::vec3>& MutableVertices() { return vertices_; }
    std::vector<glm::vec3>& MutableNormals() { return normals_; }
    void MarkChanged() { ++changeCount_; }

    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }

    // Hint that the vertices change often (the renderer keeps a streaming buffer).
    void MarkDynamic() { dynamic_ = true; }
    bool IsDynamic() const { return dynamic_; }

    uint64_t ChangeCount() const { return changeCount_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    // A fresh instance with its own arrays (what "the mesh of this object" hands out).
    std::shared_ptr<Mesh> Clone() const { return std::make_shared<Mesh>(*this); }

private:
    std::vector<glm::vec3> vertices_;
    std::vector<glm::vec3> normals_;
    std::vector<glm::vec4> colors_;
    std::vector<uint32_t> triangles_;
    Bounds bounds_;
    bool dynamic_ = false;
    uint64_t changeCount_ = 1;
};

}  // namespace pileup
