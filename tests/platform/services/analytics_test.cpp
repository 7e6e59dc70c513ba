/*
 * Tests two analytics backends in three settings: the writers of JSON lines on a scratch folder,
 * the in-memory ones swapped in through Services, and the desktop start that puts both files into
 * the data dir. Events are buffered and reach the disk on a Tick once a second has passed, on a
 * full buffer, on Flush or on destruction. The tests therefore read a file back only after
 * WaitWritten, Flush or the end of the writer's scope. Services is global, so a test that installs
 * backends there takes them out again at its end.
 */
#include "platform/services/Analytics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/core/Log.h"
#include "platform/services/Services.h"

namespace pileup {
namespace {

using nlohmann::json;

// Parsing is itself a check: a torn or half-written line ends the test with an exception instead
// of being skipped.
std::vector<json> ReadJsonLines(const std::string& path) {
    std::vector<json> out;
    for (auto& l : test::ReadLines(path)) out.push_back(json::parse(l));  // throws on a bad line
    return out;
}

class AnalyticsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is shared by the whole process and tests here count its lines, so what earlier
        // tests logged has to go first.
        Log::Clear();
        Log::SetEcho(false);
    }
    void TearDown() override { Log::SetEcho(true); }

    JsonlAnalyticsOptions Options() {
        JsonlAnalyticsOptions o;
        o.dataDir = dir.Path();
        // A fixed time makes the stamps predictable: 1'700'000'000 s after the Unix epoch is
        // 2023-11-14 22:13:20 UTC, and the quarter second shows as .250.
        o.wallClock = [] { return 1'700'000'000.25; };
        return o;
    }

    // Outlives the writers, which are locals of the test bodies, so a flush from a destructor
    // still comes before the folder object goes.
    test::ScratchDir dir;
};

TEST_F(AnalyticsFileTest, ServiceAWritesOneObjectPerEventOnTickAndFlush) {
    JsonlAnalyticsA a(Options());
    const std::string path = dir.File("analytics-a.jsonl");
    EXPECT_EQ(a.Path(), path);

    a.LogEvent("ABTestValues", "CostCoef", "1.17");
    // One value of each kind. 1 << 40 does not fit in 32 bits, so a narrowing on the way to the
    // file would show.
    a.LogEvent("ad_impression", {{"ad_platform", "desktop"}, {"value", 0.0123}, {"count", 3}, {"big", std::int64_t{1} << 40}});
    a.Tick(10.0);  // first tick: the clock starts here
    a.Tick(10.5);
    // Waits out any write under way, so an empty file means that none was started, not that one is
    // late.
    a.WaitWritten();
    EXPECT_TRUE(ReadJsonLines(path).empty()) << "nothing is written before a second has passed";

    // 11.0 - 10.0 is exactly one second, so the interval counts as passed when it is reached, not
    // only when it is exceeded.
    a.Tick(11.0);
    a.WaitWritten();
    auto lines = ReadJsonLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["ts"], "2023-11-14T22:13:20.250Z");
    EXPECT_EQ(lines[0]["event"], "ABTestValues");
    EXPECT_EQ(lines[0]["params"]["CostCoef"], "1.17");
    const json& p = lines[1]["params"];
    EXPECT_EQ(lines[1]["event"], "ad_impression");
    EXPECT_EQ(p["ad_platform"], "desktop");
    EXPECT_TRUE(p["value"].is_number_float());
    EXPECT_DOUBLE_EQ(p["value"].get<double>(), 0.0123);
    EXPECT_TRUE(p["count"].is_number_integer());
    EXPECT_EQ(p["count"], 3);
    EXPECT_EQ(p["big"].get<std::int64_t>(), std::int64_t{1} << 40);
    // Parameters keep the order they were given in.
    EXPECT_EQ(p.begin().key(), "ad_platform");

    // Names and texts as they stand, spaces, quotes, bad UTF-8 and all.
    a.LogEvent("REMOTE CONFIGS FETCHED SUCCESSFULLY (DEFAULT VALUES)", "not available", "say \"hi\"\n\xff");
    // No Tick and no WaitWritten here: Flush has to return with the line already in the file.
    a.Flush();
    lines = ReadJsonLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["event"], "REMOTE CONFIGS FETCHED SUCCESSFULLY (DEFAULT VALUES)");
    // The first 9 characters are say "hi" and the line break. What the bad byte becomes is left
    // open, as long as the line still parses.
    EXPECT_EQ(lines[2]["params"]["not available"].get<std::string>().substr(0, 9), "say \"hi\"\n");
}

