#pragma once
// Base of the UI components, so the layout walk can sort an object's components with one cast.
#include "platform/core/Component.h"

namespace pileup {

enum class UIKind { Other, Rect, Graphic, Selectable, Group, Canvas, WorldLabel, SafeArea };

class UIBehaviour : public Component {
public:
    virtual UIKind uiKind() const { return UIKind::Other; }
};

}  // namespace pileup
