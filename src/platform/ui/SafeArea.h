#pragma once
// Lays its object out over the part of its parent inside the screen's safe area
// (Screen::safeArea), whatever its anchors say: put one under a full-screen canvas and build
// buttons and text inside it, so no notch, camera hole or system bar covers them, while
// backgrounds beside it still fill the screen.
#include "platform/ui/UIBehaviour.h"

namespace pileup {

class SafeArea : public UIBehaviour {
public:
    UIKind uiKind() const override { return UIKind::SafeArea; }
};

}  // namespace pileup
