#pragma once
// SIGTERM and SIGINT ask the game to quit at the end of the frame, the same as closing the
// window: the loop ends and the normal exit saves play time and writes what is buffered. A
// second signal while that exit runs ends the process at once.
namespace pileup {

class QuitSignal {
public:
    static void Install();
    static void Uninstall();
    // The signal that asked to quit, or 0.
    static int Received();
    static void ResetForTests();
};

}  // namespace pileup
