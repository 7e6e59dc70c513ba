/*
 * Turns a fatal signal or an uncaught exception into a text report on disk and gives it out at the
 * next start. Install prepares the path, an alternate stack and the handlers; from then on a log
 * sink feeds a ring of fixed text slots. OnSignal and OnTerminate both end in WriteReport, which
 * adds those lines and a backtrace. TakePendingReport parses that text back, and must run before
 * another crash overwrites the file. RecordException goes its own way, with ordinary streams and a
 * mutex.
 */
#include "platform/services/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/DataFile.h"
#include "platform/core/Log.h"
#include "platform/services/Analytics.h"

namespace pileup {

namespace fs = std::filesystem;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr int kCrumbs = 16;
constexpr int kCrumbLen = 240;
constexpr std::size_t kMaxReportBytes = 64 * 1024;

// Everything the handlers read is set up front: they may not allocate or lock.
char gReportPath[4096] = {};
// A ring of the latest lines, each cut to 239 characters plus a terminator. A slot that starts
// with a zero byte has not been used.
char gCrumb[kCrumbs][kCrumbLen] = {};
std::atomic<unsigned> gCrumbNext{0};
// Lines come from every thread that logs (the analytics writer too): one at a time, or two
// could fill the same slot at once. The signal handlers read without it (they may not lock).
std::mutex gCrumbMutex;
std::atomic<bool> gFatalExceptions{false};
std::atomic<bool> gInstalled{false};
// Set by the first crash and not cleared, so a second fault while the report is being written
// cannot truncate it and start over.
volatile sig_atomic_t gInHandler = 0;
struct sigaction gOldActions[kSignalCount];
std::terminate_handler gOldTerminate = nullptr;
void* gAltStack = nullptr;

std::mutex gMutex;  // non-fatal reporting and install state, off the crash path
std::string gDataDir;
CrashReporter::NonFatalSink gSink;
int gLogSink = 0;

// --- async-signal-safe writing -------------------------------------------------------------

void Put(int fd, const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        // write() may take only part of the text, so the loop carries on with the rest. An
        // interrupted call is repeated; another failure ends this piece, as a handler has nowhere
        // to report it.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

// Fills the buffer from its end, since digits come out lowest first: 255 in base 16 yields 'f',
// then 'f'. The do-while makes 0 print as "0". It stands in for printf, which is not
// async-signal-safe.
void PutNumber(int fd, unsigned long long v, int base = 10) {
    char buf[32];
    int i = sizeof(buf) - 1;
    buf[i] = '\0';
    do {
        int d = static_cast<int>(v % base);
        buf[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v && i > 0);
    Put(fd, buf + i);
}

// TakePendingReport looks for "reason: " and "fatal: " at the start of a line, so change these
// labels in both places. An empty path means reporting is not installed, and nothing is written.
void WriteReport(const char* reason, const char* detail, bool fatal, bool hasAddress, const void* address) {
    if (!gReportPath[0]) return;
    int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    Put(fd, "Pileup crash report\nreason: ");
    Put(fd, reason);
    if (detail && detail[0]) {
        Put(fd, ": ");
        Put(fd, detail);
    }
    Put(fd, "\nfatal: ");
    Put(fd, fatal ? "1" : "0");
    Put(fd, "\ntime: ");
    PutNumber(fd, static_cast<unsigned long long>(::time(nullptr)));
    Put(fd, "\npid: ");
    PutNumber(fd, static_cast<unsigned long long>(::getpid()));
    if (hasAddress) {
        Put(fd, "\naddress: 0x");
        PutNumber(fd, reinterpret_cast<uintptr_t>(address), 16);
    }
    Put(fd, "\nrecent log:\n");
    // Starts at the slot due to be overwritten next, so lines come out oldest first. After 18
    // lines that is slot 18 % 16 = 2, and slot 1 comes last; after 5 lines, slots 5 to 15 are
    // empty and skipped.
    unsigned next = gCrumbNext.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < kCrumbs; ++i) {
        const char* line = gCrumb[(next + i) % kCrumbs];
        if (!line[0]) continue;
        Put(fd, "  ");
        // The crash may have interrupted AddCrumb halfway through a line, so the length is bounded
        // by the slot size.
        ssize_t ignored = ::write(fd, line, strnlen(line, kCrumbLen));
        (void)ignored;
        Put(fd, "\n");
    }
    Put(fd, "backtrace:\n");
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    ::fsync(fd);
    ::close(fd);
}

const char* SignalReason(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV (segmentation fault)";
        case SIGABRT: return "SIGABRT (abort)";
        case SIGFPE: return "SIGFPE (floating-point exception)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGBUS: return "SIGBUS (bus error)";
    }
    return "fatal signal";
}

void RestoreDefault(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

void OnSignal(int sig, siginfo_t* info, void*) {
    if (!gInHandler) {
        gInHandler = 1;
        // For these signals si_addr can hold the address of the fault; SIGABRT has none to show.
        bool hasAddress = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
        WriteReport(SignalReason(sig), nullptr, true, hasAddress && info, info ? info->si_addr : nullptr);
    }
    // Die the way the signal would have killed us (the signal is blocked until we return).
    RestoreDefault(sig);
    ::raise(sig);
}

[[noreturn]] void OnTerminate() {
    // Not a signal context: reading the exception is fine here.
    std::string detail;
    const char* reason = "uncaught exception";
    // Rethrowing is the way to reach the message of the active exception: an uncaught
    // std::runtime_error("boom") is reported as "uncaught exception: boom".
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            detail = x.what();
        } catch (...) {
            detail = "(not a std::exception)";
        }
    } else {
        reason = "std::terminate without an exception";
    }
    if (!gInHandler) {
        gInHandler = 1;
        // Not a signal: the lines can be read under their lock (unless this thread holds it).
        std::unique_lock crumbs(gCrumbMutex, std::try_to_lock);
        WriteReport(reason, detail.c_str(), gFatalExceptions.load(), false, nullptr);
    }
    // With the default action back in place, abort() ends the process without passing through
    // OnSignal.
    RestoreDefault(SIGABRT);
    std::abort();
}

