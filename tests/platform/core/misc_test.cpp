#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <cstdint>
#include <random>
#include <string>

#include "TestSupport.h"
#include "WebSkip.h"
#include "platform/core/Ahead.h"
#include "platform/core/Event.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/ObjectPool.h"
#include "platform/core/ProcessStats.h"
#include "platform/core/Random.h"
#include "platform/core/StdCompat.h"

namespace pileup {
namespace {

// The process's age: read from the system, so a test started moments ago sees a small one that
// grows with the wall clock.
TEST(ProcessStats, SecondsSinceStartIsTheProcessAge) {
    PILEUP_SKIP_ON_WEB(web_skip::kNoProc);
    const double a = ProcessStats::SecondsSinceStart();
    ASSERT_GE(a, 0.0);
    EXPECT_LT(a, 3600.0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {}
    const double b = ProcessStats::SecondsSinceStart();
    EXPECT_GE(b - a, 0.03);  // to the system's 1/100 s
    EXPECT_LT(b - a, 5.0);
}

// Work made ahead gives its result as std::async would; where threads have priorities of their
// own, it runs below the thread that started it, which keeps its own.
TEST(LaunchAhead, ResultComesBackAndTheWorkRunsBelowTheCaller) {
    EXPECT_EQ(LaunchAhead([] { return 42; }).get(), 42);
    EXPECT_EQ(LaunchAhead([s = std::string("moved in")]() mutable { return std::move(s); }).get(), "moved in");
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    auto nice = [] {
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
    const int mine = nice();
    const int ahead = LaunchAhead(nice).get();
    EXPECT_EQ(ahead, std::min(mine + 10, 19));
    EXPECT_EQ(nice(), mine);
#endif
}

TEST(FloatText, GeneralFormOfA32BitFloat) {
    struct Case {
        float v;
        const char* text;
    };
    const Case cases[] = {
        {100.f * 1.17f, "117"},  // 116.99999 in 32 bits shows as 117
        {116.5f, "116.5"},        {12345678.f, "1.234568E+07"},
        {10000000.f, "1E+07"},    {9999999.f, "9999999"},
        {1234567.f, "1234567"},   {0.00001f, "1E-05"},
        {0.0001f, "0.0001"},      {1.5f, "1.5"},
        {-2.25f, "-2.25"},        {0.f, "0"},
        {1.f / 3.f, "0.3333333"}, {5.5f, "5.5"},
    };
    for (auto& c : cases) EXPECT_EQ(FloatToText(c.v), c.text) << c.v;
}

TEST(FloatText, FixedFormats) {
    struct Case {
        float v;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {59.94f, 2, "59.94"},  {60.f, 1, "60.0"}, {0.125f, 2, "0.13"},  // exact tie rounds away from zero
        {2.675f, 2, "2.67"},                                            // stored just below the tie
        {16.6666f, 1, "16.7"}, {99.5f, 0, "100"}, {0.4f, 0, "0"},      {-0.04f, 1, "0.0"}, {-1.25f, 1, "-1.3"},
    };
    for (auto& c : cases) EXPECT_EQ(FixedText(c.v, c.decimals), c.text) << c.v << " F" << c.decimals;
    EXPECT_EQ(MoneyText(1234), "$1234");
}

TEST(Event, SafeToRaiseWithNoListenerAndWhileChanging) {
    Event<int> ev;
    ev.Raise(1);  // nobody listens: nothing happens
    int sum = 0;
    EventToken second = 0;
    EventToken first = ev.Subscribe([&](int v) {
        sum += v;
        ev.Unsubscribe(second);  // removed during the raise: it does not run
    });
    second = ev.Subscribe([&](int v) { sum += 100 * v; });
    ev.Raise(2);
    EXPECT_EQ(sum, 2);
    ev.Unsubscribe(first);
    ev.Raise(3);
    EXPECT_EQ(sum, 2);
    {
        Subscription s(ev, [&](int v) { sum += v; });
        ev.Raise(1);
    }
    ev.Raise(1);
    EXPECT_EQ(sum, 3);
}

TEST(Log, KeepingLinesCanBeTurnedOffWhileSinksStillGetThem) {
    Log::SetEcho(false);
    Log::Clear();
    std::vector<std::string> sunk;
    const int sink = Log::AddSink([&](LogLevel, std::string_view t) { sunk.emplace_back(t); });
    Log::Info("kept line");
    Log::SetKeepLines(false);
    EXPECT_TRUE(Log::Lines().empty()) << "turning keeping off drops what was kept";
    Log::Warning("not kept");
    EXPECT_FALSE(Log::Contains("not kept"));
    EXPECT_EQ(Log::Count("kept"), 0);
    Log::SetKeepLines(true);
    Log::Error("kept again");
    EXPECT_TRUE(Log::Contains("kept again", LogLevel::Error));
    Log::RemoveSink(sink);
    EXPECT_EQ(sunk, (std::vector<std::string>{"kept line", "not kept", "kept again"}));
    Log::Clear();
}

TEST(ObjectPool, CallbacksLimitsAndDoubleReturn) {
    Log::SetEcho(false);
    Log::Clear();
    int created = 0, got = 0, released = 0, destroyed = 0;
    ObjectPool<int*> pool([&] { return new int(created++); }, [&](int*) { ++got; }, [&](int*) { ++released; },
                          [&](int* p) {
                              ++destroyed;
                              delete p;
                          },
                          true, 4, 2);
    int* a = pool.Get();
    int* b = pool.Get();
    int* c = pool.Get();
    EXPECT_EQ(pool.CountAll(), 3);
    EXPECT_EQ(pool.CountActive(), 3);
    EXPECT_TRUE(pool.Release(a));
    EXPECT_FALSE(pool.Release(a));  // double return: refused and reported
    EXPECT_TRUE(Log::Contains("already been released", LogLevel::Error));
    EXPECT_TRUE(pool.Release(b));
    EXPECT_TRUE(pool.Release(c));  // past the largest idle count: destroyed
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool.CountInactive(), 2);
    EXPECT_EQ(pool.Get(), b);  // last returned comes back first
    EXPECT_EQ(got, 4);
    EXPECT_EQ(released, 3);
    pool.Release(b);
    pool.Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(pool.CountAll(), 0);
}

TEST(Random, SeededAndRangesAsTheEngineDefines) {
    Rng a(42), b(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
    Rng r(7);
    bool sawMax = false;
    for (int i = 0; i < 2000; ++i) {
        int v = r.Range(0, 3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);  // integer maximum excluded
        float f = r.Range(1.f, 2.f);
        EXPECT_GE(f, 1.f);
        EXPECT_LE(f, 2.f);
        sawMax |= v == 2;
    }
    EXPECT_TRUE(sawMax);
    EXPECT_EQ(r.Range(5, 5), 5);
}

// A seed names the same game on every build: the integer mapping is our own, not the standard
// library's, and it reproduces what the desktop build (GCC's library) always drew.
TEST(Random, IntegersAreTheSameOnEveryStandardLibrary) {
    Rng r(1);
    int got[5];
    for (int& v : got) v = r.Range(0, 10);
    EXPECT_THAT(got, ::testing::ElementsAre(4, 9, 7, 9, 0));
    Rng wide(3);
    EXPECT_EQ(wide.Range(INT32_MIN, INT32_MAX), 218175337);
    EXPECT_EQ(wide.Range(-5, -4), -5);
}

// The autoplay's uniform and normal numbers too: the standard distributions draw differently
// on the web build's library, so these are our own and the same everywhere.
TEST(Random, UniformAndNormalNumbersAreTheSameOnEveryStandardLibrary) {
    std::mt19937 g(1);
    EXPECT_EQ(UniformUnit(g), 0.99718480823026556);
    EXPECT_EQ(UniformUnit(g), 0.93255736136816547);
    EXPECT_EQ(UniformUnit(g), 0.128124447772306);
    EXPECT_EQ(NormalSample(g, 2.f, 0.5f), 1.78780687f);
    EXPECT_EQ(NormalSample(g, 2.f, 0.5f), 1.89772666f);
    EXPECT_EQ(NormalSample(g, 2.f, 0.5f), 1.78563118f);
}

#if defined(__GLIBCXX__)
// What the desktop build drew before they were our own, a fresh distribution each time as the
// autoplay used them.
TEST(Random, UniformAndNormalNumbersMatchGccsDistributions) {
    for (float sd : {1e-3f, 0.35f, 1.f, 4.f}) {
        std::mt19937 ours(77), theirs(77);
        for (int i = 0; i < 5000; ++i) {
            ASSERT_EQ(NormalSample(ours, 0.25f, sd), std::normal_distribution<float>(0.25f, sd)(theirs)) << sd << " draw " << i;
            ASSERT_EQ(UniformUnit(ours), std::uniform_real_distribution<double>(0.0, 1.0)(theirs)) << sd << " draw " << i;
        }
    }
}

TEST(Random, IntegersMatchGccsUniformDistribution) {
    struct Case {
        int lo, hi;
    };
    // Small, odd, power-of-two, near-full and negative ranges; the near-full ones reject often.
    const Case cases[] = {{0, 2},         {0, 3},          {0, 10},        {-7, 7},
                          {0, 1 << 16},   {1, 1000003},    {0, INT32_MAX}, {INT32_MIN, INT32_MAX},
                          {INT32_MIN, 1}, {-3, 0x40000001}};
    for (const Case& c : cases) {
        Rng ours(99);
        std::mt19937 theirs(99);
        for (int i = 0; i < 2000; ++i) {
            std::uniform_int_distribution<int> d(c.lo, c.hi - 1);
            ASSERT_EQ(ours.Range(c.lo, c.hi), d(theirs)) << c.lo << ".." << c.hi << " draw " << i;
        }
    }
}
#endif

// Numbers in flags, settings and remote values read the same on every build (the web build's
// library has no floating-point from_chars of its own).
TEST(FromChars, FloatingPointFollowsTheStandardRules) {
    struct Case {
        const char* text;
        std::errc ec;
        size_t used;  // characters consumed
        double value;
    };
    const Case cases[] = {
        {"1.5", std::errc(), 3, 1.5},
        {"-2.25e-3", std::errc(), 8, -2.25e-3},
        {"7", std::errc(), 1, 7.0},
        {"0x10", std::errc(), 1, 0.0},  // no hex in the general format: "0", then a stop
        {"3.5kg", std::errc(), 3, 3.5},
        {"+1", std::errc::invalid_argument, 0, 0.0},
        {" 1", std::errc::invalid_argument, 0, 0.0},
        {"", std::errc::invalid_argument, 0, 0.0},
        {"abc", std::errc::invalid_argument, 0, 0.0},
        {"1e400", std::errc::result_out_of_range, 5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        double v = 0.0;
        auto [p, ec] = FromChars(t.data(), t.data() + t.size(), v);
        EXPECT_EQ(ec, c.ec);
        if (ec != std::errc::invalid_argument) {
            EXPECT_EQ(static_cast<size_t>(p - t.data()), c.used);
        }
        if (ec == std::errc()) {
            EXPECT_EQ(v, c.value);
        }
    }
    float f = 0.f;
    const std::string big = "1e39";  // past float, not past double
    EXPECT_EQ(FromChars(big.data(), big.data() + big.size(), f).ec, std::errc::result_out_of_range);
    int i = 0;
    const std::string n = "-42";
    EXPECT_EQ(FromChars(n.data(), n.data() + n.size(), i).ec, std::errc());
    EXPECT_EQ(i, -42);
}

using TimeTest = testing::EngineTest;

TEST_F(TimeTest, FixedStepsFollowTheScaledClock) {
    class Counter : public Component {
    public:
        void FixedUpdate() override { ++steps; }
        int steps = 0;
    };
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    RealSeconds(1.0);
    EXPECT_NEAR(c->steps, 50, 1);
    // Slow motion: scale 0.1 with a 0.002 s step keeps 50 steps per real second.
    Time::SetTimeScale(0.1f);
    Time::SetFixedDeltaTime(0.002f);
    c->steps = 0;
    RealSeconds(1.0);
    EXPECT_NEAR(c->steps, 50, 1);
    EXPECT_NEAR(Time::deltaTime(), 1.f / 600.f, 1e-6f);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 1.f / 60.f, 1e-6f);
    // Time scale 0: no steps at all.
    Time::SetTimeScale(0.f);
    c->steps = 0;
    RealSeconds(1.0);
    EXPECT_EQ(c->steps, 0);
}

}  // namespace
}  // namespace pileup
