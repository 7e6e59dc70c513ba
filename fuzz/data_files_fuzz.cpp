// libFuzzer target over the readers of outside data: the preference store with its write-ahead
// log, settings.json, designer content, the remote-config cache and served bodies. The first
// byte picks the reader; the rest is the file. Anything but a handled error is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/DataFile.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/Settings.h"

namespace fs = std::filesystem;
using namespace pileup;

namespace {

const std::string& Dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pileup-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        Log::SetEcho(false);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Clean() {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(Dir(), ec)) fs::remove_all(e.path(), ec);
    Log::Clear();
}

// Reads every field the way the content loaders do; only ContentError may come out.
void Walk(const ContentReader& r, const nlohmann::json& v, const std::string& path, int depth) {
    if (depth > 8) return;
    if (v.is_object()) {
        for (auto& [key, child] : v.items()) {
            try {
                r.Int(v, path, key.c_str());
            } catch (const ContentError&) {}
            try {
                r.FloatIn(v, path, key.c_str(), 0.f, 100.f);
            } catch (const ContentError&) {}
            try {
                r.String(v, path, key.c_str());
            } catch (const ContentError&) {}
            Walk(r, child, path + "." + key, depth + 1);
        }
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size() && i < 64; ++i) {
            try {
                r.NumberIn(v[i], path, -1e9f, 1e9f);
            } catch (const ContentError&) {}
            Walk(r, v[i], path + "[" + std::to_string(i) + "]", depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t which = data[0] % 5;
    data += 1;
    size -= 1;
    const std::string dir = Dir();
    Clean();
    switch (which) {
        case 0: {  // store file and log: the first two bytes give the store's length
            if (size < 2) return 0;
            size_t dbLen = (static_cast<size_t>(data[0]) << 8 | data[1]) * 16;
            data += 2;
            size -= 2;
            if (dbLen > size) dbLen = size;
            Write(dir + "/prefs.db", data, dbLen);
            if (size > dbLen) Write(dir + "/prefs.db-wal", data + dbLen, size - dbLen);
            PrefStore s;
            s.Open(dir + "/prefs.db");
            (void)s.GetFloat("Coin");
            (void)s.GetInt("CurrentLevel");
            (void)s.GetString("x");
            s.SetInt("CurrentLevel", 3);
            s.Close();
            PrefStore again;
            again.Open(dir + "/prefs.db");
            if (again.IsPersistent() && again.GetInt("CurrentLevel", -1) != 3) __builtin_trap();  // a saved value was lost
            break;
        }
        case 1: {
            Write(dir + "/settings.json", data, size);
            Settings::Clear();
            Settings::LoadFile(dir + "/settings.json");
            for (const char* k : {"ads_fill_rate", "ads_auto_close", "remote_config_url", "show_fps"}) {
                (void)Settings::GetNumber(k, 1.0);
                (void)Settings::GetBool(k, false);
                (void)Settings::GetString(k, "");
            }
            break;
        }
        case 2: {
            Write(dir + "/content.json", data, size);
            ContentReader r(dir + "/content.json");
            try {
                Walk(r, r.Load(), "", 0);
            } catch (const ContentError&) {}
            break;
        }
        case 3: {  // the remote-config cache, read at start
            Write(dir + "/remote-config-cache.json", data, size);
            RemoteConfigOptions o;
            o.dataDir = dir;
            RemoteConfigService rc(o);
            (void)rc.GetValue("costCoef").DoubleValue();
            break;
        }
        case 4: {  // a served body, fetched from a file URL as from a server
            Write(dir + "/served.json", data, size);
            RemoteConfigOptions o;
            o.url = "file://" + dir + "/served.json";
            RemoteConfigService rc(o);
            rc.Fetch(0, nullptr);
            rc.WaitIdle();
            MainThread::Drain();
            rc.Activate();
            MainThread::Drain();
            for (const char* k : {"costCoef", "firstAd", "adCooldown"}) {
                (void)rc.GetValue(k).DoubleValue();
                (void)rc.GetValue(k).LongValue();
            }
            break;
        }
    }
    return 0;
}
