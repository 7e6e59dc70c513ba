#pragma once
// CPU-side mesh: an object that dents gets its own copy at its first dent, so a dent on one car
// never shows on another car of the same model. The renderer re-uploads when ChangeCount() moves.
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
    const std::vector<glm::vec4>& colors() const { return colors_ ? *colors_ : kNoColors; }
    const std::vector<uint32_t>& triangles() const { return triangles_ ? *triangles_ : kNoTriangles; }

    void SetVertices(std::vector<glm::vec3> v);
    void SetNormals(std::vector<glm::vec3> n);
    void SetColors(std::vector<glm::vec4> c);
    void SetTriangles(std::vector<uint32_t> t);
    // In-place edit of vertex positions; call MarkChanged() when done.
    std::vector<glm::vec3>& MutableVertices() { return vertices_; }
    std::vector<glm::vec3>& MutableNormals() { return normals_; }
    void MarkChanged() { ++changeCount_; }

    void RecalculateNormals();
    // After only the listed vertices moved: recomputes the normals of every vertex that shares a
    // triangle with one of them (the same sums, in the same order, as RecalculateNormals) and
    // leaves the rest as they are. Falls back to the full pass when there are no normals yet.
    // Face vectors are kept between calls: after editing vertices any other way, call
    // RecalculateNormals (or list every moved vertex here).
    void RecalculateNormalsAround(const std::vector<uint32_t>& movedVertices);
    void RecalculateBounds();
    // After only the listed vertices moved from `oldVertices` (the whole array as it was): the
    // same bounds as RecalculateBounds, from the moved vertices alone while some unmoved vertex
    // still lies on each face of the box.
    void RecalculateBoundsAround(const std::vector<uint32_t>& movedVertices, const std::vector<glm::vec3>& oldVertices);
    // Bounds from a box the caller found round every vertex (the least and greatest of each
    // coordinate, as RecalculateBounds would find them).
    void SetBounds(const glm::vec3& lo, const glm::vec3& hi);
    const Bounds& bounds() const { return bounds_; }

    // A mesh that shows the same picture with fewer triangles (a plain box for a box of grids);
    // renderers draw it instead while this mesh is unchanged since the proxy was set. A copy
    // keeps it until its own first change (a dent).
    void SetDrawProxy(std::shared_ptr<Mesh> proxy) {
        proxy_ = std::move(proxy);
        proxyAt_ = changeCount_;
    }
    const std::shared_ptr<Mesh>& DrawProxy() const { return proxy_ && proxyAt_ == changeCount_ ? proxy_ : kNoProxy; }

    // A coarser mesh of the same shape for when this one shows small: renderers draw it while
    // this mesh's bounds span less than `screenShare` of the view's height, and only while this
    // mesh is unchanged since it was set (a dented car shows its dents at any distance). A copy
    // keeps it until its own first change.
    void SetDistantProxy(std::shared_ptr<Mesh> proxy, float screenShare) {
        distant_ = std::move(proxy);
        distantAt_ = changeCount_;
        distantShare_ = screenShare;
    }
    const std::shared_ptr<Mesh>& DistantProxy() const { return distant_ && distantAt_ == changeCount_ ? distant_ : kNoProxy; }
    float distantShare() const { return distantShare_; }
    // The distant proxy as it was set, whether this mesh changed since or not.
    const std::shared_ptr<Mesh>& DistantProxyAsSet() const { return distant_; }

    // How a distant proxy can take on its source's dents: each of its vertices moves with one
    // vertex of the source, keeping `offset` from it. Set on the proxy; a renderer keeps a
    // dented copy of the proxy per changed source (a dented car far away stays coarse).
    struct Follow {
        std::vector<uint32_t> source;   // per proxy vertex: the source vertex it moves with
        std::vector<glm::vec3> offset;  // ... and where it sits from it
        size_t sourceVertices = 0;      // the source's vertex count the map is for
    };
    void SetFollow(std::shared_ptr<const Follow> follow) { follow_ = std::move(follow); }
    const std::shared_ptr<const Follow>& follow() const { return follow_; }

    // Hint that the vertices change often (the renderer keeps a streaming buffer).
    void MarkDynamic() { dynamic_ = true; }
    bool IsDynamic() const { return dynamic_; }

    uint64_t ChangeCount() const { return changeCount_; }
    // The vertices as they stand, as one array that never changes: made on first call and
    // handed to every later caller (and to copies, until their own change) while the mesh is
    // unchanged, so the cars of one model keep their first positions in a single array.
    std::shared_ptr<const std::vector<glm::vec3>> SharedVertices() const;
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    // A fresh instance with its own arrays (what "the mesh of this object" hands out). The
    // triangles, colours and triangle lists per vertex, which never change with a dent, are
    // shared with the copy.
    std::shared_ptr<Mesh> Clone() const;

private:
    // For each vertex, the triangles (by number) that use it, in ascending order.
    struct Adjacency {
        std::vector<uint32_t> start;  // vertexCount + 1 offsets into `triangles`
        std::vector<uint32_t> triangles;
    };
    const Adjacency& VertexTriangles() const;

    std::vector<glm::vec3> vertices_;
    std::vector<glm::vec3> normals_;
    // Never edited in place (only replaced), so copies share them: a dent moves vertices only.
    std::shared_ptr<const std::vector<glm::vec4>> colors_;
    std::shared_ptr<const std::vector<uint32_t>> triangles_;
    static inline const std::vector<glm::vec4> kNoColors{};
    static inline const std::vector<uint32_t> kNoTriangles{};
    Bounds bounds_;
    // The box's corners and how many vertices lie on each of its six faces, once counted.
    glm::vec3 lo_{0.f}, hi_{0.f};
    int onLo_[3] = {0, 0, 0}, onHi_[3] = {0, 0, 0};
    bool counted_ = false;
    bool dynamic_ = false;
    uint64_t changeCount_ = 1;
    std::shared_ptr<Mesh> proxy_;
    uint64_t proxyAt_ = 0;
    std::shared_ptr<Mesh> distant_;
    uint64_t distantAt_ = 0;
    float distantShare_ = 0.f;
    std::shared_ptr<const Follow> follow_;
    static inline const std::shared_ptr<Mesh> kNoProxy{};
    mutable std::shared_ptr<const std::vector<glm::vec3>> sharedVertices_;  // as of sharedAt_
    mutable uint64_t sharedAt_ = 0;
    mutable std::shared_ptr<const Adjacency> adjacency_;  // built on first need, dropped with the topology
    std::vector<glm::vec3> faces_;                        // face vectors, kept once local passes use them
    std::vector<uint32_t> stamp_;                         // scratch: vertices, then faces, one pass has visited
    std::vector<uint32_t> touched_;                       // scratch: the vertices one pass recomputes
    uint32_t pass_ = 0;
};

}  // namespace pileup
