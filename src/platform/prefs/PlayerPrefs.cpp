/*
 * Static front for one process-wide PrefStore: each call fetches it through Store() and forwards,
 * so OpenAt and UseInMemory switch the backing for all callers at once.
 */
#include "platform/prefs/PlayerPrefs.h"

#include <filesystem>

#include "platform/prefs/PrefStore.h"

namespace pileup {

// The first call builds the store and opens it in memory; the language makes that initialisation
// run once even if threads race. Later calls return the same object, so references to it stay
// valid when the backing changes.
PrefStore& PlayerPrefs::Store() {
    static PrefStore* store = [] {
        // Never destroyed: preferences may still be written from static destructors at exit.
        auto* s = new PrefStore();
        s->OpenInMemory();
        return s;
    }();
    return *store;
}

bool PlayerPrefs::OpenAt(const std::string& dataDir) {
    // Joining through path copes with a trailing slash: both "data" and "data/" give
    // "data/prefs.db".
    return Store().Open((std::filesystem::path(dataDir) / "prefs.db").string());
}

void PlayerPrefs::UseInMemory() { Store().OpenInMemory(); }

bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
int PlayerPrefs::GetInt(std::string_view key, int def) { return Store().GetInt(key, def); }
float PlayerPrefs::GetFloat(std::string_view key, float def) { return Store().GetFloat(key, def); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view def) { return Store().GetString(key, def); }
void PlayerPrefs::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void PlayerPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Store().DeleteAll(); }
void PlayerPrefs::Checkpoint() { Store().Checkpoint(); }
bool PlayerPrefs::CannotSave() { return !Store().CanSave(); }

}  // namespace pileup
