/*
 * Loads a TrueType file, measures text with it and bakes glyph bitmaps on demand. Load hands the
 * bytes to stb_truetype and keeps the metrics in font units; the methods that take a size scale
 * them to pixels. Measure splits text into lines, and LineWidth decodes a line with NextCodepoint
 * and adds up Kerning and Advance. Advance goes through Glyph, so measuring a character also bakes
 * it into glyphs_, which changes inside const methods.
 */
#include "platform/gfx/Font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/Log.h"

namespace pileup {

struct Font::Info {
    stbtt_fontinfo info;
};

namespace {
uint64_t NextFontId() {
    static uint64_t next = 1;
    return next++;
}
}  // namespace

// Defined here because the unique_ptr to Info can only be destroyed where Info is a complete type.
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open font " + path;
        return nullptr;
    }
    std::shared_ptr<Font> f(new Font());
    // stb_truetype keeps a pointer into this buffer instead of copying it, so data_ must stay
    // unchanged as long as info_ is used.
    f->data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    f->info_ = std::make_unique<Info>();
    if (f->data_.size() < 12 || stbtt_GetFontOffsetForIndex(f->data_.data(), 0) < 0 ||
        !stbtt_InitFont(&f->info_->info, f->data_.data(), stbtt_GetFontOffsetForIndex(f->data_.data(), 0))) {
        if (error) *error = "not a TrueType font: " + path;
        return nullptr;
    }
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&f->info_->info, &a, &d, &g);
    f->ascent_ = static_cast<float>(a);
    f->descent_ = static_cast<float>(-d);
    f->lineGap_ = static_cast<float>(g);
    f->emScale_ = stbtt_ScaleForMappingEmToPixels(&f->info_->info, 1.f);
    f->path_ = path;
    f->id_ = NextFontId();
    return f;
}

std::shared_ptr<Font> Font::Default(bool bold) {
    static std::map<bool, std::shared_ptr<Font>> cache;
    auto it = cache.find(bold);
    if (it != cache.end()) return it->second;
    std::string path =
        bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string err;
    auto f = Load(path, &err);
    if (!f) Log::Error("Font: " + err);
    // A failed load is stored as null too, so the file is tried and the error logged once per
    // weight.
    cache[bold] = f;
    return f;
}

float Font::Ascent(float size) const { return ascent_ * emScale_ * size; }
float Font::Descent(float size) const { return descent_ * emScale_ * size; }
float Font::LineHeight(float size) const { return (ascent_ + descent_ + lineGap_) * emScale_ * size; }

float Font::Advance(int cp, float size) const { return Glyph(cp).advance * (size / kBaseSize); }

float Font::Kerning(int left, int right, float size) const {
    if (!info_->info.kern && !info_->info.gpos) return 0.f;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&info_->info, left, right)) * emScale_ * size;
}

float Font::LineWidth(std::string_view line, float size) const {
    float w = 0.f;
    int prev = 0;
    for (size_t i = 0; i < line.size();) {
        int cp = NextCodepoint(line, i);
        // Zero in prev marks the start of the line, where there is no pair to kern.
        if (prev) w += Kerning(prev, cp, size);
        w += Advance(cp, size);
        prev = cp;
    }
    return w;
}

Vec2 Font::Measure(std::string_view s, float size, float lineSpacing) const {
    float widest = 0.f;
    int lines = 1;
    size_t start = 0;
    // Running one step past the end closes the last line as well. Text ending in a line break
    // counts an extra empty line, and an empty string is one line of width zero.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            widest = std::max(widest, LineWidth(s.substr(start, i - start), size));
            if (i < s.size()) ++lines;
            start = i + 1;
        }
    }
    float h = Ascent(size) + Descent(size) + static_cast<float>(lines - 1) * LineHeight(size) * lineSpacing;
    return Vec2(widest, h);
}

const FontGlyph& Font::Glyph(int cp) const {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    FontGlyph g;
    const stbtt_fontinfo* fi = &info_->info;
    int index = stbtt_FindGlyphIndex(fi, cp);
    float scale = emScale_ * kBaseSize;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(fi, index, &adv, &lsb);
    g.advance = static_cast<float>(adv) * scale;
    int w = 0, h = 0, xo = 0, yo = 0;
    unsigned char* bmp =
        stbtt_GetGlyphSDF(fi, scale, index, kSdfPadding, static_cast<unsigned char>(kSdfOnEdge), kSdfPerPixel, &w, &h, &xo, &yo);
    // A blank glyph such as a space gives no bitmap; it is still cached, with its advance and zero
    // size.
    if (bmp) {
        g.width = w;
        g.height = h;
        g.offsetX = static_cast<float>(xo);
        g.offsetY = static_cast<float>(yo);
        g.sdf.assign(bmp, bmp + static_cast<size_t>(w) * static_cast<size_t>(h));
        stbtt_FreeSDF(bmp, nullptr);
    }
    // References into an unordered_map survive later inserts, so callers may hold the result while
    // other glyphs are baked.
    return glyphs_.emplace(cp, std::move(g)).first->second;
}

int Font::NextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A stray continuation byte or a sequence cut off by the end uses up one byte, so decoding can
    // pick up again at the next.
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    int cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = byte(i + static_cast<size_t>(k));
        if ((cc >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        // Each following byte adds six bits: E2 82 AC starts at 2, becomes 130, then 8364, which
        // is U+20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(len);
    return cp;
}

}  // namespace pileup
