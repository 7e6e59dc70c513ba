// pileup: parse the flags, then run the game (window, or headless with autoplay).
#include <cstdio>
#include <string>

#include "platform/core/Log.h"
#include "scenes/AppOptions.h"
#include "scenes/GameApp.h"

int main(int argc, char** argv) {
    pileup::AppOptions opt;
    std::string msg;
    switch (pileup::ParseOptions(argc, argv, opt, msg)) {
        case pileup::ParseResult::Help: std::fputs(pileup::UsageText().c_str(), stdout); return 0;
        case pileup::ParseResult::Error: std::fprintf(stderr, "%s\n", msg.c_str()); return 2;
        case pileup::ParseResult::Ok: break;
    }
    // The log file in the data dir has every line; the game keeps none in memory (tests that
    // run the game in their own process still read them there).
    pileup::Log::SetKeepLines(false);
    return pileup::RunGame(opt);
}
