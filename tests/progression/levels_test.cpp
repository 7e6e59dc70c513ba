/*
 * Checks how a level counter selects a world, a car, a money target and an income factor, and how
 * designer JSON and saved flags are read. The level tests fill a LevelsSO with ten entries in
 * memory and keep the counter in PlayerPrefs, which Initialize reads and LevelUp updates. The
 * content tests write small JSON files, load them and look for the expected words in the
 * ContentError. The last test runs the tutorial hint against its stored flag. A preference has to
 * be set before the object that reads it is created or initialised.
 */
#include <fstream>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "platform/core/Content.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/prefs/PlayerPrefs.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "progression/Tutorial.h"
#include "services/AnalyticsEventsManager.h"

namespace pileup {
namespace {

// Supplies ten levels with the same base target, so differences in the results come from the
// counter and not from the data. Pictures and objects carry the entry's index, which shows which
// entry was chosen.
class LevelsTest : public testing::EngineTest {
protected:
    LevelsSO so;
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        for (int i = 0; i < 10; ++i) {
            Level l;
            l.levelTargetMoneyToPassLevel = 100;
            l.levelWorldImage = "map" + std::to_string(i);
            l.levelCarImage = "car" + std::to_string(i);
            // The index is captured by value because the template runs long after the loop
            // variable is gone.
            l.levelWorldTemplate = Template{"w", [i] { return GameObject::Create("World" + std::to_string(i)); }};
            l.levelCarTemplate = Template{"c", [i] {
                                              auto* car = GameObject::Create("Car" + std::to_string(i));
                                              // A position away from zero, so the mounting test
                                              // can tell that the car was really moved to its
                                              // mount's origin.
                                              car->transform().SetLocalPosition({5, 5, 5});
                                              return car;
                                          }};
            so.levels.push_back(l);
        }
    }
};

// The entry is the counter modulo ten and the loop is the counter divided by ten, so 25 gives
// entry 5 in loop 2.
TEST_F(LevelsTest, WorkedTable) {
    struct Row {
        int counter, entry, loop, target;
        float income;
    };
    // With a base of 100 the targets fit 100 * (2 + counter + 2 * loop): 25 gives 100 * 31 = 3100.
    // The incomes fit 1 + 0.5 * counter + 1.5 * loop: 25 gives 1 + 12.5 + 3 = 16.5. Halves are
    // exact in a float, so plain equality works.
    for (Row r : {Row{0, 0, 0, 200, 1.f}, Row{1, 1, 0, 300, 1.5f}, Row{9, 9, 0, 1100, 5.5f}, Row{10, 0, 1, 1400, 7.5f},
                  Row{25, 5, 2, 3100, 16.5f}}) {
        so.currentLevel = r.counter;
        EXPECT_EQ(so.WorldLevel(), r.entry) << r.counter;
        EXPECT_EQ(so.LevelLoopCount(), r.loop) << r.counter;
        EXPECT_EQ(so.TargetMoneyToPassLevel(), r.target) << r.counter;
        EXPECT_EQ(so.CurrentIncomeCoefficient(), r.income) << r.counter;
    }
    so.currentLevel = 9;  // last entry: the next pictures wrap to entry 0
    EXPECT_EQ(so.NextWorldImage(), "map0");
    EXPECT_EQ(so.NextCarImage(), "car0");
    // Counter 10 uses entry 0 again. Its zero base gives a zero target even in loop 1, so the
    // growth multiplies the base and adds nothing of its own.
    so.levels[0].levelTargetMoneyToPassLevel = 0;
    so.currentLevel = 10;
    EXPECT_EQ(so.TargetMoneyToPassLevel(), 0);
}

TEST_F(LevelsTest, LevelUpPersistsAndReportsThePassedLevel) {
    auto* am = GameObject::Create("analytics")->AddComponent<AnalyticsEventsManager>();
    ASSERT_NE(am, nullptr);
    so.Initialize();
    // Initialize stores the key itself, before any level has been passed.
    EXPECT_TRUE(PlayerPrefs::HasKey("CurrentLevel"));
    so.LevelUp();
    so.LevelUp();
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
    EXPECT_TRUE(Log::Contains("Level completed: 1"));
    LevelsSO again = so;
    // The copy would bring the counter along, so it is zeroed first; the 2 read back can then only
    // come from the preferences.
    again.currentLevel = 0;
    again.Initialize();
    EXPECT_EQ(again.currentLevel, 2);
    // The diagnostics log 50 lines each and leave the counter at the stored value.
    Log::Clear();
    so.TestTargetMoney();
    so.TestIncomeCoeff();
    EXPECT_EQ(so.currentLevel, 2);
    EXPECT_TRUE(Log::Contains("Level=10, Loop=1, Target Money: 1400"));
    EXPECT_TRUE(Log::Contains("Level=25, Loop=2, Income Coeef: 16.5"));
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel"), 2);
}

TEST_F(LevelsTest, LevelManagerBuildsWorldAndMountsCar) {
    // Counter 13 with ten entries means entry 3, hence World3 and Car3 below.
    PlayerPrefs::SetInt("CurrentLevel", 13);
    auto* mount = GameObject::Create("CarVisualParent");
    mount->tag = "CarVisualParent";
    mount->transform().SetPosition({1, 2, 3});
    // The level data is attached after AddComponent returns but before the first frame, which is
    // when the manager needs it.
    GameObject::Create("lm")->AddComponent<LevelManager>()->levelSo = &so;
    Frames(1);
    EXPECT_EQ(so.currentLevel, 13);
    EXPECT_NE(GameObject::Find("World3"), nullptr);
    GameObject* car = GameObject::Find("Car3");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->transform().parent(), &mount->transform());
    EXPECT_EQ(car->transform().localPosition(), Vec3(0.f));
    EXPECT_EQ(car->transform().position(), Vec3(1, 2, 3));
}

