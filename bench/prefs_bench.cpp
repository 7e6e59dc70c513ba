// Cost of one preference write (written through to disk) against one read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/prefs/PrefStore.h"

namespace {

using pileup::PrefStore;

// Times single preference reads and writes, on a database file in a fresh temporary directory and
// again in memory, so the gap between them shows what the file costs. The fixture opens its store
// with Coin already set, falls back to memory if the directory or file cannot be opened, and
// closes the store before deleting the directory.
class PrefsFile : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        // mkdtemp fills in the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/pileup-prefs-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "";
        if (!made || !store.Open(dir + "/prefs.db")) store.OpenInMemory();
        store.SetFloat("Coin", 100.f);
    }
    void TearDown(const benchmark::State&) override {
        store.Close();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    PrefStore store;
};

BENCHMARK_F(PrefsFile, SetFloat)(benchmark::State& state) {
    float coin = 0.f;
    for (auto _ : state) {
        // The value changes between writes, so they do not repeat the stored one.
        coin += 1.17f;
        benchmark::DoNotOptimize(store.SetFloat("Coin", coin));
    }
}

BENCHMARK_F(PrefsFile, GetFloat)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(store.GetFloat("Coin"));
}

BENCHMARK_F(PrefsFile, GetIntMissing)(benchmark::State& state) {
    // No benchmark writes this key, so this times a miss that falls to the default.
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("never set", 3));
}

void InMemorySetFloat(benchmark::State& state) {
    PrefStore store;
    store.OpenInMemory();
    float coin = 0.f;
    for (auto _ : state) {
        coin += 1.17f;
        benchmark::DoNotOptimize(store.SetFloat("Coin", coin));
    }
}
BENCHMARK(InMemorySetFloat);

// The statement alone, without file locking.
void InMemoryGetFloat(benchmark::State& state) {
    PrefStore store;
    store.OpenInMemory();
    store.SetFloat("Coin", 1.f);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetFloat("Coin"));
}
BENCHMARK(InMemoryGetFloat);

}  // namespace

BENCHMARK_MAIN();
