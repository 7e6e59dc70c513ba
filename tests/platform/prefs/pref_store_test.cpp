/*
 * Pins down how PrefStore treats types, odd keys, exact float bits, closing and sudden death.
 * PrefStoreTyped runs the same cases against memory and a file, with SetAs and ReadAs turning a
 * result into a word that can be compared. The persistence tests write through one store, end it
 * by scope, Close or SIGKILL, and read through a new one, since a read from the same object could
 * be answered from memory. Tests that count error lines clear the shared log first.
 */
#include "platform/prefs/PrefStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "TempDir.h"

namespace pileup {
namespace {

using test::TempDir;

enum class Kind { Int, Float, String };

// The stored values 42, 2.5 and hello differ from the defaults that ReadAs passes, -7, -1.5 and
// def, so a read tells the two apart.
void SetAs(PrefStore& s, Kind k, const std::string& key) {
    switch (k) {
        case Kind::Int: s.SetInt(key, 42); break;
        case Kind::Float: s.SetFloat(key, 2.5f); break;
        case Kind::String: s.SetString(key, "hello"); break;
    }
}

// Reads as the kind; "stored" when the stored value came back, "default" when the default did.
std::string ReadAs(PrefStore& s, Kind k, const std::string& key) {
    switch (k) {
        case Kind::Int: {
            int v = s.GetInt(key, -7);
            return v == 42 ? "stored" : v == -7 ? "default" : "other " + std::to_string(v);
        }
        case Kind::Float: {
            float v = s.GetFloat(key, -1.5f);
            return v == 2.5f ? "stored" : v == -1.5f ? "default" : "other " + std::to_string(v);
        }
        case Kind::String: {
            std::string v = s.GetString(key, "def");
            return v == "hello" ? "stored" : v == "def" ? "default" : "other " + v;
        }
    }
    return "?";
}

// The same behaviour is expected of the in-memory store and the file store.
class PrefStoreTyped : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            ASSERT_TRUE(store.Open(dir / "prefs.db"));
        else
            store.OpenInMemory();
    }
    // Declared before store so that it is destroyed after it: the store closes its file before the
    // folder is removed.
    TempDir dir;
    PrefStore store;
};

TEST_P(PrefStoreTyped, ReadingAsAnotherTypeAnswersTheDefault) {
    const Kind kinds[] = {Kind::Int, Kind::Float, Kind::String};
    for (Kind setKind : kinds) {
        for (Kind readKind : kinds) {
            // Each pair of kinds gets its own key, such as k01 for set as Int and read as Float,
            // so the nine rounds cannot affect one another.
            std::string key = "k" + std::to_string(int(setKind)) + std::to_string(int(readKind));
            EXPECT_FALSE(store.HasKey(key));
            EXPECT_EQ(ReadAs(store, readKind, key), "default") << key << " before any set";
            SetAs(store, setKind, key);
            EXPECT_TRUE(store.HasKey(key));
            EXPECT_EQ(ReadAs(store, readKind, key), setKind == readKind ? "stored" : "default")
                << "set as " << int(setKind) << ", read as " << int(readKind);
        }
    }
}

// A key has one entry, whose type follows the latest set: after SetInt the float 3.25 is gone and
// GetFloat answers its default.
TEST_P(PrefStoreTyped, SettingAnotherTypeReplacesTheType) {
    store.SetFloat("Coin", 3.25f);
    store.SetInt("Coin", 9);
    EXPECT_EQ(store.GetInt("Coin"), 9);
    EXPECT_EQ(store.GetFloat("Coin", -1.f), -1.f);
    store.SetString("Coin", "x");
    EXPECT_EQ(store.GetInt("Coin", -1), -1);
    EXPECT_EQ(store.GetString("Coin"), "x");
}

TEST_P(PrefStoreTyped, EdgeValuesAndKeys) {
    struct Case {
        std::string key;
        std::string value;
    };
    // The explicit lengths 7 and 9 keep the bytes after the embedded NUL, which a plain C string
    // would drop. The quoted SQL has to come back as text.
    const Case cases[] = {
        {"", "empty key"},
        {"empty value", ""},
        {"Is Tutorial Complete", "spaces in the key"},
        {"quote'key\"", "'); DROP TABLE prefs; --"},
        {std::string("nul\0key", 7), std::string("nul\0value", 9)},
        {"level 3 event", "\xc3\xbc\xc3\xa7 utf-8"},
        {std::string(5000, 'k'), std::string(100000, 'v')},
    };
    // Everything is written before the first read, so a key that was cut short or mixed up with
    // another would show as a wrong value.
    for (auto& c : cases) ASSERT_TRUE(store.SetString(c.key, c.value));
    for (auto& c : cases) {
        EXPECT_TRUE(store.HasKey(c.key)) << c.key.substr(0, 20);
        EXPECT_EQ(store.GetString(c.key, "def"), c.value) << c.key.substr(0, 20);
    }
    // "nul\0key" must not alias "nul".
    EXPECT_FALSE(store.HasKey("nul"));

    const int ints[] = {0, -1, 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (int v : ints) {
        store.SetInt("Stat Money", v);
        EXPECT_EQ(store.GetInt("Stat Money", 12345), v);
    }
}

TEST_P(PrefStoreTyped, DeleteKeyAndDeleteAll) {
    store.SetInt("Stat Money", 3);
    store.SetFloat("Coin", 10.f);
    store.SetString("name", "a");
    EXPECT_TRUE(store.DeleteKey("Stat Money"));
    EXPECT_FALSE(store.HasKey("Stat Money"));
    EXPECT_EQ(store.GetInt("Stat Money", 1), 1);
    EXPECT_TRUE(store.HasKey("Coin"));
    EXPECT_TRUE(store.DeleteKey("never set"));

    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("Coin"));
    EXPECT_FALSE(store.HasKey("name"));
    // Still usable afterwards.
    store.SetInt("Stat Money", 4);
    EXPECT_EQ(store.GetInt("Stat Money"), 4);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, PrefStoreTyped, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("File") : std::string("Memory"); });

