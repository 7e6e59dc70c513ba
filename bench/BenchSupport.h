#pragma once
// What the benchmark programs share: a reporter that keeps every run for the summary lines
// printed after them, and the run itself.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class Collect : public benchmark::ConsoleReporter {
public:
    explicit Collect(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}
    std::map<std::string, Run> runs;
    void ReportRuns(const std::vector<Run>& report) override {
        for (const Run& r : report) runs[r.benchmark_name()] = r;
        ConsoleReporter::ReportRuns(report);
    }
};

// Runs the benchmarks the arguments pick into `reporter`; false on an argument it does not know.
// Interleaved, the repetitions of each benchmark are spread among the others, so a shared
// machine's load weighs on both sides of a ratio alike.
inline bool RunAll(int argc, char** argv, Collect& reporter, bool interleaved) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (interleaved) args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    benchmark::Initialize(&argc, args.data());
    if (benchmark::ReportUnrecognizedArguments(argc, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

}  // namespace bench
