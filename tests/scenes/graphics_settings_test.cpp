#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/core/Log.h"
#include "platform/services/Settings.h"
#include "scenes/GraphicsSettings.h"

namespace pileup {
namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One row of a first-start choice: the file as it was, the renderer, what is chosen, what the
// file holds after, and the error logged.
struct Choice {
    const char* what;
    const char* file;  // null: no file
    bool software;
    const char* fileAfter;  // null: the file must be as it was
    const char* logged;     // part of an error line, or null
};

template <typename T, typename Choose, typename Stored>
void CheckChoice(const Choice& r, T expected, Choose choose, Stored stored) {
    SCOPED_TRACE(r.what);
    Log::SetEcho(false);
    Log::Clear();
    Settings::Clear();
    test::ScratchDir dir;
    const std::string path = dir.File("settings.json");
    if (r.file) Write(path, r.file);
    Settings::LoadFile(path);
    EXPECT_EQ(choose(path, r.software), expected);
    if (r.fileAfter) {
        EXPECT_EQ(nlohmann::json::parse(test::ReadText(path)), nlohmann::json::parse(r.fileAfter));
        EXPECT_EQ(stored(), expected) << "the next start reads it back";
    } else if (r.file) {
        EXPECT_EQ(test::ReadText(path), r.file);
    }
    if (r.logged)
        EXPECT_TRUE(Log::Contains(r.logged, LogLevel::Error));
    else
        EXPECT_FALSE(Log::Contains("", LogLevel::Error));
}

// At first start the renderer decides and the choice is stored beside what the file held;
// a stored count is used as it stands; bad values and bad files are reported and kept.
TEST(GraphicsSettings, MsaaChosenFromTheRendererOnceAndStored) {
    struct Row {
        const char* what;
        const char* file;  // null: no file
        bool software;
        int samples;
        const char* fileAfter;  // null: the file must be as it was
        const char* logged;     // part of an error line, or null
    } rows[] = {
        {"first start, software", nullptr, true, 0, R"({"msaa":0})", nullptr},
        {"first start, GPU", R"({"show_fps": true})", false, 4, R"({"msaa":4,"show_fps":true})", nullptr},
        {"stored", R"({"msaa": 2})", true, 2, nullptr, nullptr},
        {"stored as text", R"({"msaa": "8"})", true, 8, nullptr, nullptr},
        {"one sample is none", R"({"msaa": 1})", false, 0, nullptr, nullptr},
        {"a count the GPU has no mode for", R"({"msaa": 3})", false, 4, nullptr, "must be 0, 1, 2, 4 or 8"},
        {"not a number", R"({"msaa": "lots"})", true, 0, nullptr, "\"msaa\" is not a number"},
        {"not a JSON object", "[1, 2", true, 0, nullptr, "is not a JSON object"},
    };
    for (const Row& r : rows)
        CheckChoice(Choice{r.what, r.file, r.software, r.fileAfter, r.logged}, r.samples, ChooseMsaa, StoredMsaa);
    Settings::Clear();
}

// The same for the shadows: a software renderer gets the blob under each car, a GPU the
// shadow map; what the file holds wins when it is "map" or "blob"; anything else is reported,
// left in the file, and the automatic kind is used.
TEST(GraphicsSettings, ShadowsChosenFromTheRendererOnceAndStored) {
    struct Row {
        const char* what;
        const char* file;  // null: no file
        bool software;
        ShadowKind kind;
        const char* fileAfter;  // null: the file must be as it was
        const char* logged;     // part of an error line, or null
    } rows[] = {
        {"first start, software", nullptr, true, ShadowKind::Blob, R"({"shadows":"blob"})", nullptr},
        {"first start, GPU", R"({"msaa": 4})", false, ShadowKind::Map, R"({"msaa":4,"shadows":"map"})", nullptr},
        {"stored map on a software renderer", R"({"shadows": "map"})", true, ShadowKind::Map, nullptr, nullptr},
        {"stored blob on a GPU", R"({"shadows": "blob"})", false, ShadowKind::Blob, nullptr, nullptr},
        {"an unknown kind", R"({"shadows": "ray traced"})", false, ShadowKind::Map, nullptr, "must be \"map\" or \"blob\""},
        {"a number", R"({"shadows": 1})", true, ShadowKind::Blob, nullptr, "must be \"map\" or \"blob\""},
        {"not a JSON object", "{\"shadows\": ", false, ShadowKind::Map, nullptr, "is not a JSON object"},
    };
    for (const Row& r : rows)
        CheckChoice(Choice{r.what, r.file, r.software, r.fileAfter, r.logged}, r.kind, ChooseShadows, StoredShadows);
    Settings::Clear();
}

}  // namespace
}  // namespace pileup
