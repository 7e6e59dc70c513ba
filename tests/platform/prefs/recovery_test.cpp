// A store that cannot be used is moved aside (never deleted), reported once, and the game
// starts from defaults.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <random>

#include "TempDir.h"
#include "platform/prefs/PrefStore.h"

namespace pileup {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds a well-formed SQLite file with the given schema, for stores that open as a database but
// hold no usable prefs table.
void MakeDb(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The fixed seed yields the same bytes on each run, so a failing case can be repeated.
std::string Garbage(size_t n) {
    std::mt19937 rng(1234);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// Files beside the store whose name says they were moved aside.
std::vector<fs::path> AsideFiles(const TempDir& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0) out.push_back(e.path());
    return out;
}

struct BadStore {
    const char* name;
    std::function<void(const std::string& path)> make;
};

class PrefStoreRecovery : public ::testing::TestWithParam<BadStore> {};

TEST_P(PrefStoreRecovery, MovesTheBadFileAsideAndStartsFromDefaults) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    GetParam().make(path);
    // Taken before Open, which moves the thing away. A folder has no bytes to compare, so for it
    // the test checks just that a folder arrived at the new place.
    const bool wasDir = fs::is_directory(path);
    const std::string before = wasDir ? "" : test::ReadFile(path);

    Log::Clear();
    {
        PrefStore s;
        EXPECT_TRUE(s.Open(path));
        EXPECT_TRUE(s.IsPersistent());
        EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
        auto aside = AsideFiles(dir);
        // ASSERT rather than EXPECT, because aside[0] is read below and would be out of range for
        // an empty list.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(Log::Contains(path, LogLevel::Error));
        EXPECT_TRUE(Log::Contains(aside[0].string(), LogLevel::Error)) << test::ErrorText();
        // The bad file is kept as it was.
        if (wasDir)
            EXPECT_TRUE(fs::is_directory(aside[0]));
        else
            EXPECT_TRUE(test::ReadFile(aside[0]) == before) << "the moved file differs from the bad file";

        EXPECT_FALSE(s.HasKey("Coin"));
        EXPECT_EQ(s.GetFloat("Coin", 5.f), 5.f);
        EXPECT_EQ(s.GetInt("Stat Money"), 0);
        EXPECT_TRUE(s.SetFloat("Coin", 12.5f));
    }
    // The fresh store is a good one: reopening is quiet and keeps what was set.
    Log::Clear();
    PrefStore s;
    EXPECT_TRUE(s.Open(path));
    EXPECT_EQ(test::ErrorLines(), 0) << test::ErrorText();
    EXPECT_EQ(s.GetFloat("Coin"), 12.5f);
    // Still the one from the first start, so the reopen moved nothing aside.
    EXPECT_EQ(AsideFiles(dir).size(), 1u);
}

// The cases go from bytes that are no database to valid databases without a usable prefs table: it
// is missing, has the wrong columns, or is a view. The folder case is not empty, so a simple
// remove could not clear it out of the way.
const BadStore kBadStores[] = {
    {"GarbageBytes", [](const std::string& p) { test::WriteFile(p, Garbage(8192)); }},
    {"ShortGarbage", [](const std::string& p) { test::WriteFile(p, Garbage(7)); }},
    {"NotSqlite", [](const std::string& p) { test::WriteFile(p, "{\"Coin\": 100, \"Stat Money\": 2}\n"); }},
    {"OtherTablesOnly", [](const std::string& p) { MakeDb(p, "CREATE TABLE scores (name TEXT, points INTEGER)"); }},
    {"PrefsTableWrongShape",
     [](const std::string& p) { MakeDb(p, "CREATE TABLE prefs (key TEXT, value INTEGER); INSERT INTO prefs VALUES ('Coin', 3)"); }},
    {"PrefsIsAView", [](const std::string& p) { MakeDb(p, "CREATE VIEW prefs AS SELECT 'a' AS key, 0 AS type, 1 AS value"); }},
    {"DamagedPages",
     [](const std::string& p) {
         {
             // The inner scope closes the store so that its rows are in the main file when it is
             // read. 50 values of 200 bytes make 10000 bytes, more than 8192, so the range
             // overwritten below exists in full.
             PrefStore s;
             ASSERT_TRUE(s.Open(p));
             for (int i = 0; i < 50; ++i) s.SetString("key " + std::to_string(i), std::string(200, 'x'));
         }
         std::string bytes = test::ReadFile(p);
         ASSERT_GT(bytes.size(), 8192u);
         bytes.replace(4096, 4096, Garbage(4096));  // the table's pages, header left intact
         test::WriteFile(p, bytes);
     }},
    {"DirectoryInTheWay", [](const std::string& p) { fs::create_directories(p + "/inner"); }},
};

// gtest wants these names unique and made of letters and digits, since they become part of the
// test name.
INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreRecovery, ::testing::ValuesIn(kBadStores),
                         [](const auto& info) { return std::string(info.param.name); });

