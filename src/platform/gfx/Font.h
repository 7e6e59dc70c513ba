#pragma once
// A TrueType font (stb_truetype). Glyphs are baked once, as signed distance fields at a base
// size, so any text size, outline and soft shadow come from the same bitmap. Sizes are in
// pixels per em. Needs no GL: measuring works anywhere; Draw2D packs the glyphs for drawing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/MathTypes.h"

namespace pileup {

struct FontGlyph {
    float advance = 0.f;  // at the base size, pixels
    // The distance bitmap and where its top-left sits relative to the pen on the baseline
    // (y down), at the base size.
    int width = 0, height = 0;
    float offsetX = 0.f, offsetY = 0.f;
    std::vector<uint8_t> sdf;  // 128 on the outline, more inside
};

class Font {
public:
    static constexpr float kBaseSize = 48.f;  // em size the glyphs are baked at
    static constexpr int kSdfPadding = 8;     // base pixels of distance kept around each glyph
    static constexpr float kSdfOnEdge = 128.f;
    static constexpr float kSdfPerPixel = kSdfOnEdge / kSdfPadding;  // distance units per base pixel

    // Null (and a reason) when the file is missing or not a font.
    static std::shared_ptr<Font> Load(const std::string& path, std::string* error = nullptr);
    // DejaVu Sans (or Bold) from the system's font folder; loaded once, null if absent.
    static std::shared_ptr<Font> Default(bool bold = false);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    uint64_t id() const { return id_; }
    const std::string& path() const { return path_; }

    float Ascent(float size) const;   // above the baseline, positive
    float Descent(float size) const;  // below the baseline, positive
    float LineHeight(float size) const;
    float Advance(int codepoint, float size) const;
    float Kerning(int left, int right, float size) const;
    // Width of the widest line and height of all lines ('\n' breaks lines).
    Vec2 Measure(std::string_view utf8, float size, float lineSpacing = 1.f) const;
    float LineWidth(std::string_view utf8Line, float size) const;

    // Baked glyph (made on first use); unknown characters give the font's missing glyph.
    const FontGlyph& Glyph(int codepoint) const;

    // Decodes one UTF-8 character at `i` and moves past it; bad bytes give U+FFFD.
    static int NextCodepoint(std::string_view s, size_t& i);

private:
    Font() = default;
    struct Info;
    std::unique_ptr<Info> info_;
    std::vector<unsigned char> data_;
    std::string path_;
    uint64_t id_ = 0;
    float ascent_ = 0.f, descent_ = 0.f, lineGap_ = 0.f;  // font units
    float emScale_ = 1.f;                                 // font units -> pixels for a 1 px em
    mutable std::unordered_map<int, FontGlyph> glyphs_;
};

}  // namespace pileup
