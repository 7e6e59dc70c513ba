/*
 * Checks that the stats option is accepted bare and rejected with a value, and that RunStats turns
 * frame begin/end pairs, each carrying the total of finished runs so far, into memory samples and
 * a one-line summary.
 */
#include <gtest/gtest.h>

#include <string>

#include "scenes/AppOptions.h"
#include "scenes/RunStats.h"

namespace pileup {
namespace {

TEST(AppOptions, StatsFlagTakesNoValue) {
    AppOptions o;
    std::string msg;
    const char* ok[] = {"pileup", "--headless", "--stats"};
    ASSERT_EQ(ParseOptions(3, ok, o, msg), ParseResult::Ok);
    EXPECT_TRUE(o.stats);
    const char* bad[] = {"pileup", "--stats=yes"};
    EXPECT_EQ(ParseOptions(2, bad, o, msg), ParseResult::Error);
    EXPECT_NE(msg.find("--stats takes no value"), std::string::npos) << msg;
}

TEST(RunStats, ResidentMemoryOncePerFinishedRunAndGrowthAfterTheWarmUp) {
    RunStats s;
    // Runs end on frames 3, 4 (two at once) and 10 ... 13.
    const int runsAfterFrame[] = {0, 0, 1, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7};
    // The total jumps from 1 to 3 on frame 4, which must add two samples; a repeated total adds
    // none.
    for (int runs : runsAfterFrame) {
        s.FrameBegin();
        s.FrameEnd(runs);
    }
    // Fatal on a mismatch, since front() below needs a non-empty container.
    ASSERT_EQ(s.residentAfterRun().size(), 7u);
    EXPECT_GT(s.residentAfterRun().front(), 0u) << "the resident size is read";
    EXPECT_GE(s.longestFrameMs(), 0.0);
    EXPECT_LT(s.touchReadyWallSeconds(), 0.0) << "no game, so no frame took a touch";
    const std::string line = s.Summary();
    // Searching back from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(line.rfind("pileup: stats: resident ", 0), 0u) << line;
    EXPECT_NE(line.find("after run 5"), std::string::npos) << line;
    EXPECT_NE(line.find("after run 7"), std::string::npos) << line;
    // From run 5 to run 7 is 7 - 5 = 2 runs.
    EXPECT_NE(line.find("over the last 2 runs"), std::string::npos) << line;
    EXPECT_NE(line.find("(frame "), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);

    RunStats none;  // no autoplay: the size at exit
    none.FrameBegin();
    none.FrameEnd(0);
    EXPECT_NE(none.Summary().find("MB;"), std::string::npos) << none.Summary();
}

}  // namespace
}  // namespace pileup
