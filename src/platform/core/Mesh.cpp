/*
 * Replaces a mesh's arrays and derives its normals and bounding box, either from every vertex or
 * from a list of moved ones. The local passes lean on caches: triangle lists per vertex, face
 * vectors, and counts of vertices on the box faces. The setters drop the caches that new data
 * outdates; edits through the mutable arrays drop nothing, so they must be followed by a full pass
 * or by local passes that list every moved vertex. Normals and bounds are separate steps, and only
 * the normal passes advance the change count.
 */
#include "platform/core/Mesh.h"

#include <algorithm>
#include <limits>

#include <glm/geometric.hpp>

namespace pileup {

void Mesh::SetVertices(std::vector<glm::vec3> v) {
    // The triangle lists depend on the indices and the vertex count, not on positions, so a
    // replacement of the same size keeps them.
    if (v.size() != vertices_.size()) adjacency_.reset();
    // Face vectors do depend on positions; emptied, they are rebuilt in full by the next local
    // normal pass. The normals themselves stay as they were until a normal pass runs.
    faces_.clear();
    vertices_ = std::move(v);
    RecalculateBounds();
    MarkChanged();
}

void Mesh::SetNormals(std::vector<glm::vec3> n) {
    normals_ = std::move(n);
    MarkChanged();
}

void Mesh::SetColors(std::vector<glm::vec4> c) {
    colors_ = std::make_shared<const std::vector<glm::vec4>>(std::move(c));
    MarkChanged();
}

void Mesh::SetTriangles(std::vector<uint32_t> t) {
    triangles_ = std::make_shared<const std::vector<uint32_t>>(std::move(t));
    adjacency_.reset();
    faces_.clear();
    MarkChanged();
}

void Mesh::RecalculateNormals() {
    normals_.assign(vertices_.size(), glm::vec3(0.f));
    const size_t n = vertices_.size();
    const std::vector<uint32_t>& tris = triangles();
    // Face vectors exist only once a local pass has run. From then on this pass refreshes them
    // too, or a later local pass would sum outdated ones.
    const bool keepFaces = !faces_.empty();
    if (keepFaces) faces_.resize(tris.size() / 3);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
        // VertexTriangles() skips the same triangles, so both normal passes sum the same faces.
        if (a >= n || b >= n || c >= n) continue;
        // Clockwise winding is front-facing in a left-handed frame: (b-a) x (c-a) points out.
        glm::vec3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        if (keepFaces) faces_[i / 3] = face;
        // The cross product is left unnormalized, so its length is twice the triangle's area and
        // larger faces weigh more: legs of 2 and 1 at a right angle add a vector of length 2, legs
        // of 1 and 1 one of length 1.
        normals_[a] += face;
        normals_[b] += face;
        normals_[c] += face;
    }
    for (auto& nrm : normals_) {
        float len = glm::length(nrm);
        // A vertex no triangle uses, or whose faces cancel out, has a zero sum; pointing it up
        // avoids dividing by zero.
        nrm = len > 0.f ? nrm / len : glm::vec3(0.f, 1.f, 0.f);
    }
    MarkChanged();
}

std::shared_ptr<Mesh> Mesh::Clone() const {
    if (!triangles().empty()) VertexTriangles();  // built once here, shared by every copy
    auto copy = std::make_shared<Mesh>(*this);
    // The marks are scratch for one mesh's passes. With stamp_ empty, the copy's first local pass
    // sizes and zeroes its own.
    copy->stamp_.clear();
    copy->touched_.clear();
    copy->pass_ = 0;
    return copy;
}

std::shared_ptr<const std::vector<glm::vec3>> Mesh::SharedVertices() const {
    // The size test catches a resize through MutableVertices(). Moving vertices in place without
    // MarkChanged() goes unnoticed here and returns the earlier positions.
    if (!sharedVertices_ || sharedAt_ != changeCount_ || sharedVertices_->size() != vertices_.size()) {
        sharedVertices_ = std::make_shared<const std::vector<glm::vec3>>(vertices_);
        sharedAt_ = changeCount_;
    }
    return sharedVertices_;
}