void AddCrumb(std::string_view text) {
    std::lock_guard lock(gCrumbMutex);
    // The counter runs on and wraps at a power of two. kCrumbs must therefore stay a power of two
    // too, or the slot order would jump at the wrap.
    unsigned i = gCrumbNext.fetch_add(1, std::memory_order_relaxed) % kCrumbs;
    size_t n = std::min(text.size(), static_cast<size_t>(kCrumbLen - 1));
    for (size_t k = 0; k < n; ++k) {
        char c = text[k];
        // Line breaks become spaces so that one entry stays one indented line in the report.
        gCrumb[i][k] = (c == '\n' || c == '\r') ? ' ' : c;
    }
    gCrumb[i][n] = '\0';
}

std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

std::string CrashReporter::ReportPath(const std::string& dataDir) { return (fs::path(dataDir) / "crash-report.txt").string(); }

bool CrashReporter::Install(const std::string& dataDir) {
    std::lock_guard lock(gMutex);
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    std::string path = ReportPath(dataDir);
    // The terminator needs a byte too, so the longest path that fits has 4095 characters.
    if (path.size() >= sizeof(gReportPath)) {
        pileup::Log::Error("Crash reporting: data dir path too long; crash reports are off");
        return false;
    }
    std::memcpy(gReportPath, path.c_str(), path.size() + 1);
    gDataDir = dataDir;

    // On a repeated call only the paths change. Installing twice would save OnSignal as the old
    // handler, and Uninstall would then put back our own.
    if (gInstalled.exchange(true)) return true;

    // backtrace() loads its unwinder on first use; do that now, not inside a handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // An own stack, so a stack overflow can still be reported.
    const size_t altSize = 64 * 1024;
    // sigaltstack applies to the calling thread, so this stack serves the thread that runs
    // Install. Uninstall leaves it allocated because it is still registered, and a later Install
    // reuses it.
    if (!gAltStack) gAltStack = std::malloc(altSize);
    if (gAltStack) {
        stack_t ss{};
        ss.ss_sp = gAltStack;
        ss.ss_size = altSize;
        ::sigaltstack(&ss, nullptr);
    }
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = OnSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        ::sigaction(kSignals[i], &sa, &gOldActions[i]);
    }
    gOldTerminate = std::set_terminate(OnTerminate);
    // The sink takes gCrumbMutex and not gMutex, so a line logged while gMutex is held does not
    // lock it twice.
    gLogSink = pileup::Log::AddSink([](LogLevel level, std::string_view text) {
        std::string line = std::string("[") + pileup::Log::LevelName(level) + "] ";
        line.append(text.substr(0, kCrumbLen));
        AddCrumb(line);
    });
    return true;
}

