// The store file alone holds the progress; a lost, empty or damaged file or log is recovered
// or reported, never reset in silence; a store that cannot be written is shown and its changes
// are held and retried.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "NoRoom.h"
#include "TempDir.h"
#include "WebSkip.h"
#include "platform/prefs/PrefStore.h"

namespace pileup {
namespace {

namespace fs = std::filesystem;
using test::NoRoom;
using test::TempDir;

// rfind with position 0 matches at the start of the name alone. The list is sorted because
// directory_iterator promises no order.
std::vector<fs::path> Aside(const TempDir& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

int Warnings() {
    int n = 0;
    for (auto& l : Log::Lines()) n += l.level == LogLevel::Warning;
    return n;
}

// Fills the half-open range [from, to), storing i under "level i" so a later read can tell which
// writes survived. A failed ASSERT leaves this helper but not the calling test.
void Fill(PrefStore& s, int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_TRUE(s.SetInt("level " + std::to_string(i), i));
}

// A player's store as a killed process leaves it: the file and its log, copied while open.
struct Killed {
    std::string db, wal;
};

// Splits the data between file and log: KilledStore(10, 5) checkpoints level 0 to 9 into the file,
// then writes Coin and level 10 to 14, which stay in the log. With checkpointed at 0 no explicit
// checkpoint is made.
Killed KilledStore(int checkpointed, int afterwards) {
    TempDir dir;
    PrefStore s;
    EXPECT_TRUE(s.Open(dir / "prefs.db"));
    Fill(s, 0, checkpointed);
    if (checkpointed > 0) {
        EXPECT_TRUE(s.Checkpoint());
    }
    EXPECT_TRUE(s.SetFloat("Coin", 1250.f));
    Fill(s, checkpointed, checkpointed + afterwards);
    // Both files are read while s is still open; once its destructor has closed the store, the log
    // would no longer be as a killed process leaves it. dir outlives s because it is declared
    // first.
    return {test::ReadFile(dir / "prefs.db"), test::ReadFile(dir / "prefs.db-wal")};
}

TEST(PrefStoreDurability, TheStoreFileAloneHoldsEverythingAfterCloseCheckpointAndManyWrites) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    // Copies the main file without its log into a separate folder, so a value that lives in the
    // log alone reads back as its default there.
    auto fileAlone = [&](const std::function<void(PrefStore&)>& check) {
        TempDir copy;
        fs::copy_file(path, copy / "prefs.db");
        PrefStore c;
        ASSERT_TRUE(c.Open(copy / "prefs.db"));
        check(c);
    };
    {
        PrefStore s;
        ASSERT_TRUE(s.Open(path));
        Fill(s, 0, 150);  // past the periodic checkpoint
        // No Checkpoint call has been made yet, so level 99 must have reached the file through the
        // store's own checkpoint within the 150 writes. Later levels may still be in the log.
        fileAlone([](PrefStore& c) { EXPECT_EQ(c.GetInt("level 99", -1), 99); });
        ASSERT_TRUE(s.SetFloat("Coin", 77.f));
        ASSERT_TRUE(s.Checkpoint());
        // Checkpoint has to truncate the log as well as copy its pages; a log that was merely
        // marked for reuse would keep its size.
        EXPECT_EQ(fs::file_size(path + "-wal"), 0u);
        fileAlone([](PrefStore& c) {
            EXPECT_EQ(c.GetFloat("Coin"), 77.f);
            EXPECT_EQ(c.GetInt("level 149", -1), 149);
        });
        // Written after the checkpoint, so this value starts out in the log and reaches the file
        // by way of Close.
        ASSERT_TRUE(s.SetInt("Stat Money", 3));
        s.Close();
    }
    EXPECT_FALSE(fs::exists(path + "-wal") && fs::file_size(path + "-wal") > 0);
    fileAlone([](PrefStore& c) { EXPECT_EQ(c.GetInt("Stat Money"), 3); });
}

TEST(PrefStoreDurability, AKilledStoreReopensQuietlyWithEverything) {
    TempDir dir;
    const Killed k = KilledStore(10, 5);
    ASSERT_GT(k.wal.size(), 0u);
    test::WriteFile(dir / "prefs.db", k.db);
    test::WriteFile(dir / "prefs.db-wal", k.wal);
    // A process killed while appending leaves such a tail. It belongs to no finished commit, so it
    // must cause neither an error line nor a move aside.
    test::WriteFile(dir / "prefs.db-wal", k.wal + std::string(24, '\x01'));  // a frame header without its page
    Log::Clear();
    PrefStore s;
    ASSERT_TRUE(s.Open(dir / "prefs.db"));
    EXPECT_EQ(test::ErrorLines(), 0) << test::ErrorText();
    EXPECT_EQ(s.GetFloat("Coin"), 1250.f);
    EXPECT_EQ(s.GetInt("level 14", -1), 14);
    EXPECT_TRUE(Aside(dir).empty());
}

TEST(PrefStoreDurability, AnEmptyStoreFileBesideItsLogIsRebuiltFromTheLogAndBothAreKept) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "store file missing" : "store file empty");
        TempDir dir;
        // Nothing is checkpointed beforehand, so Coin and level 0 to 19 have to come out of the
        // log alone.
        const Killed k = KilledStore(0, 20);
        if (!missing) test::WriteFile(dir / "prefs.db", "");
        test::WriteFile(dir / "prefs.db-wal", k.wal);
        Log::Clear();
        {
            PrefStore s;
            ASSERT_TRUE(s.Open(dir / "prefs.db"));
            EXPECT_EQ(s.GetFloat("Coin"), 1250.f);
            EXPECT_EQ(s.GetInt("level 19", -1), 19);
            EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
            EXPECT_TRUE(Log::Contains("rebuilt it from the log", LogLevel::Error)) << test::ErrorText();
            EXPECT_TRUE(s.SetInt("after", 1));
        }
        // The log as it was is kept beside the store.
        const auto aside = Aside(dir);
        ASSERT_FALSE(aside.empty());
        bool kept = false;
        for (auto& p : aside) kept = kept || (p.string().ends_with("-wal") && test::ReadFile(p) == k.wal);
        EXPECT_TRUE(kept);
        Log::Clear();
        // The rebuild must be finished on disk: a second start finds an ordinary store, logs no
        // error and still has the value set after the rebuild.
        PrefStore again;
        ASSERT_TRUE(again.Open(dir / "prefs.db"));
        EXPECT_EQ(test::ErrorLines(), 0) << test::ErrorText();
        EXPECT_EQ(again.GetInt("after"), 1);
        EXPECT_EQ(again.GetFloat("Coin"), 1250.f);
    }
}