const Mesh::Adjacency& Mesh::VertexTriangles() const {
    const size_t n = vertices_.size();
    // In-place edits can change the vertex count without resetting the lists, so the size is
    // compared as well.
    if (adjacency_ && adjacency_->start.size() == n + 1) return *adjacency_;
    auto adj = std::make_shared<Adjacency>();
    adj->start.assign(n + 1, 0);
    const std::vector<uint32_t>& tris = triangles();
    auto valid = [&](size_t i) { return tris[i] < n && tris[i + 1] < n && tris[i + 2] < n; };
    // Each vertex is counted one slot late so that the running sum turns counts into offsets.
    // Triangles (0,1,2) and (0,2,3) give 0,2,1,2,1, then 0,2,3,5,6: vertex 2 owns entries 3 and 4.
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        if (valid(i))
            for (size_t k = 0; k < 3; ++k) ++adj->start[tris[i + k] + 1];
    for (size_t v = 0; v < n; ++v) adj->start[v + 1] += adj->start[v];
    adj->triangles.resize(adj->start[n]);
    // A write position per vertex, copied so that filling the lists does not shift the offsets in
    // start.
    std::vector<uint32_t> fill(adj->start.begin(), adj->start.end() - 1);
    // Walking the triangles in order keeps each vertex's list ascending: the full pass's order.
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        if (valid(i))
            for (size_t k = 0; k < 3; ++k) adj->triangles[fill[tris[i + k]]++] = static_cast<uint32_t>(i / 3);
    adjacency_ = std::move(adj);
    return *adjacency_;
}

void Mesh::RecalculateNormalsAround(const std::vector<uint32_t>& movedVertices) {
    const size_t n = vertices_.size();
    if (normals_.size() != n) {
        RecalculateNormals();
        return;
    }
    const Adjacency& adj = VertexTriangles();
    const size_t triCount = triangles().size() / 3;
    const glm::vec3* v = vertices_.data();
    const uint32_t* tri = triangles().data();
    if (faces_.size() != triCount) {
        // First use: every face vector from the vertices as they are; later passes refresh
        // only the faces with a moved corner.
        faces_.assign(triCount, glm::vec3(0.f));
        for (size_t t = 0; t < triCount; ++t) {
            const uint32_t a = tri[3 * t], b = tri[3 * t + 1], c = tri[3 * t + 2];
            if (a < n && b < n && c < n) faces_[t] = glm::cross(v[b] - v[a], v[c] - v[a]);
        }
    }
    // One array holds n vertex marks followed by triCount face marks; a change in either count
    // starts it afresh.
    if (stamp_.size() != n + triCount) {
        stamp_.assign(n + triCount, 0);
        pass_ = 0;
    }
    // A mark equal to the current pass number means visited, so nothing needs clearing between
    // calls. Zero is what unused marks hold, so it can't serve as a pass number.
    if (++pass_ == 0) {  // wrapped: forget every old mark
        std::fill(stamp_.begin(), stamp_.end(), 0);
        pass_ = 1;
    }
    const uint32_t pass = pass_;
    uint32_t* vertexSeen = stamp_.data();
    uint32_t* faceSeen = stamp_.data() + n;
    glm::vec3* faces = faces_.data();
    const uint32_t* start = adj.start.data();
    const uint32_t* around = adj.triangles.data();
    // The faces with a moved corner, by the full pass's expression, and every vertex on them.
    touched_.clear();
    for (uint32_t m : movedVertices) {
        if (m >= n) continue;
        if (vertexSeen[m] != pass) {  // also a vertex no triangle uses
            vertexSeen[m] = pass;
            touched_.push_back(m);
        }
        for (uint32_t k = start[m]; k < start[m + 1]; ++k) {
            const uint32_t t = around[k];
            // A face with two or three moved corners turns up once per corner but is computed
            // once.
            if (faceSeen[t] == pass) continue;
            faceSeen[t] = pass;
            const uint32_t a = tri[3 * t], b = tri[3 * t + 1], c = tri[3 * t + 2];
            faces[t] = glm::cross(v[b] - v[a], v[c] - v[a]);
            // Corners that did not move still need a new normal, because a face they share has
            // turned.
            for (uint32_t x : {a, b, c})
                if (vertexSeen[x] != pass) {
                    vertexSeen[x] = pass;
                    touched_.push_back(x);
                }
        }
    }
    // Their normals: the same face vectors summed in the same triangle order as the full pass.
    glm::vec3* normals = normals_.data();
    // Summing waits until every affected face is refreshed, since a vertex may also touch a face
    // reached through a later entry of the list.
    for (uint32_t x : touched_) {
        glm::vec3 sum(0.f);
        for (uint32_t k = start[x]; k < start[x + 1]; ++k) sum += faces[around[k]];
        const float len = glm::length(sum);
        normals[x] = len > 0.f ? sum / len : glm::vec3(0.f, 1.f, 0.f);
    }
    MarkChanged();
}

void Mesh::RecalculateBounds() {
    // The face counts belong to the previous box, so the next local bounds pass has to count
    // again.
    counted_ = false;
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    glm::vec3 lo = vertices_[0], hi = vertices_[0];
    for (const glm::vec3& v : vertices_) {
        lo.x = v.x < lo.x ? v.x : lo.x;
        lo.y = v.y < lo.y ? v.y : lo.y;
        lo.z = v.z < lo.z ? v.z : lo.z;
        hi.x = v.x > hi.x ? v.x : hi.x;
        hi.y = v.y > hi.y ? v.y : hi.y;
        hi.z = v.z > hi.z ? v.z : hi.z;
    }
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
    lo_ = lo;
    hi_ = hi;
}

