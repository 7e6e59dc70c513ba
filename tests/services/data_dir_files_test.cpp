// The data dir's files are read only when regular and of sane size: a huge file, a link to a
// device or a folder in the way is reported, not read into memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/services/Analytics.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/Settings.h"

namespace pileup {
namespace {

namespace fs = std::filesystem;

enum class Bad { Huge, DevZero, Folder };

// A sparse file costs no disk: reading it whole would cost its size in memory.
void Plant(const std::string& path, Bad how) {
    switch (how) {
        case Bad::Huge:
            std::ofstream(path) << "{";
            fs::resize_file(path, 200u << 20);
            break;
        case Bad::DevZero: fs::create_symlink("/dev/zero", path); break;
        case Bad::Folder: fs::create_directories(path + "/inner"); break;
    }
}

const char* Says(Bad how) { return how == Bad::Huge ? "is larger than" : "is not a regular file"; }

class DataDirFilesTest : public ::testing::TestWithParam<Bad> {
protected:
    void SetUp() override {
        Log::Clear();
        Log::SetEcho(false);
        Settings::Clear();
    }
    void TearDown() override {
        Settings::Clear();
        Log::SetEcho(true);
    }
    test::ScratchDir dir;
};

TEST_P(DataDirFilesTest, SettingsAndTheRemoteCacheAreRefusedWithTheReason) {
    Plant(dir.File("settings.json"), GetParam());
    EXPECT_FALSE(Settings::LoadFile(dir.File("settings.json")));
    EXPECT_TRUE(Log::Contains(std::string("settings.json ") + Says(GetParam()), LogLevel::Error));

    Plant(dir.File("remote-config-cache.json"), GetParam());
    RemoteConfigOptions o;
    o.dataDir = dir.Path();
    RemoteConfigService rc(o);
    EXPECT_TRUE(Log::Contains(std::string("ignoring the cache"), LogLevel::Warning));
    EXPECT_TRUE(Log::Contains(Says(GetParam()), LogLevel::Warning));
}

TEST_P(DataDirFilesTest, ACrashReportIsTakenAtMostByItsHead) {
    const std::string report = CrashReporter::ReportPath(dir.Path());
    Plant(report, GetParam());
    auto r = CrashReporter::TakePendingReport(dir.Path());
    if (GetParam() == Bad::Huge) {
        ASSERT_TRUE(r.has_value());
        EXPECT_LE(r->text.size(), 65u * 1024);
        EXPECT_NE(r->text.find("report cut at 64 KB"), std::string::npos);
    } else {
        EXPECT_FALSE(r.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataDirFilesTest, ::testing::Values(Bad::Huge, Bad::DevZero, Bad::Folder), [](const auto& info) {
    return info.param == Bad::Huge ? "Huge" : info.param == Bad::DevZero ? "DevZero" : "Folder";
});

// Remote keys and settings keys are any text: a log line shows their start only.
TEST(DataDirFilesEdges, HugeKeysAreCutInLogLines) {
    test::ScratchDir dir;
    Log::Clear();
    Log::SetEcho(false);
    const std::string key(900 * 1024, 'k');
    int expectCut = 1;
#if !defined(__EMSCRIPTEN__)  // the web fetches over HTTP only, and node tests have no server
    {
        std::ofstream f(dir.File("served.json"));
        f << "{\"" << key << "\": {\"a\": 1}, \"costCoef\": 1.2}";
    }
    RemoteConfigOptions o;
    o.url = "file://" + dir.File("served.json");
    RemoteConfigService rc(o);
    rc.Fetch(0, nullptr);
    rc.WaitIdle();
    MainThread::Drain();
    ++expectCut;
#endif
    {
        std::ofstream f(dir.File("settings.json"));
        f << "{\"" << key << "\": [1]}";
    }
    Settings::LoadFile(dir.File("settings.json"));
    int cut = 0;
    for (auto& l : Log::Lines()) {
        EXPECT_LT(l.text.size(), 1000u) << l.text.substr(0, 200);
        cut += l.text.find("kkk...") != std::string::npos;
    }
    EXPECT_EQ(cut, expectCut);
    Settings::Clear();
    Log::SetEcho(true);
}

}  // namespace
}  // namespace pileup
