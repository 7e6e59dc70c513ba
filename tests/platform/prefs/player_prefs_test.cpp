/*
 * Checks the process-wide PlayerPrefs facade and the choice of data folder. The first test takes
 * the facade through memory, a file store, a reopened file store and back to memory, and reads
 * after each switch to see what was kept. Its order matters, since the facade's store is shared by
 * the whole program. The DataDir test changes real environment variables, which EnvGuard puts back
 * afterwards.
 */
#include "platform/prefs/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TempDir.h"
#include "platform/prefs/DataDir.h"
#include "platform/prefs/PrefStore.h"

namespace pileup {
namespace {

TEST(PlayerPrefs, FacadeStartsInMemoryThenOpensTheDataDir) {
    // No test in this program opens the facade before this one.
    EXPECT_FALSE(PlayerPrefs::Store().IsPersistent());
    PlayerPrefs::SetInt("Stat Money", 2);
    EXPECT_EQ(PlayerPrefs::GetInt("Stat Money"), 2);

    test::TempDir dir;
    const std::string dataDir = dir / "data";
    ASSERT_TRUE(PlayerPrefs::OpenAt(dataDir));
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/prefs.db"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Stat Money"));  // the memory store is not carried over
    PlayerPrefs::SetFloat("Coin", 1.75f);
    PlayerPrefs::SetString("pp_name", "p");
    PlayerPrefs::SetInt("GameFirstOpen", 1);
    PlayerPrefs::DeleteKey("GameFirstOpen");
    PlayerPrefs::Save();

    // Opening the same folder again stands in for a restart, so these values have to come from
    // prefs.db.
    ASSERT_TRUE(PlayerPrefs::OpenAt(dataDir));
    EXPECT_EQ(PlayerPrefs::GetFloat("Coin"), 1.75f);
    EXPECT_EQ(PlayerPrefs::GetString("pp_name"), "p");
    EXPECT_FALSE(PlayerPrefs::HasKey("GameFirstOpen"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("Coin"));

    PlayerPrefs::SetInt("CurrentLevel", 4);
    PlayerPrefs::UseInMemory();
    EXPECT_FALSE(PlayerPrefs::Store().IsPersistent());
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel", -1), -1);
}

// Restores a variable to its old value, or to unset when old_ is empty. The name is kept as a
// pointer and must outlive the guard; string literals do.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    void Set(const char* value) {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgThenHomeThenCurrentFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An empty or relative XDG_DATA_HOME counts as unset, and an empty HOME does too, so {nullptr,
    // ""} ends at ./pileup-data.
    const Case cases[] = {
        {"/x/data", "/home/p", "/x/data/pileup"},
        {nullptr, "/home/p", "/home/p/.local/share/pileup"},
        {"", "/home/p", "/home/p/.local/share/pileup"},
        {"relative/data", "/home/p", "/home/p/.local/share/pileup"},
        {nullptr, nullptr, "./pileup-data"},
        {nullptr, "", "./pileup-data"},
    };
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    for (auto& c : cases) {
        xdg.Set(c.xdg);
        home.Set(c.home);
        EXPECT_EQ(DefaultDataDir(), c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace pileup
