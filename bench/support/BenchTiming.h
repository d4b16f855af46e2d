#pragma once
// Timing the benchmarks' jobs: every figure is the best of a few runs, and is reported on one line
// beside its baseline, measured in the same run.

#include <functional>
#include <vector>

namespace bench {

// Runs of each job; its figure is the best of them.
constexpr int Runs = 3;

// Seconds one run of Job takes.
double Time(const std::function<void()>& Job);

// The best of runs timed one at a time, for jobs that need untimed work between their runs.
struct TBestTime {
    double Seconds = 1e30;
    void Add(double Run);
};

// The best of Runs runs of Job, in seconds.
double BestSeconds(const std::function<void()>& Job);
// The same for a job that tells whether it succeeded: -1 as soon as a run fails.
double BestSecondsUnlessFailed(const std::function<bool()>& Job);

// The median of the times of several runs.
double Median(std::vector<double> Seconds);

// One line: Job's time beside Baseline's, and their ratio; Job's name is padded to Width characters.
void Report(int Width, const char* Job, double Seconds, const char* Baseline, double BaselineSeconds);

}  // namespace bench