void Mesh::SetBounds(const glm::vec3& lo, const glm::vec3& hi) {
    counted_ = false;
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
    lo_ = lo;
    hi_ = hi;
}

void Mesh::RecalculateBoundsAround(const std::vector<uint32_t>& movedVertices, const std::vector<glm::vec3>& oldVertices) {
    const size_t n = vertices_.size();
    // RecalculateBounds() must come first: it sets the corners and clears counted_. Exact
    // comparison works because each corner coordinate is copied from some vertex.
    auto countFaces = [&] {
        RecalculateBounds();
        for (int a = 0; a < 3; ++a) onLo_[a] = onHi_[a] = 0;
        for (const glm::vec3& v : vertices_)
            for (int a = 0; a < 3; ++a) {
                onLo_[a] += v[a] == lo_[a];
                onHi_[a] += v[a] == hi_[a];
            }
        counted_ = !vertices_.empty();
    };
    if (!counted_ || oldVertices.size() != n) {
        countFaces();
        return;
    }
    // One pass for all three axes: the unmoved vertices still on the low and high faces, and
    // the extremes of the moved ones; a second counts the moved ones on those extremes.
    const glm::vec3* now = vertices_.data();
    const glm::vec3* was = oldVertices.data();
    const glm::vec3 lo = lo_, hi = hi_;
    // How many listed vertices used to lie on each face. Each vertex may be listed only once, as a
    // repeat would be subtracted twice here and counted twice below.
    glm::ivec3 leftLo(0), leftHi(0);
    glm::vec3 mLo(std::numeric_limits<float>::infinity()), mHi(-std::numeric_limits<float>::infinity());
    int listed = 0;
    for (uint32_t m : movedVertices) {
        if (m >= n) continue;
        const glm::vec3 w = was[m], v = now[m];
        leftLo += glm::ivec3(w.x == lo.x, w.y == lo.y, w.z == lo.z);
        leftHi += glm::ivec3(w.x == hi.x, w.y == hi.y, w.z == hi.z);
        mLo = glm::vec3(v.x < mLo.x ? v.x : mLo.x, v.y < mLo.y ? v.y : mLo.y, v.z < mLo.z ? v.z : mLo.z);
        mHi = glm::vec3(v.x > mHi.x ? v.x : mHi.x, v.y > mHi.y ? v.y : mHi.y, v.z > mHi.z ? v.z : mHi.z);
        ++listed;
    }
    if (listed == 0) return;  // nothing listed moved
    glm::ivec3 mLoN(0), mHiN(0);
    for (uint32_t m : movedVertices) {
        if (m >= n) continue;
        const glm::vec3 v = now[m];
        mLoN += glm::ivec3(v.x == mLo.x, v.y == mLo.y, v.z == mLo.z);
        mHiN += glm::ivec3(v.x == mHi.x, v.y == mHi.y, v.z == mHi.z);
    }
    // Example: two vertices hold the low x face at 0 and both move to 0.5. None is left there, and
    // an unmoved vertex at 0.2 may now be the lowest, so only a full count can tell.
    for (int a = 0; a < 3; ++a) {
        const int unLo = onLo_[a] - leftLo[a], unHi = onHi_[a] - leftHi[a];
        // With no unmoved vertex left on a face, only a moved one at or beyond it settles it.
        if ((unLo <= 0 && mLo[a] > lo_[a]) || (unHi <= 0 && mHi[a] < hi_[a])) {
            countFaces();
            return;
        }
    }
    for (int a = 0; a < 3; ++a) {
        const int unLo = onLo_[a] - leftLo[a], unHi = onHi_[a] - leftHi[a];
        // The moved vertices own the face when no unmoved one remains or when they pass beyond it;
        // otherwise it stays and gains those landing exactly on it. With four vertices at 0,
        // moving one to 0.3 leaves a count of 3, while moving it to -0.1 puts the face at -0.1
        // with a count of 1.
        if (unLo <= 0 || mLo[a] < lo_[a]) {
            lo_[a] = mLo[a];
            onLo_[a] = mLoN[a];
        } else {
            onLo_[a] = unLo + (mLo[a] == lo_[a] ? mLoN[a] : 0);
        }
        if (unHi <= 0 || mHi[a] > hi_[a]) {
            hi_[a] = mHi[a];
            onHi_[a] = mHiN[a];
        } else {
            onHi_[a] = unHi + (mHi[a] == hi_[a] ? mHiN[a] : 0);
        }
    }
    bounds_.center = (lo_ + hi_) * 0.5f;
    bounds_.extents = (hi_ - lo_) * 0.5f;
}

}  // namespace pileup