void CrashReporter::Uninstall() {
    std::lock_guard lock(gMutex);
    if (!gInstalled.exchange(false)) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &gOldActions[i], nullptr);
    std::set_terminate(gOldTerminate);
    pileup::Log::RemoveSink(gLogSink);
    // An empty path turns WriteReport off, and an empty gDataDir stops RecordException from
    // writing its file; the sink stays set and is still called.
    gReportPath[0] = '\0';
    gDataDir.clear();
}

bool CrashReporter::IsInstalled() { return gInstalled.load(); }

void CrashReporter::SetReportUncaughtExceptionsAsFatal(bool fatal) { gFatalExceptions = fatal; }
bool CrashReporter::ReportUncaughtExceptionsAsFatal() { return gFatalExceptions.load(); }

void CrashReporter::Log(std::string_view message) { AddCrumb(message); }

void CrashReporter::SetNonFatalSink(NonFatalSink sink) {
    std::lock_guard lock(gMutex);
    gSink = std::move(sink);
}

void CrashReporter::RecordException(std::string_view name, std::string_view message) {
    CrashReport r;
    r.reason = std::string(name) + ": " + std::string(message);
    r.fatal = false;
    r.text = "Pileup non-fatal report\nreason: " + r.reason + "\ntime: " + NowText() + "\n";
    AddCrumb("exception " + r.reason);
    // Both are copied under the lock and used after it is released, so a sink may call
    // SetNonFatalSink without deadlocking.
    NonFatalSink sink;
    std::string dir;
    {
        std::lock_guard lock(gMutex);
        sink = gSink;
        dir = gDataDir;
    }
    if (!dir.empty()) {
        std::ofstream f(fs::path(dir) / "crash-nonfatal.log", std::ios::app);
        f << NowText() << ' ' << r.reason << '\n';
        if (!f) pileup::Log::Warning("Crash reporting: cannot append to crash-nonfatal.log in " + dir);
    }
    if (sink) sink(r);
}

std::optional<CrashReport> CrashReporter::TakePendingReport(const std::string& dataDir) {
    const std::string path = ReportPath(dataDir);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    CrashReport r;
    {
        // Ours are a few KB; anything past the cap is not a report we wrote, so its head will do.
        DataFileRead file = ReadDataFile(path, kMaxReportBytes, true);
        if (!file.ok()) {
            pileup::Log::Error("Crash reporting: " + path + " " + file.Problem());
            return std::nullopt;
        }
        r.text = std::move(file.text);
        if (file.truncated) r.text += "\n(report cut at " + std::to_string(kMaxReportBytes / 1024) + " KB)\n";
    }
    // Hand it over once: move it aside before anyone sends it.
    fs::rename(path, (fs::path(dataDir) / "crash-report.sent.txt"), ec);
    // The text is already in memory, so if the rename fails, deleting the file loses just the sent
    // copy. If that fails too, the report is withheld.
    if (ec) {
        std::error_code ec2;
        fs::remove(path, ec2);
        if (ec2) {
            pileup::Log::Error("Crash reporting: cannot move or remove " + path + " (" + ec.message() +
                               "); it is not sent, or it would be sent at every start");
            return std::nullopt;
        }
    }
    std::istringstream lines(r.text);
    std::string line;
    while (std::getline(lines, line)) {
        // The first reason line wins; "reason: " is 8 characters, so "reason: SIGABRT (abort)"
        // gives "SIGABRT (abort)". A missing fatal line leaves the default, true, and a value
        // other than "0" also counts as fatal.
        if (line.rfind("reason: ", 0) == 0 && r.reason.empty()) r.reason = line.substr(8);
        if (line.rfind("fatal: ", 0) == 0) r.fatal = line.substr(7) != "0";
    }
    if (r.reason.empty()) r.reason = "unknown (the report is incomplete)";
    return r;
}

bool SendPendingCrashReport(const std::string& dataDir, IAnalyticsB& analytics) {
    // Taking the report moves its file before the event is sent, so it is handed to analytics at
    // most once and not retried.
    auto r = CrashReporter::TakePendingReport(dataDir);
    if (!r) return false;
    Log::Error("The last run crashed: " + r->reason);
    // Uncaught exceptions carry "fatal: 0" unless SetReportUncaughtExceptionsAsFatal(true) was
    // called, and go out as Error; signals go out as Critical.
    analytics.ErrorEvent(r->fatal ? AnalyticsSeverity::Critical : AnalyticsSeverity::Error, "CRASH: " + r->reason + "\n" + r->text);
    return true;
}

}  // namespace pileup
