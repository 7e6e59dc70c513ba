#include "platform/services/CrashReporter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"
#include "WebSkip.h"
#include "platform/core/Log.h"
#include "platform/services/Analytics.h"

namespace pileup {
namespace {

enum class Crash { Abort, Segfault, UncaughtException, UncaughtNonFatal };

// Not checked by the undefined-behaviour sanitizer, which would stop the null store it is here for.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void CrashNow(Crash how) {
    switch (how) {
        case Crash::Abort: std::abort();
        case Crash::Segfault: {
            volatile int* volatile p = nullptr;  // all volatile: the store cannot be dropped or trapped
            *p = 1;
            break;
        }
        case Crash::UncaughtException:
        case Crash::UncaughtNonFatal:
            // Off the test body, so the test framework cannot catch it.
            std::thread([] { throw std::runtime_error("boom in the garage"); }).join();
            break;
    }
    std::_Exit(99);
}

// Runs the crash in a child that installed the handler; returns the child's wait status.
int RunCrashingChild(const std::string& dataDir, Crash how) {
    pid_t pid = fork();
    if (pid == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);  // no core files from these
        Log::SetEcho(false);
        CrashReporter::Install(dataDir);
        CrashReporter::SetReportUncaughtExceptionsAsFatal(how != Crash::UncaughtNonFatal);
        Log::Info("about to leave the road");
        CrashNow(how);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(CrashReporterTest, FatalEndsLeaveAReportThatIsTakenOnce) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
    struct Case {
        const char* name;
        Crash how;
        int signal;
        const char* reason;
        bool fatal;
    };
    const Case cases[] = {
        {"abort", Crash::Abort, SIGABRT, "SIGABRT", true},
        {"segfault", Crash::Segfault, SIGSEGV, "SIGSEGV", true},
        {"uncaught exception", Crash::UncaughtException, SIGABRT, "uncaught exception: boom in the garage", true},
        {"uncaught, not marked fatal", Crash::UncaughtNonFatal, SIGABRT, "uncaught exception: boom", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        int status = RunCrashingChild(dir.Path(), c.how);
        // The child died of the signal, as it would have without us.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
        ASSERT_TRUE(std::filesystem::exists(CrashReporter::ReportPath(dir.Path())));

        auto report = CrashReporter::TakePendingReport(dir.Path());
        ASSERT_TRUE(report.has_value());
        EXPECT_NE(report->reason.find(c.reason), std::string::npos) << report->reason;
        EXPECT_EQ(report->fatal, c.fatal);
        EXPECT_NE(report->text.find("backtrace:"), std::string::npos);
        EXPECT_NE(report->text.find("about to leave the road"), std::string::npos) << "recent log lines";

        // Sent once: the next start finds nothing.
        EXPECT_FALSE(CrashReporter::TakePendingReport(dir.Path()).has_value());
        EXPECT_FALSE(std::filesystem::exists(CrashReporter::ReportPath(dir.Path())));
    }
}

// Recent lines arrive from the game thread and the analytics writer at once; each lands whole
// in the report (the ring is filled one line at a time; ThreadSanitizer checks the rest).
TEST(CrashReporterTest, LinesLoggedFromTwoThreadsLandWholeInTheReport) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
    test::ScratchDir dir;
    pid_t pid = fork();
    if (pid == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        Log::SetEcho(false);
        CrashReporter::Install(dir.Path());
        auto writer = [](char c) {
            for (int i = 0; i < 2000; ++i) Log::Info(std::string(200, c));
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
        std::abort();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto report = CrashReporter::TakePendingReport(dir.Path());
    ASSERT_TRUE(report.has_value());
    int lines = 0;
    std::istringstream in(report->text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  [info] ", 0) != 0) continue;
        ++lines;
        const std::string body = line.substr(9);
        EXPECT_TRUE(body == std::string(200, 'a') || body == std::string(200, 'b')) << body;
    }
    EXPECT_EQ(lines, 16);
}

TEST(CrashReporterTest, PendingReportIsSentOnceAsACriticalEvent) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
    test::ScratchDir dir;
    Log::SetEcho(false);
    RunCrashingChild(dir.Path(), Crash::Abort);
    MemoryAnalyticsB b;
    EXPECT_TRUE(SendPendingCrashReport(dir.Path(), b));
    EXPECT_FALSE(SendPendingCrashReport(dir.Path(), b));
    ASSERT_EQ(b.Events().size(), 1u);
    EXPECT_EQ(b.Events()[0].kind, AnalyticsBEvent::Kind::Error);
    EXPECT_EQ(b.Events()[0].severity, AnalyticsSeverity::Critical);
    EXPECT_EQ(b.Events()[0].name.rfind("CRASH: SIGABRT", 0), 0u);
    EXPECT_TRUE(Log::Contains("The last run crashed: SIGABRT", LogLevel::Error));
    Log::SetEcho(true);
}

TEST(CrashReporterTest, TruncatedReportStillArrives) {
    test::ScratchDir dir;
    { std::ofstream(CrashReporter::ReportPath(dir.Path())) << "Pileup crash rep"; }
    auto r = CrashReporter::TakePendingReport(dir.Path());
    ASSERT_TRUE(r.has_value());
    EXPECT_NE(r->reason.find("unknown"), std::string::npos);
}

TEST(CrashReporterTest, NonFatalReportsGoToTheSinkAndTheFile) {
    test::ScratchDir dir;
    ASSERT_TRUE(CrashReporter::Install(dir.Path()));
    std::vector<CrashReport> seen;
    CrashReporter::SetNonFatalSink([&](const CrashReport& r) { seen.push_back(r); });
    CrashReporter::RecordException("std::out_of_range", "level 99");
    CrashReporter::SetNonFatalSink(nullptr);
    CrashReporter::Uninstall();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].fatal);
    EXPECT_EQ(seen[0].reason, "std::out_of_range: level 99");
    EXPECT_NE(test::ReadText(dir.File("crash-nonfatal.log")).find("std::out_of_range: level 99"), std::string::npos);
    // Nothing fatal is pending.
    EXPECT_FALSE(CrashReporter::TakePendingReport(dir.Path()).has_value());
}

// A crash the handlers never see (a web page's error handler catching a trap) is reported
// through ReportFatal: once, with the recent log, and taken at the next start like any other.
TEST(CrashReporterTest, ReportFatalWritesOneReportForTheNextStart) {
    test::ScratchDir dir;
    CrashReporter::ReportFatal("script error", "not installed yet");
    EXPECT_FALSE(std::filesystem::exists(CrashReporter::ReportPath(dir.Path())));

    ASSERT_TRUE(CrashReporter::Install(dir.Path()));
    Log::SetEcho(false);
    Log::Info("the last thing before the trap");
    Log::SetEcho(true);
    CrashReporter::ReportFatal("script error", "RuntimeError: memory access out of bounds");
    CrashReporter::ReportFatal("script error", "an echo of the first");
    CrashReporter::Uninstall();

    auto r = CrashReporter::TakePendingReport(dir.Path());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->reason, "script error: RuntimeError: memory access out of bounds");
    EXPECT_TRUE(r->fatal);
    EXPECT_NE(r->text.find("the last thing before the trap"), std::string::npos);
    EXPECT_EQ(r->text.find("an echo of the first"), std::string::npos);
}

}  // namespace
}  // namespace pileup
