/*
 * Records the first SIGTERM or SIGINT for the game to poll through Received and lets the next one
 * end the process; Uninstall puts the saved handlers back.
 */
#include "platform/core/QuitSignal.h"

#include <signal.h>

#include <atomic>

namespace pileup {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written inside a signal handler");
struct sigaction gOld[2];
bool gInstalled = false;

void OnQuitSignal(int sig) {
    int expected = 0;
    // Succeeds while nothing is recorded, so the first signal's number is kept. The signal raised
    // below stays blocked until this handler returns, then takes its default action.
    if (!gReceived.compare_exchange_strong(expected, sig)) {
        // Asked twice: the clean exit is stuck or too slow for whoever is asking.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
}

}  // namespace

void QuitSignal::Install() {
    gReceived = 0;
    // Installing twice would save OnQuitSignal itself in gOld and leave Uninstall nothing to
    // restore.
    if (gInstalled) return;
    for (int i = 0; i < 2; ++i) {
        struct sigaction sa {};
        sa.sa_handler = OnQuitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &sa, &gOld[i]);
    }
    gInstalled = true;
}

void QuitSignal::Uninstall() {
    if (!gInstalled) return;
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &gOld[i], nullptr);
    gInstalled = false;
}

int QuitSignal::Received() { return gReceived.load(); }

void QuitSignal::ResetForTests() { gReceived = 0; }

}  // namespace pileup