// Designer data: bad files fail with the file, the field and the value.
class ContentTest : public testing::EngineTest {
protected:
    // The unnamed stream is closed at the end of its statement, so the text is on disk before the
    // path is returned. Opening it again under the same name replaces the previous case's text.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = ::testing::TempDir() + name;
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(ContentTest, BadStatFilesNameFileFieldAndValue) {
    // A valid entry used as filler, so each case has a single mistake. It appears twice in most
    // cases, and the errors are still expected at index 2, so the repeated header is not what gets
    // reported.
    const std::string stat = R"({"header":"MONEY","statValues":[1,2],"upgradeCosts":[10]})";
    struct Case {
        std::string json;
        std::string expect;
    };
    const Case cases[] = {
        {R"({"stats":[)" + stat + "," + stat + "]}", "field 'stats' must hold exactly 3"},
        {R"({"stats":[{"header":"MONEY","statValues":[1],"upgradeCosts":[10]},)" + stat + "," + stat + "]}",
         "field 'stats[0].statValues' needs at least 2 values"},
        {R"({"stats":[)" + stat + "," + stat + R"(,{"header":"Traffic","statValues":[1,2],"upgradeCosts":[10]}]})",
         "field 'stats[2].header' must be one of MONEY, EXPLOSION, TRAFFIC (value: Traffic)"},
        {R"({"stats":[)" + stat + "," + stat + R"(,{"header":"TRAFFIC","upgradeCosts":[10]}]})",
         "field 'stats[2].statValues' is missing"},
        {R"({"stats":[)" + stat + "," + stat + R"(,{"header":"TRAFFIC","statValues":"x","upgradeCosts":[10]}]})",
         "field 'stats[2].statValues' must be a list (value: \"x\")"},
        {R"({"stats": )", "not valid JSON"},
    };
    for (auto& c : cases) {
        std::string path = WriteFile("stats_case.json", c.json);
        PlayerStatsDatabase db;
        try {
            db.LoadDesignerData(path);
            // Reached only if the load did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const ContentError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_NE(what.find(c.expect), std::string::npos) << what;
        }
    }
}

TEST_F(ContentTest, BadLevelFilesAndTheShippedContentLoads) {
    // Makes "w" a known name, so in the second case only the car "nope" can fail to resolve.
    TemplateRegistry::Register(Template{"w", [] { return GameObject::Create("w"); }});
    struct Case {
        std::string json, expect;
    };
    const Case cases[] = {
        {R"({"levels":[]})", "field 'levels' must hold at least one level"},
        {R"({"levels":[{"world":"w","car":"nope","targetMoney":1}]})",
         "field 'levels[0].car' names no known template (value: nope)"},
        {R"({"levels":[{"world":"w","car":"w","targetMoney":1.5}]})",
         "field 'levels[0].targetMoney' must be a whole number (value: 1.5)"},
        {R"({"levels":[{"world":"w","car":"w"}]})", "field 'levels[0].targetMoney' is missing"},
    };
    for (auto& c : cases) {
        std::string path = WriteFile("levels_case.json", c.json);
        LevelsSO so;
        try {
            so.LoadDesignerData(path);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
    // The repository's own stat file is valid.
    PlayerStatsDatabase db;
    EXPECT_NO_THROW(db.LoadDesignerData(ContentPath("stats.json")));
    // Index 1 holds EXPLOSION, the second name in the header list MONEY, EXPLOSION, TRAFFIC.
    EXPECT_EQ(db.playerStats[1].header, "EXPLOSION");
}

// Numbers the JSON library cannot hold, or that would break the economy, stop the load with
// the file, the field and the value, instead of aborting the game or paying nonsense.
TEST_F(ContentTest, NumbersOutOfRangeNameFileFieldAndValue) {
    TemplateRegistry::Register(Template{"w", [] { return GameObject::Create("w"); }});
    const std::string stat = R"({"header":"MONEY","statValues":[1,2],"upgradeCosts":[10]})";
    // Puts the entry under test third, after two valid ones, which is why the stat errors name
    // index 2.
    auto stats = [&](const std::string& third) { return R"({"stats":[)" + stat + "," + stat + "," + third + "]}"; };
    auto level = [](const std::string& fields) { return R"({"levels":[{"world":"w","car":"w",)" + fields + "}]}"; };
    struct Case {
        bool isStats;
        std::string json, expect;
    };
    // The values fail at different stages. 1e400 and 1e999 exceed a double and stop the parser, so
    // no field is named. 18446744073709551615 is 2^64 - 1 and fails the 32-bit check, while
    // 2000000000 fits in 32 bits and fails the limit of 100000000. 1e39 is a valid double but
    // larger than a float can hold, and it must still be reported as out of range.
    const Case cases[] = {
        {false, level(R"("targetMoney": 1e400)"), "number out of range"},
        {false, level(R"("targetMoney": 18446744073709551615)"), "field 'levels[0].targetMoney' is out of the 32-bit range"},
        {false, level(R"("targetMoney": 2000000000)"), "field 'levels[0].targetMoney' must be between 0 and 100000000"},
        {false, level(R"("targetMoney": -5)"), "field 'levels[0].targetMoney' must be between 0 and 100000000 (value: -5)"},
        {false, level(R"("targetMoney": 10, "trafficRatio": -0.5)"), "field 'levels[0].trafficRatio' must be between 0 and 100"},
        {false, R"({"levelIncomeIncrement": -2, "levels":[{"world":"w","car":"w","targetMoney":1}]})",
         "field 'levelIncomeIncrement' must be between 0 and 100 (value: -2)"},
        {false, R"({"loopIncomeIncrement": 1e39, "levels":[{"world":"w","car":"w","targetMoney":1}]})",
         "field 'loopIncomeIncrement' must be between 0 and 100"},
        {true, stats(R"({"header":"TRAFFIC","statValues":[1,-1],"upgradeCosts":[10]})"),
         "field 'stats[2].statValues[1]' must be between 0 and 1000 (value: -1)"},
        {true, stats(R"({"header":"TRAFFIC","statValues":[1,1e308],"upgradeCosts":[10]})"), "field 'stats[2].statValues[1]'"},
        {true, stats(R"({"header":"TRAFFIC","statValues":[1,2],"upgradeCosts":[1e30]})"),
         "field 'stats[2].upgradeCosts[0]' must be between 0 and 1E+09 (value: 1e+30)"},
        {true, stats(R"({"header":"TRAFFIC","statValues":[1,2],"upgradeCosts":[{"cost":-3}]})"),
         "field 'stats[2].upgradeCosts[0].cost' must be between 0 and 1E+09 (value: -3)"},
        {true, stats(R"({"header":"TRAFFIC","statValues":[1,2],"upgradeCosts":[1e999]})"), "number out of range"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string path = WriteFile(c.isStats ? "stats_range.json" : "levels_range.json", c.json);
        try {
            // The flag picks the loader, and each case gets a new object, so nothing carries over
            // from an earlier load.
            if (c.isStats) {
                PlayerStatsDatabase db;
                db.LoadDesignerData(path);
            } else {
                LevelsSO so;
                so.LoadDesignerData(path);
            }
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            // Handlers are tried in order, so the content error has to be caught before the
            // general one, which turns any other standard exception into a test failure.
            const std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_NE(what.find(c.expect), std::string::npos) << what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "threw something other than a content error: " << e.what();
        }
    }
}

TEST_F(LevelsTest, TutorialHintFlag) {
    struct Case {
        int stored;
        bool hiddenAtCreation;
    };
    // Only a stored 1 hides the hint; 2 leaves it visible like 0, so the flag is compared with 1
    // and not just tested for being nonzero.
    for (Case c : {Case{0, false}, Case{2, false}, Case{1, true}}) {
        PlayerPrefs::SetInt(Tutorial::tutorial_pp, c.stored);
        auto* hint = GameObject::Create("hint");
        hint->AddComponent<Tutorial>();
        // Checked before any frame has run, so the hint must already be hidden when AddComponent
        // returns.
        EXPECT_EQ(!hint->activeSelf(), c.hiddenAtCreation) << c.stored;
        Destroy(hint);
        Frames(1);
    }
    // A missing key behaves like 0. The hint stays through two frames without a touch, then the
    // first frame with a touch hides it and stores 1, the value that hides it at creation above.
    PlayerPrefs::DeleteKey(Tutorial::tutorial_pp);
    auto* hint = GameObject::Create("hint");
    hint->AddComponent<Tutorial>();
    Frames(2);
    EXPECT_TRUE(hint->activeSelf());
    CarActions::isTouchingScreen = true;
    Frames(1);
    EXPECT_FALSE(hint->activeSelf());
    EXPECT_EQ(PlayerPrefs::GetInt(Tutorial::tutorial_pp), 1);
}

}  // namespace
}  // namespace pileup