std::vector<float> AwkwardFloats() {
    float coin = 117.f;
    // As a float, 100 * 1.17f rounds to about 116.9999924 rather than 117, so about 0.0000076 is
    // left instead of 0. The test below relies on that remainder at index 2.
    coin -= 100 * 1.17f;  // the fraction a wallet keeps after paying a 1.17x price
    // 16777217 is 2^24 + 1, which a float cannot hold, so that literal already is 16777216 before
    // it is stored.
    return {116.99999f,
            100 * 1.17f,
            coin,
            0.1f,
            -0.f,
            std::numeric_limits<float>::denorm_min(),  // the engine's epsilon
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::nextafter(1.f, 2.f),
            16777217.f,
            std::numeric_limits<float>::quiet_NaN()};
}

TEST(PrefStoreFloat, EveryBitSurvivesCloseAndReopen) {
    TempDir dir;
    const auto values = AwkwardFloats();
    ASSERT_NE(values[2], 0.f);
    {
        PrefStore s;
        ASSERT_TRUE(s.Open(dir / "prefs.db"));
        for (size_t i = 0; i < values.size(); ++i) s.SetFloat("f" + std::to_string(i), values[i]);
    }
    PrefStore s;
    ASSERT_TRUE(s.Open(dir / "prefs.db"));
    // Bits are compared because NaN is unequal to itself and -0 equals 0, so comparing as floats
    // would reject the one and miss the other's lost sign.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s.GetFloat("f" + std::to_string(i), 7.f)), std::bit_cast<std::uint32_t>(values[i]))
            << "value " << i << " = " << values[i];
}

TEST(PrefStorePersistence, ValuesSurviveCloseAndReopen) {
    TempDir dir;
    const std::string path = dir / "nested/deeper/prefs.db";  // missing folders are created
    {
        PrefStore s;
        ASSERT_TRUE(s.Open(path));
        EXPECT_TRUE(s.IsPersistent());
        EXPECT_EQ(s.Path(), path);
        s.SetFloat("Coin", 250.5f);
        s.SetInt("Stat Money", 3);
        s.SetString("pp_name", "Alex");
        s.SetInt("deleted", 1);
        s.DeleteKey("deleted");
        s.Close();
        EXPECT_FALSE(s.IsPersistent());
        // A closed store answers defaults and does not serve the values it had.
        EXPECT_EQ(s.GetInt("Stat Money", -1), -1);
    }
    PrefStore s;
    Log::Clear();
    ASSERT_TRUE(s.Open(path));
    EXPECT_EQ(test::ErrorLines(), 0) << test::ErrorText();
    EXPECT_EQ(s.GetFloat("Coin"), 250.5f);
    EXPECT_EQ(s.GetInt("Stat Money"), 3);
    EXPECT_EQ(s.GetString("pp_name"), "Alex");
    EXPECT_FALSE(s.HasKey("deleted"));
}

// A store that was never opened is not an in-memory store: sets are refused, reads give the
// default, and the second refusal adds no further error line.
TEST(PrefStorePersistence, SetsOnAClosedStoreFailWithOneErrorLine) {
    PrefStore s;
    Log::Clear();
    EXPECT_FALSE(s.SetInt("a", 1));
    EXPECT_FALSE(s.SetFloat("b", 1.f));
    EXPECT_EQ(s.GetInt("a", 5), 5);
    EXPECT_EQ(test::ErrorLines(), 1) << test::ErrorText();
}

// A value set right before the process is killed is there on the next start.
TEST(PrefStorePersistence, SurvivesSigkillRightAfterSet) {
    TempDir dir;
    const std::string path = dir / "prefs.db";
    const float coin = 117.f - 100 * 1.17f;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child leaves through _exit, so it runs no gtest reporting and does not delete the
        // parent's folder. Codes 3, 4 and 5 tell a failed open, a failed set and a survived kill
        // apart.
        PrefStore s;
        if (!s.Open(path)) _exit(3);
        s.SetInt("Stat Money", 1);
        s.SetInt("Stat Money", 2);
        s.SetString("pp_name", "before the kill");
        if (!s.SetFloat("Coin", coin)) _exit(4);
        // SIGKILL cannot be caught, so no destructor or Close gets the chance to checkpoint.
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // The commits are still only in the write-ahead log: recovery has to replay them.
    EXPECT_TRUE(std::filesystem::exists(path + "-wal"));

    Log::Clear();
    PrefStore s;
    ASSERT_TRUE(s.Open(path));
    EXPECT_EQ(test::ErrorLines(), 0) << test::ErrorText();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.GetFloat("Coin", -1.f)), std::bit_cast<std::uint32_t>(coin));
    EXPECT_EQ(s.GetInt("Stat Money"), 2);
    EXPECT_EQ(s.GetString("pp_name"), "before the kill");
}

}  // namespace
}  // namespace pileup
