#pragma once
// Keeps its object unrotated in the world whatever its parent does.
#include "platform/core/Component.h"

namespace pileup {

class RotationFixer : public Component {
public:
    void LateUpdate() override;
};

}  // namespace pileup
