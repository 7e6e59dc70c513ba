// SIGTERM and SIGINT ask the loop to end, as closing the window does; a second one ends the
// process at once.
#include <gtest/gtest.h>
#include <signal.h>

#include "WebSkip.h"
#include "platform/core/QuitSignal.h"

namespace pileup {
namespace {

TEST(QuitSignalTest, TermAndIntAskToQuitAndTheProcessGoesOn) {
    PILEUP_SKIP_ON_WEB(web_skip::kSignals);
    QuitSignal::Install();
    for (int sig : {SIGTERM, SIGINT}) {
        QuitSignal::ResetForTests();
        EXPECT_EQ(QuitSignal::Received(), 0);
        ::raise(sig);
        EXPECT_EQ(QuitSignal::Received(), sig);
    }
    QuitSignal::Uninstall();
    QuitSignal::ResetForTests();
}

TEST(QuitSignalTest, ASecondSignalEndsTheProcessAtOnce) {
    PILEUP_SKIP_ON_WEB(web_skip::kFork);
#if !defined(__EMSCRIPTEN__)  // gtest has no death tests there
    EXPECT_EXIT(
        {
            QuitSignal::ResetForTests();
            QuitSignal::Install();
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
#endif
}

}  // namespace
}  // namespace pileup