TEST_F(AnalyticsFileTest, ServiceBWritesDesignErrorAndImpressionEvents) {
    const std::string path = dir.File("analytics-b.jsonl");
    {
        JsonlAnalyticsB b(Options());
        b.Initialize();
        b.DesignEvent("consent event:1");
        b.DesignEvent("Rich_Money_Event:LevelNo 3:LTV", 0.0123f);
        b.ErrorEvent(AnalyticsSeverity::Info, "Cost Coefficient: 1.17");
        b.ErrorEvent(AnalyticsSeverity::Warning, "CUSTOM ERROR: x");
        AdImpression imp{"rewarded_video", "sim", "inst", "DefaultRewarded", 0.01, std::nullopt};
        b.ImpressionRevenue(imp);  // not following yet: dropped
        b.FollowImpressionRevenue();
        b.ImpressionRevenue(imp);
        // Destruction flushes.
    }
    auto lines = ReadJsonLines(path);
    // One initialize, two design, two error, one follow_impressions and one impression make 7; the
    // impression sent before following leaves no line.
    ASSERT_EQ(lines.size(), 7u);
    for (auto& l : lines) EXPECT_TRUE(l.contains("ts"));
    EXPECT_EQ(lines[0]["type"], "initialize");
    EXPECT_EQ(lines[1]["type"], "design");
    EXPECT_EQ(lines[1]["event"], "consent event:1");
    EXPECT_FALSE(lines[1].contains("value"));
    EXPECT_EQ(lines[2]["event"], "Rich_Money_Event:LevelNo 3:LTV");
    EXPECT_EQ(lines[2]["value"].dump(), "0.0123");  // the float as it prints, not 0.01229999...
    EXPECT_EQ(lines[3]["type"], "error");
    EXPECT_EQ(lines[3]["severity"], "info");
    EXPECT_EQ(lines[3]["message"], "Cost Coefficient: 1.17");
    EXPECT_EQ(lines[4]["severity"], "warning");
    EXPECT_EQ(lines[5]["type"], "follow_impressions");
    EXPECT_EQ(lines[6]["type"], "impression");
    EXPECT_EQ(lines[6]["ad_unit"], "rewarded_video");
    EXPECT_DOUBLE_EQ(lines[6]["revenue"].get<double>(), 0.01);
    EXPECT_TRUE(lines[6]["lifetime_revenue"].is_null());
}

TEST_F(AnalyticsFileTest, LargeBufferIsHandedOffBeforeTheSecond) {
    JsonlAnalyticsOptions o = Options();
    o.bufferLimit = 200;
    JsonlAnalyticsA a(o);
    // No Tick or Flush follows, so only the buffer limit can start a write. An event holds at
    // least 116 characters (60 of x, 32 of names, 24 of time), so two of them pass 200. The last
    // event may still be buffered, hence at least 3 lines and not 5.
    for (int i = 0; i < 5; ++i) a.LogEvent("Level Completed", "Level 1 Playtime:", std::string(60, 'x'));
    a.WaitWritten();
    EXPECT_GE(test::ReadLines(a.Path()).size(), 3u);
}

TEST_F(AnalyticsFileTest, FailedWriteIsLoggedOnceAndEventsAreKept) {
    // A data dir that cannot exist: a plain file stands where its parent should be.
    const std::string blocker = dir.File("blocked");
    { std::ofstream(blocker) << "x"; }
    JsonlAnalyticsOptions o = Options();
    o.dataDir = blocker + "/data";
    JsonlAnalyticsA a(o);
    double t = 0;
    a.Tick(t);
    for (int i = 0; i < 10; ++i) {
        a.LogEvent("e", "i", std::to_string(i));
        // Each pass moves the clock a full second and then flushes, so writing is tried and fails
        // again and again while the log must keep to one message.
        a.Tick(t += 1.0);
        a.Flush();
    }
    EXPECT_EQ(Log::Count("Analytics: cannot write"), 1);
    EXPECT_TRUE(Log::Contains(o.dataDir, LogLevel::Error));

    // The folder becomes usable: nothing was lost.
    std::filesystem::remove(blocker);
    a.LogEvent("e", "i", "10");
    a.Flush();
    // The ten events held through the failed writes and this last one make 11.
    EXPECT_EQ(test::ReadLines(a.Path()).size(), 11u);
    EXPECT_TRUE(Log::Contains("again", LogLevel::Info));
}

