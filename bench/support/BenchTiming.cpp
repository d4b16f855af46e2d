/*
 * Times jobs with the steady clock and turns several runs into one figure: the fastest of Runs
 * runs, or the median of a list.
 */
#include "bench/support/BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bench {

double Time(const std::function<void()>& Job)
{
    const auto Start = std::chrono::steady_clock::now();
    Job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void TBestTime::Add(double Run)
{
    // The 1e30 start means the first Add always replaces it.
    Seconds = std::min(Seconds, Run);
}

double BestSeconds(const std::function<void()>& Job)
{
    TBestTime Best;
    for (int Run = 0; Run < Runs; ++Run)
        Best.Add(Time(Job));
    return Best.Seconds;
}

double BestSecondsUnlessFailed(const std::function<bool()>& Job)
{
    TBestTime Best;
    for (int Run = 0; Run < Runs; ++Run) {
        bool Succeeded = false;
        Best.Add(Time([&] { Succeeded = Job(); }));
        // The first failed run ends the whole measurement; earlier times are dropped.
        if (!Succeeded)
            return -1;
    }
    return Best.Seconds;
}

double Median(std::vector<double> Seconds)
{
    if (Seconds.empty())
        return 0;
    std::sort(Seconds.begin(), Seconds.end());
    // With an even count this takes the upper middle value, for example index 2 of 4 sorted times.
    return Seconds[Seconds.size() / 2];
}

void Report(int Width, const char* Job, double Seconds, const char* Baseline, double BaselineSeconds)
{
    std::printf("%-*s %8.3f s   %s %8.3f s   ratio %5.2f\n", Width, Job, Seconds, Baseline, BaselineSeconds,
                Seconds / BaselineSeconds);
}

}  // namespace bench
