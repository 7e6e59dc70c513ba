#pragma once
// Draws the MeshFilter of its object with the main camera while enabled and active.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"
#include "platform/core/Object.h"

namespace pileup {

class MeshFilter;

class MeshRenderer : public Component {
public:
    Vec4 color{1.f};     // tint over the vertex colours; alpha < 1 draws blended
    bool unlit = false;  // skips light and shade (markers, the blast circle)

    MeshFilter* filter();  // the MeshFilter on the same object, or null
    // Axis-aligned box around the mesh in world space (empty without a mesh).
    Bounds worldBounds();

    // Every renderer that is enabled on an active object, in the order they came on.
    static const std::vector<MeshRenderer*>& Active();

    void OnEnable() override;
    void OnDisable() override;
    ~MeshRenderer() override;

private:
    Ref<MeshFilter> filter_;
    bool listed_ = false;
};

}  // namespace pileup