// The files are rotated as the log is: the current one and one before it, never more than
// about twice the limit however long the game is played; every line stays whole.
TEST_F(AnalyticsFileTest, FilesRotateAtTheirLimitAcrossWritesAndStarts) {
    JsonlAnalyticsOptions o = Options();
    o.rotateBytes = 4096;
    const std::string path = dir.File("analytics-b.jsonl");
    std::size_t lines = 0;
    for (int start = 0; start < 3; ++start) {  // three launches
        JsonlAnalyticsB b(o);
        // Time and event text alone take at least 46 characters a line, so 200 lines come to over
        // 9200 bytes. Two files of 4096 cannot hold that, so every launch has to rotate and drop
        // old lines.
        for (int i = 0; i < 200; ++i) {
            b.DesignEvent("Rich_Money_Event:run " + std::to_string(start * 1000 + i));
            // Many small writes, so the limit is met while a file is in use and not just when it
            // is opened.
            if (i % 10 == 0) b.Flush();
        }
        b.Flush();
        lines += 200;
        ASSERT_TRUE(std::filesystem::exists(path + ".1"));
        EXPECT_LE(std::filesystem::file_size(path), 4096u);
        EXPECT_LE(std::filesystem::file_size(path + ".1"), 4096u);
    }
    const auto current = ReadJsonLines(path), before = ReadJsonLines(path + ".1");  // each line parses
    ASSERT_FALSE(current.empty());
    // The last launch has start 2 and its last event i 199: 2 * 1000 + 199 = 2199. The newest
    // event must be in the current file, not the rotated one.
    EXPECT_EQ(current.back()["event"], "Rich_Money_Event:run 2199");
    EXPECT_LT(current.size() + before.size(), lines);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    EXPECT_EQ(Log::Count("rotate"), 0);
}

TEST(AnalyticsMemoryTest, GameCodeReachesTheSwappedBackend) {
    auto a = std::make_shared<MemoryAnalyticsA>();
    auto b = std::make_shared<MemoryAnalyticsB>();
    // The test keeps its own shared pointers, so it can read the events after Services has let go
    // of the backends.
    Services::SetAnalyticsA(a);
    Services::SetAnalyticsB(b);

    Services::AnalyticsA().LogEvent("Level Completed", "Level 3 Playtime:", "59");
    Services::AnalyticsB().DesignEvent("Rich_Money_Event:LevelNo 3:playtime", 59.f);
    Services::AnalyticsB().ErrorEvent(AnalyticsSeverity::Info, "LEVEL TEKRARI VAR 3");
    Services::AnalyticsB().ImpressionRevenue({"banner", "sim", "b", "", 0.001, 0.5});  // not following

    ASSERT_EQ(a->Count("Level Completed"), 1);
    const AnalyticsParam* p = a->Events()[0].Param("Level 3 Playtime:");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::get<std::string>(p->value), "59");
    // The design and the error event; the impression is missing because FollowImpressionRevenue
    // was not called.
    ASSERT_EQ(b->Events().size(), 2u);
    EXPECT_EQ(b->Events()[0].value, 59.f);
    EXPECT_EQ(b->Count(AnalyticsBEvent::Kind::Error, "LEVEL TEKRARI VAR 3"), 1);

    // Back to the offline backends: calls are harmless.
    Services::SetAnalyticsA(nullptr);
    Services::SetAnalyticsB(nullptr);
    Services::AnalyticsA().LogEvent("x", "y", "z");
    Services::AnalyticsB().DesignEvent("x");
    // The event logged after the swap did not reach the old backend.
    EXPECT_EQ(a->Events().size(), 1u);
}

TEST(DesktopServicesTest, StartWritesAnalyticsIntoTheDataDir) {
    test::ScratchDir dir;
    DesktopServicesConfig c;
    c.dataDir = dir.Path();
    // Signal handlers belong to the whole process and would reach into the other tests.
    c.installCrashHandler = false;
    Services::StartDesktop(c);
    Services::AnalyticsA().LogEvent("ABTestValues", "CostCoef", "1.17");
    Services::AnalyticsB().Initialize();
    Services::Tick(0);
    // The first Tick only starts the writers' clock, so it is Flush that brings the lines to disk.
    Services::Flush();
    EXPECT_EQ(test::ReadLines(dir.File("analytics-a.jsonl")).size(), 1u);
    EXPECT_EQ(test::ReadLines(dir.File("analytics-b.jsonl")).size(), 1u);
    Services::Shutdown();
}

}  // namespace
}  // namespace pileup
