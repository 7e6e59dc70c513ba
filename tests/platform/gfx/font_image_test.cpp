// Fonts without GL, PNG files, and the demo picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "WebSkip.h"
#include "platform/core/Log.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"

#include "Demo.h"

namespace pileup::test {

namespace {
// The process id in the name keeps two test processes running at once from overwriting each
// other's files. Whoever writes the file also removes it.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("pileup-gfx-" + std::to_string(::getpid()) + "-" + name)).string();
}
}  // namespace

TEST(Font, LoadsAndMeasures) {
    auto f = Font::Default(false);
    ASSERT_TRUE(f);
    EXPECT_GT(f->Ascent(32), 20.f);
    EXPECT_GT(f->Descent(32), 3.f);
    EXPECT_LT(f->LineWidth("ii", 32), f->LineWidth("WW", 32));
    // Widths scale in proportion to the size, with no rounding to whole pixels: 64 is twice 32, so
    // the width doubles.
    EXPECT_NEAR(f->LineWidth("Level", 64), 2.f * f->LineWidth("Level", 32), 0.01f);
    // "Max" is narrower than "Level", so the second line leaves the width alone and adds one line
    // height.
    Vec2 one = f->Measure("Level", 32), two = f->Measure("Level\nMax", 32);
    EXPECT_FLOAT_EQ(one.x, two.x);
    EXPECT_NEAR(two.y - one.y, f->LineHeight(32), 1e-3f);
    EXPECT_FLOAT_EQ(f->Measure("", 32).x, 0.f);
}

TEST(Font, BadFilesAreReported) {
    std::string err;
    EXPECT_FALSE(Font::Load("/nonexistent/font.ttf", &err));
    EXPECT_NE(err.find("cannot open"), std::string::npos);
    std::string junk = TempPath("junk.ttf");
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before Load
    // opens the file.
    std::ofstream(junk) << "this is not a font at all";
    EXPECT_FALSE(Font::Load(junk, &err));
    EXPECT_NE(err.find("not a TrueType"), std::string::npos);
    std::remove(junk.c_str());
}

TEST(Font, DecodesUtf8AndReplacesBadBytes) {
    struct Case {
        std::string text;
        std::vector<int> codepoints;
    } cases[] = {
        {"A$", {'A', '$'}},
        {"\xC3\xA9", {0xE9}},             // é
        {"\xC4\x9F", {0x11F}},            // ğ
        {"\xE2\x82\xAC", {0x20AC}},       // €
        {"\xF0\x9F\x9A\x97", {0x1F697}},  // a car
        {"\xC3", {0xFFFD}},               // cut short
        {"\xFFz", {0xFFFD, 'z'}},
        {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        // The loop has no step of its own: NextCodepoint moves i, by at least one byte even on bad
        // input, or this would never end. In E2 28 A1, the 28 cannot continue E2, so E2 alone is
        // replaced, '(' is read normally and the stray A1 is replaced too.
        for (size_t i = 0; i < c.text.size();) got.push_back(Font::NextCodepoint(c.text, i));
        EXPECT_EQ(got, c.codepoints) << c.text;
    }
}

TEST(Png, RoundTripsWithItsHeaderAndSize) {
    // Unequal odd sides, so swapped dimensions or padded rows would show.
    Image img(37, 21);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            uint8_t* p = img.at(x, y);
            // The largest values are 36 * 6 = 216 and 20 * 12 = 240, so nothing wraps and no two
            // pixels are alike; a flipped or shifted row breaks the comparison below.
            p[0] = static_cast<uint8_t>(x * 6);
            p[1] = static_cast<uint8_t>(y * 12);
            p[2] = 77;
            p[3] = 255;
        }
    std::string path = TempPath("roundtrip.png");
    std::string err;
    ASSERT_TRUE(SavePng(path, img, &err)) << err;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), 24);
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(sig, sig + 8, head));
    // Eight signature bytes, a four-byte length and a four-byte chunk type come first, so the
    // width starts at byte 16 and the height at 20, both big-endian.
    EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 37);  // IHDR width
    EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 21);
    Image back;
    ASSERT_TRUE(LoadPng(path, back, &err)) << err;
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 21);
    EXPECT_EQ(back.pixels, img.pixels);
    std::remove(path.c_str());
}

TEST(Png, FailuresSayWhy) {
    std::string err;
    EXPECT_FALSE(SavePng(TempPath("empty.png"), Image(), &err));
    EXPECT_EQ(err, "empty image");
    EXPECT_FALSE(SavePng("/nonexistent/dir/x.png", Image(2, 2), &err));
    EXPECT_NE(err.find("cannot write"), std::string::npos);
    Image out;
    EXPECT_FALSE(LoadPng("/nonexistent/x.png", out, &err));
    EXPECT_NE(err.find("cannot read"), std::string::npos);
}

TEST(Demo, WritesAPictureWithSomethingInIt) {
    PILEUP_SKIP_ON_WEB(web_skip::kNoGl);
    Log::SetEcho(false);
    const char* wanted = std::getenv("PILEUP_GFX_DEMO");  // set it to keep the picture
    std::string path = wanted ? wanted : TempPath("demo.png");
    std::string err;
    if (!WriteDemoScreenshot(path, 270, 480, &err)) GTEST_SKIP() << "no GL context: " << err;
    Image img;
    ASSERT_TRUE(LoadPng(path, img, &err)) << err;
    EXPECT_EQ(img.width, 270);
    EXPECT_EQ(img.height, 480);
    std::set<uint32_t> colors;
    // Every seventh pixel is enough. As 270 is not a multiple of 7, the sampled columns shift from
    // row to row.
    for (size_t i = 0; i < img.pixels.size(); i += 4 * 7)
        colors.insert(static_cast<uint32_t>(img.pixels[i] << 16 | img.pixels[i + 1] << 8 | img.pixels[i + 2]));
    // A blank picture would give a single colour.
    EXPECT_GT(colors.size(), 200u);
    if (!wanted) std::remove(path.c_str());
}

}  // namespace pileup::test
