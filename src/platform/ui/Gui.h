#pragma once
// Immediate-mode drawing for overlays: a component that implements IGuiDrawer gets OnGUI once per
// drawn frame, after every canvas, and may call GuiLabel / GuiBox there. Rectangles are screen
// pixels with the origin at the TOP-LEFT, y down (as overlay code is written). Outside OnGUI the
// calls draw nothing.
#include <string_view>

#include "platform/gfx/Draw2D.h"
#include "platform/ui/Graphic.h"

namespace pileup {

class IGuiDrawer {
public:
    virtual ~IGuiDrawer() = default;
    virtual void OnGUI() = 0;
};

struct GuiStyle {
    float fontSize = 14.f;  // pixels per em
    TextAnchor alignment = TextAnchor::UpperLeft;
    Vec4 textColor{0.f, 0.f, 0.f, 1.f};
    bool bold = false;
    bool wordWrap = false;
    float outline = 0.f;  // pixels
    Vec4 outlineColor{1.f, 1.f, 1.f, 1.f};
};

void GuiLabel(const Rect& rect, std::string_view text, const GuiStyle& style = GuiStyle{});
void GuiBox(const Rect& rect, const Vec4& color, float cornerRadius = 0.f);
// True while OnGUI hooks run.
bool InGuiPass();

}  // namespace pileup
