#pragma once
// The game's look in one place: palette and small builders for the UI trees (rounded panels with
// outlines and shadows, bold outlined text, icon badges, pill buttons). Sizes are canvas units of
// the 1080x1920 reference, y up.
#include <string>

#include "platform/core/MathTypes.h"
#include "platform/gfx/Draw2D.h"

namespace pileup {

class Button;
class GameObject;
class Text;
class Transform;
class UIImage;

namespace UIStyle {

constexpr Vec4 Hex(int rgb, float alpha = 1.f) {
    return Vec4(static_cast<float>((rgb >> 16) & 255) / 255.f, static_cast<float>((rgb >> 8) & 255) / 255.f,
                static_cast<float>(rgb & 255) / 255.f, alpha);
}

inline constexpr Vec4 kInk = Hex(0x1d2033);
inline constexpr Vec4 kWhite{1.f, 1.f, 1.f, 1.f};
inline constexpr Vec4 kGold = Hex(0xffc93c);
inline constexpr Vec4 kOrange = Hex(0xff9a2e);
inline constexpr Vec4 kRed = Hex(0xff4b4b);
inline constexpr Vec4 kGreen = Hex(0x35c46a);
inline constexpr Vec4 kBlue = Hex(0x3d8bff);
inline constexpr Vec4 kPurple = Hex(0x8a5cff);
inline constexpr Vec4 kGrey = Hex(0x9aa3b5);
inline constexpr Vec4 kCard = Hex(0xf4f7ff);

// The least room, in canvas units, the game's screens need: every canvas scales up to the largest
// size that still leaves this much inside the safe area (Canvas::minimumSize), so a landscape
// window keeps the portrait layout readable.
inline constexpr Vec2 kMinimumCanvas{1080.f, 1440.f};

// Anchor-and-pivot points.
inline constexpr Vec2 kCenter{0.5f, 0.5f};
inline constexpr Vec2 kTop{0.5f, 1.f};
inline constexpr Vec2 kBottom{0.5f, 0.f};
inline constexpr Vec2 kLeft{0.f, 0.5f};
inline constexpr Vec2 kRight{1.f, 0.5f};
inline constexpr Vec2 kTopLeft{0.f, 1.f};
inline constexpr Vec2 kTopRight{1.f, 1.f};

// A UI object placed at one point of its parent.
GameObject* Node(Transform* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size);
// A UI object filling its parent.
GameObject* Fill(Transform* parent, const std::string& name, float inset = 0.f);
// A UI object over the part of its parent inside the screen's safe area: buttons and text go
// under it, full-screen backgrounds beside it.
GameObject* SafeFill(Transform* parent, const std::string& name = "SafeArea");

// A rounded panel with an ink outline and a drop shadow.
UIImage* Panel(GameObject* go, const Vec4& fill, float radius, float outline = 8.f, float shadow = 12.f);
UIImage* AddPanel(Transform* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size, const Vec4& fill, float radius,
                  float outline = 8.f, float shadow = 12.f);
UIImage* AddIcon(Transform* parent, const std::string& name, Icon icon, Vec2 anchor, Vec2 position, float size,
                 const Vec4& color = kWhite);
// Bold text with an ink outline and a soft shadow (outline 0 for plain text).
Text* AddLabel(Transform* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 position, Vec2 size,
               float fontSize, const Vec4& color = kWhite, float outline = 6.f);
// A round badge with an icon in it.
UIImage* AddBadge(Transform* parent, const std::string& name, Icon icon, Vec2 anchor, Vec2 position, float size, const Vec4& fill);
// A pill button with a label; the button's graphic is the pill.
Button* AddButton(Transform* parent, const std::string& name, const std::string& label, Vec2 anchor, Vec2 position, Vec2 size,
                  const Vec4& fill, float fontSize = 72.f);
// A ribbon title: a coloured bar with a big outlined word.
GameObject* AddTitle(Transform* parent, const std::string& name, const std::string& text, Vec2 position, Vec2 size,
                     const Vec4& fill);

}  // namespace UIStyle
}  // namespace pileup
