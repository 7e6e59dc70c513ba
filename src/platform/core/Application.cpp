/*
 * Passes quit requests to the engine and raises a trap only under a tracer.
 */
#include "platform/core/Application.h"

#include <csignal>
#include <fstream>
#include <string>

#include "platform/core/Engine.h"

namespace pileup {

void Application::Quit() { Engine::Get().Quit(); }

static bool DebuggerAttached() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
    return false;
}

void DebugBreak() {
    // Untraced, SIGTRAP's default action would end the process, hence the check.
    if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace pileup
