#pragma once
// The endless level sequence over a finite designer list.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace pileup {

struct Level {
    Template levelWorldTemplate;
    Template levelCarTemplate;
    int32_t levelTargetMoneyToPassLevel = 0;
    std::string levelWorldImage;  // sprite names
    std::string levelCarImage;
    float trafficRatio = 1.f;
    bool isTrafficExist = true;

    const Template& WorldTemplate() const { return levelWorldTemplate; }
    const Template& CarTemplate() const { return levelCarTemplate; }
    int32_t TargetMoneyToPassLevel() const { return levelTargetMoneyToPassLevel; }
    const std::string& LevelWorldImage() const { return levelWorldImage; }
    const std::string& LevelCarImage() const { return levelCarImage; }
    float TrafficRatio() const { return trafficRatio; }
    bool IsTrafficExist() const { return isTrafficExist; }
};

// The level data asset; designer data comes from content/levels.json.
class LevelsSO {
public:
    std::string pp_currentLevel = "CurrentLevel";
    int32_t currentLevel = 0;
    float levelIncomeIncrement = 0.5f;
    float loopIncomeIncrement = 1.5f;
    std::vector<Level> levels;

    int CurrentLevelCount() const { return currentLevel; }
    int WorldLevel() const { return currentLevel % N(); }
    int LevelLoopCount() const { return currentLevel / N(); }
    const Level& CurrentLevel() const { return levels[static_cast<size_t>(WorldLevel())]; }
    const Template& CurrentWorldTemplate() const { return CurrentLevel().levelWorldTemplate; }
    const Template& CurrentCarTemplate() const { return CurrentLevel().levelCarTemplate; }
    const std::string& CurrentWorldImage() const { return CurrentLevel().levelWorldImage; }
    const std::string& CurrentCarImage() const { return CurrentLevel().levelCarImage; }
    float CurrentTrafficRatio() const { return CurrentLevel().trafficRatio; }
    const std::string& NextWorldImage() const { return NextLevel().levelWorldImage; }
    const std::string& NextCarImage() const { return NextLevel().levelCarImage; }
    int32_t TargetMoneyToPassLevel() const;
    float CurrentIncomeCoefficient() const;

    void Initialize();
    void LoadlLevel();
    void LevelUp();
    void TestTargetMoney();
    void TestIncomeCoeff();

    // Reads the designer list; throws ContentError naming the file, the field and the value.
    // Templates are named and looked up in the TemplateRegistry.
    void LoadDesignerData(const std::string& path);
    static LevelsSO& Asset();

private:
    int N() const { return levels.empty() ? 1 : static_cast<int>(levels.size()); }
    const Level& NextLevel() const { return levels[static_cast<size_t>((currentLevel + 1) % N())]; }
};

// Builds the current level's world and car when the gameplay scene starts.
class LevelManager : public Component {
public:
    LevelsSO* levelSo = nullptr;
    void Start() override;
};

}  // namespace pileup
