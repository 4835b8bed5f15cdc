#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the registered benchmarks with the console reporter, remembering each one's real time per
// iteration, so that a benchmark's main can print how two of them compare.
namespace tidewell::bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.benchmark_name();
                if (const auto slash = name.find('/'); slash != std::string::npos) {
                    name.resize(slash);
                }
                seconds[name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;
};

// Prints "what: a / b = ratio (goal)", and whether the goal `ratio <= limit` holds.
inline bool printRatio(const RecordingReporter& reporter, const std::string& what,
                       const std::string& a, const std::string& b, double limit, const char* goal) {
    const auto first = reporter.seconds.find(a);
    const auto second = reporter.seconds.find(b);
    if (first == reporter.seconds.end() || second == reporter.seconds.end()) {
        std::printf("%s: not measured\n", what.c_str());
        return false;
    }
    const double ratio = first->second / second->second;
    const bool met = ratio <= limit;
    std::printf("%s: %s / %s = %.3f (%s: %s)\n", what.c_str(), a.c_str(), b.c_str(), ratio, goal,
                met ? "met" : "NOT met");
    return met;
}

} // namespace tidewell::bench