TEST(PrefStoreDurability, ADamagedLogIsReportedAndKeptAndWhatCameBeforeTheDamageStays) {
    struct Damage {
        const char* name;
        bool emptyStore;
        std::function<void(std::string&)> apply;
        const char* says;
    };
    // Offsets follow SQLite's log layout: a 32-byte header, then frames of a 24-byte header plus a
    // page. Index 32 + 24 + 100 = 156 is thus byte 100 of the first page, and XOR with a nonzero
    // value is sure to change it. Cutting 1000 bytes loses page data, unlike the bare frame header
    // that a killed store reopens with quietly.
    const Damage cases[] = {
        {"header garbage", false, [](std::string& w) { w.replace(0, 16, std::string(16, 'x')); }, "not a log header"},
        {"page bytes flipped", false, [](std::string& w) { w[32 + 24 + 100] ^= 0x5a; }, "fails its checksum"},
        {"cut mid-frame", false, [](std::string& w) { w.resize(w.size() - 1000); }, "cut short"},
        {"too short", false, [](std::string& w) { w.resize(20); }, "shorter than its header"},
        {"empty store, header garbage", true, [](std::string& w) { w.replace(0, 32, std::string(32, '\0')); },
         "is empty and its write-ahead log is damaged"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        const Killed k = KilledStore(30, 10);
        std::string wal = k.wal;
        d.apply(wal);
        test::WriteFile(dir / "prefs.db", d.emptyStore ? "" : k.db);
        test::WriteFile(dir / "prefs.db-wal", wal);
        Log::Clear();
        PrefStore s;
        ASSERT_TRUE(s.Open(dir / "prefs.db"));
        EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
        EXPECT_TRUE(Log::Contains(d.says, LogLevel::Error)) << test::ErrorText();
        if (!d.emptyStore) {
            EXPECT_EQ(s.GetInt("level 29", -1), 29);  // checkpointed before the damage
        }
        bool kept = false;
        for (auto& p : Aside(dir)) kept = kept || (p.string().ends_with("-wal") && test::ReadFile(p) == wal);
        EXPECT_TRUE(kept) << "the damaged log is not kept as it was";
        EXPECT_TRUE(s.SetInt("after", 2));
    }
}

TEST(PrefStoreDurability, OnAFullDiskChangesAreHeldReadBackRetriedAndToldOnce) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    {
        PrefStore s;
        ASSERT_TRUE(s.Open(path));
        ASSERT_TRUE(s.SetFloat("Coin", 10.f));
        ASSERT_TRUE(s.Checkpoint());  // an empty log: every later write must grow a file
        Log::Clear();
        {
            NoRoom full;
            // Forty failed sets, a failed delete and a failed checkpoint must add up to one error
            // line and one warning. The last run leaves Coin at 10 + 20 = 30 and CurrentLevel at
            // 20, the values read back below.
            for (int run = 1; run <= 20; ++run) {
                EXPECT_FALSE(s.SetFloat("Coin", 10.f + static_cast<float>(run)));
                EXPECT_FALSE(s.SetInt("CurrentLevel", run));
            }
            EXPECT_FALSE(s.DeleteKey("Stat Money"));
            EXPECT_FALSE(s.Checkpoint());
            full.End();
        }
        // NoRoom has ended, yet nothing has been written since, so the store still counts as
        // unable to save until a write succeeds.
        EXPECT_FALSE(s.CanSave());
        EXPECT_EQ(s.GetFloat("Coin"), 30.f);  // the held value, not the stored one
        EXPECT_EQ(s.GetInt("CurrentLevel"), 20);
        EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
        EXPECT_EQ(Warnings(), 1);
        EXPECT_TRUE(Log::Contains("Progress cannot be saved", LogLevel::Warning));
        // Room again: the next write takes every held change with it.
        EXPECT_TRUE(s.SetInt("Stat Explode", 2));
        EXPECT_TRUE(s.CanSave());
    }
    PrefStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.GetFloat("Coin"), 30.f);
    EXPECT_EQ(again.GetInt("CurrentLevel"), 20);
    EXPECT_EQ(again.GetInt("Stat Explode"), 2);
}