// Side files of a bad store must not be replayed into (or linger beside) the fresh one.
TEST(PrefStoreRecoveryEdges, SideFilesOfABadStoreDoNotReachTheFreshOne) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    test::WriteFile(path, Garbage(4096));
    test::WriteFile(path + "-wal", Garbage(1000));
    test::WriteFile(path + "-journal", Garbage(1000));
    Log::Clear();
    {
        PrefStore s;
        EXPECT_TRUE(s.Open(path));
        EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
        // The -wal is not checked for absence, since the fresh store may have a log of its own
        // under that name.
        EXPECT_FALSE(fs::exists(path + "-journal"));
        EXPECT_TRUE(s.SetInt("Stat Money", 2));
    }
    Log::Clear();
    PrefStore s;
    EXPECT_TRUE(s.Open(path));
    EXPECT_EQ(test::ErrorLines(), 0) << test::ErrorText();
    EXPECT_EQ(s.GetInt("Stat Money"), 2);
}

TEST(PrefStoreRecoveryEdges, TwoBadStartsKeepBothFiles) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    // The second round overwrites the fresh store of the first, so two files must be moved aside
    // under different names.
    for (int i = 0; i < 2; ++i) {
        test::WriteFile(path, "not a database " + std::to_string(i));
        PrefStore s;
        EXPECT_TRUE(s.Open(path));
    }
    EXPECT_EQ(AsideFiles(dir).size(), 2u);
}

// A second game on the same data dir must neither move the live store aside nor write into it.
TEST(PrefStoreRecoveryEdges, StoreInUseElsewhereIsLeftAlone) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    PrefStore owner;
    ASSERT_TRUE(owner.Open(path));
    owner.SetFloat("Coin", 40.f);

    Log::Clear();
    PrefStore second;  // waits a bounded moment for the lock, then gives up
    EXPECT_FALSE(second.Open(path));
    EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
    EXPECT_TRUE(AsideFiles(dir).empty());
    EXPECT_FALSE(second.HasKey("Coin"));
    // The result is left open; what counts is that this 1 does not reach the owner's file, where
    // 41 is read at the end.
    second.SetFloat("Coin", 1.f);

    EXPECT_TRUE(owner.SetFloat("Coin", 41.f));
    // The owner must let go of the file first, or the reopening would be refused as the second
    // store was.
    owner.Close();
    PrefStore reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.GetFloat("Coin"), 41.f);
}

TEST(PrefStoreRecoveryEdges, UnwritableLocationFallsBackToMemory) {
    TempDir dir;
    // A plain file in the path stops folder creation even for root, which permission bits would
    // not.
    test::WriteFile(dir / "blocker", "a file where a folder should be");
    const std::string path = dir / "blocker/sub/prefs.db";
    Log::Clear();
    PrefStore s;
    EXPECT_FALSE(s.Open(path));
    EXPECT_FALSE(s.IsPersistent());
    EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
    EXPECT_TRUE(Log::Contains(path, LogLevel::Error));
    EXPECT_TRUE(Log::Contains("in memory", LogLevel::Error));
    // Open returned false, yet sets succeed, unlike on a store that was never opened: this one now
    // runs in memory.
    EXPECT_TRUE(s.SetFloat("Coin", 3.5f));
    EXPECT_EQ(s.GetFloat("Coin"), 3.5f);
    EXPECT_EQ(test::ReadFile(dir / "blocker"), "a file where a folder should be");
}

}  // namespace
}  // namespace pileup
