#pragma once
// A fresh engine, an in-memory preference store, built-in tunables and a recording haptics
// stand-in for every test; frames are 1/60 s of simulated time.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Haptics.h"
#include "progression/Resource.h"
#include "services/ABTestManager.h"

namespace pileup::gameuitest {

class GameUiTest : public testing::EngineTest {
protected:
    static constexpr float kFrame = 1.f / 60.f;

    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        Haptics::Set(nullptr);
        Input::SetScreenSize(Vec2(1080.f, 1920.f));
    }
    // Runs whole frames covering `seconds` of game time.
    static void Seconds(float seconds) { Frames(static_cast<int>(seconds * 60.f + 0.5f)); }

    static ResourceSystem::ResourceManager* Wallet(float coins) {
        auto* rm = ResourceSystem::ResourceManager::instance.get();
        if (!rm) rm = GameObject::Create("ResourceManager")->AddComponent<ResourceSystem::ResourceManager>();
        rm->coin->SetResource(coins);
        return rm;
    }
    static float Coins() { return ResourceSystem::ResourceManager::instance->coin->GetResource(); }
};

}  // namespace pileup::gameuitest