// A log that is a link (to a device, say) would swallow every change written through it.
TEST(PrefStoreDurability, ASideFileThatIsNoPlainFileIsMovedAsideBeforeUse) {
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(side);
        TempDir dir;
        const std::string path = dir / "prefs.db";
        {
            PrefStore s;
            ASSERT_TRUE(s.Open(path));
            ASSERT_TRUE(s.SetFloat("Coin", 40.f));
        }
        // create_symlink throws if the path exists, so this relies on the closed store having left
        // no side file. /dev/zero accepts writes and discards them, so a change sent there would
        // vanish without an error.
        fs::create_symlink("/dev/zero", path + side);
        Log::Clear();
        {
            PrefStore s;
            ASSERT_TRUE(s.Open(path));
            EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
            EXPECT_TRUE(Log::Contains("was not a plain file", LogLevel::Error));
            EXPECT_EQ(s.GetFloat("Coin"), 40.f);
            ASSERT_TRUE(s.SetFloat("Coin", 41.f));
        }
        PrefStore again;
        ASSERT_TRUE(again.Open(path));
        EXPECT_EQ(again.GetFloat("Coin"), 41.f);
        EXPECT_FALSE(fs::is_symlink(path + side));
    }
}

// An empty file with no log beside it has nothing to rebuild from, unlike the empty file with a
// log above, so a warning about starting from defaults is what remains.
TEST(PrefStoreDurability, AnEmptiedStoreFileIsSaidToStartOver) {
    TempDir dir;
    test::WriteFile(dir / "prefs.db", "");
    Log::Clear();
    PrefStore s;
    ASSERT_TRUE(s.Open(dir / "prefs.db"));
    EXPECT_TRUE(Log::Contains("was an empty file; started from defaults", LogLevel::Warning));
}

