#pragma once
// Holds the mesh an object shows. `mesh` hands out the object's own copy: the first use copies
// a shared mesh, so a dent written through it never shows on other objects of the same model.
// `sharedMesh()` reads the mesh without copying.
//
//   filter->SetSharedMesh(model);       // many objects, one mesh
//   filter->mesh = primitives::Box();   // this object's own mesh, no copy
//   filter->mesh->MutableVertices();    // copies a shared mesh first, then edits the copy
//   std::shared_ptr<Mesh> m = filter->mesh();  // the same, as a pointer
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Mesh.h"

namespace pileup {

class MeshFilter : public Component {
public:
    // The object's own mesh; reading it through -> or () makes the copy if still shared.
    class InstanceMesh {
    public:
        std::shared_ptr<Mesh> operator()() { return Own(); }
        Mesh* operator->() { return Own().get(); }
        Mesh& operator*() { return *Own(); }
        operator std::shared_ptr<Mesh>() { return Own(); }
        explicit operator bool() const { return mesh_ != nullptr; }
        InstanceMesh& operator=(std::shared_ptr<Mesh> m) {
            mesh_ = std::move(m);
            owned_ = true;
            return *this;
        }

    private:
        friend class MeshFilter;
        const std::shared_ptr<Mesh>& Own();
        std::shared_ptr<Mesh> mesh_;
        bool owned_ = false;
    };
    InstanceMesh mesh;

    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh.mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> m) {
        mesh.mesh_ = std::move(m);
        mesh.owned_ = false;
    }
    // True once the object has its own copy (or was given its own mesh).
    bool HasOwnMesh() const { return mesh.owned_ && mesh.mesh_; }
};

}  // namespace pileup
