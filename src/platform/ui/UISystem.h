#pragma once
// The UI draw pass: every enabled root canvas through Draw2D in draw order (see Canvas.h), with
// canvas-group opacity (PushOpacity), local scale and rotation (PushTransform) and the press scale
// of buttons; then the OnGUI hooks of IGuiDrawer components.
//
// The renderer integration either calls Draw(renderer.ui()) between Renderer::Begin and End, or
// sets a target and lets OnRender draw (the system must then run after Begin and before End).
#include "platform/core/Engine.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class Draw2D;

class UISystem : public EngineSystem {
public:
    static UISystem& Get();
    UISystem() : EngineSystem(SystemSlot::UIDraw) {}

    void SetTarget(Draw2D* target) { target_ = target; }
    Draw2D* target() const { return target_; }

    // Lays out for the Draw2D frame size and queues everything.
    void Draw(Draw2D& d);

    void OnRender() override;

    int lastElementCount() const { return lastElements_; }  // elements drawn by the last Draw

private:
    Draw2D* target_ = nullptr;
    int lastElements_ = 0;
};

class SceneRenderer;

// Adds the input-action poll, the event system and the draw pass to the engine (once).
void InstallUI();
// Draws the UI as one of the scene renderer's overlays (after the 3D scene); returns the overlay
// id (SceneRenderer::RemoveOverlay).
int AttachUI(SceneRenderer& renderer, int order = 0);

}  // namespace pileup