#if !defined(__EMSCRIPTEN__)
// Run in a child that cannot write (as nobody when the tests run as root, for whom file modes
// mean nothing): prints what failed and exits 1, or exits 0.
void AsReader(const std::string& dir, bool lockDir, const std::function<bool(std::string&)>& body) {
    if (::geteuid() == 0) {
        // Ownership of the folder and the group must change while the process is still root, so
        // setuid comes last. Owning the folder lets the chmod on it succeed afterwards. Exit code
        // 3 keeps a failed switch apart from a failed body.
        if (::chown(dir.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
    }
    ::chmod((dir + "/prefs.db").c_str(), 0444);
    ::chmod((dir + "/prefs.db-wal").c_str(), 0444);
    if (lockDir) ::chmod(dir.c_str(), 0555);
    std::string why;
    const bool ok = body(why);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(ok ? 0 : 1);
}
#endif

TEST(PrefStoreDurability, AReadOnlyStoreIsShownAndNeverMovedAside) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
#if !defined(__EMSCRIPTEN__)  // gtest has no death tests there
    for (int variant = 0; variant < 3; ++variant) {
        // Variant 0 has no log and a locked folder, variant 1 a log and a locked folder, variant 2
        // a log and a writable folder, where moving the store aside would be possible.
        const bool withLog = variant > 0, lockDir = variant < 2;
        SCOPED_TRACE(variant == 0 ? "closed cleanly" : variant == 1 ? "with the log of a killed run" : "only the files read-only");
        TempDir dir;
        // KilledStore(5, 3) leaves level 7 in the log, so the log variants must read it without
        // write access; the clean variant stores the same two values for the shared checks.
        const Killed k = KilledStore(5, 3);
        if (withLog) {
            test::WriteFile(dir / "prefs.db", k.db);
            test::WriteFile(dir / "prefs.db-wal", k.wal);
        } else {
            PrefStore s;
            ASSERT_TRUE(s.Open(dir / "prefs.db"));
            ASSERT_TRUE(s.SetFloat("Coin", 1250.f));
            ASSERT_TRUE(s.SetInt("level 7", 7));
            s.Close();
        }
        const std::string before = test::ReadFile(dir / "prefs.db");
        const std::string d = dir.Path();
        // The body runs in a child process, where gtest failures would not reach the parent, so it
        // returns a bool that AsReader turns into the exit code.
        EXPECT_EXIT(AsReader(d, lockDir,
                             [&](std::string& why) {
                                 Log::Clear();
                                 Log::SetEcho(false);
                                 PrefStore s;
                                 s.Open(d + "/prefs.db");
                                 why = test::ErrorText();
                                 if (!s.IsReadOnly() || s.CanSave()) return false;
                                 if (s.GetFloat("Coin") != 1250.f || s.GetInt("level 7", -1) != 7) return false;
                                 // Play goes on in memory.
                                 s.SetFloat("Coin", 5.f);
                                 if (s.GetFloat("Coin") != 5.f) return false;
                                 return test::ErrorLines() == 1 && Log::Contains("is read-only", LogLevel::Error);
                             }),
                    ::testing::ExitedWithCode(0), "");
        ::chmod(d.c_str(), 0755);
        // The folder is writable again here, which TempDir's destructor needs to delete what is
        // inside.
        EXPECT_EQ(test::ReadFile(dir / "prefs.db"), before);
        EXPECT_TRUE(Aside(dir).empty());
    }
#endif
}

}  // namespace
}  // namespace pileup
