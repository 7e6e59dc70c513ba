#pragma once
// The game's preference store. Until OpenAt is called it lives in memory, so logic tests
// need no files. Every set is written through; Save exists for callers that expect it.
#include <string>
#include <string_view>

namespace pileup {

class PrefStore;

class PlayerPrefs {
public:
    // Opens dataDir/prefs.db (see PrefStore::Open). True when backed by a file.
    static bool OpenAt(const std::string& dataDir);
    // Drops the current store and starts an empty one in memory.
    static void UseInMemory();
    static PrefStore& Store();

    static bool HasKey(std::string_view key);
    static int GetInt(std::string_view key, int def = 0);
    static float GetFloat(std::string_view key, float def = 0.f);
    static std::string GetString(std::string_view key, std::string_view def = "");
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save() {}
    // The store file holds everything written so far (at exit; also done as writes go by).
    static void Checkpoint();
    // True once progress could not be saved (read-only store, full disk) and while it cannot.
    static bool CannotSave();
};

}  // namespace pileup
