#pragma once
// Whole process against whole process: a job of ours, run as the EngineJob program, timed beside an
// outside program (or a chain of them, such as sox then sync) doing the same job on the same file. The
// two alternate run by run, so that both meet the same load of the machine; each figure is the median of
// the runs, printed with the ratio and the machine's load, and with the step times EngineJob measured
// inside its own process.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// One program and its arguments, run without a shell.
struct TCommand {
    QString Program;
    QStringList Arguments;
};
// Commands run one after the other, as "a && b": the chain fails at the first that fails.
using TChain = std::vector<TCommand>;

// Runs of each side of a comparison (after one untimed run of each).
constexpr int ComparisonRuns = 5;

// The EngineJob program beside the running benchmark, with Arguments.
TCommand EngineJob(const QStringList& Arguments);

// The machine's load average over the last minute, from /proc/loadavg (-1 when unknown).
double MachineLoad();

struct TComparison {
    bool Succeeded = false;
    double Ours = 0;      // median seconds of our whole process
    double Baseline = 0;  // median seconds of the baseline's chain
    double LoadBefore = 0;
    double LoadAfter = 0;
    // Median seconds of each step our process reported inside itself ("step NAME SECONDS").
    std::map<std::string, double> Steps;
    // Our last run's standard output.
    QString OurOutput;
};

// Times Ours against Baseline, alternating, ComparisonRuns times each. Before every run of either side,
// Prepare (when set) runs untimed with the side about to run (true: ours), for instance to remove the
// file that side wrote last time.
TComparison CompareProcesses(const TChain& Ours, const TChain& Baseline,
                             const std::function<void(bool Ours)>& Prepare = {});

// Whether the WAV files A and B end in the same bytes of samples: the last DataBytes of each (the whole
// benchmark sound), whatever their headers. Says so on standard error when they differ.
bool SameSamples(const QString& A, const QString& B);

// Prints one comparison: our time, the baseline's, the ratio, the load before and after, and the steps.
void ReportComparison(const char* Job, const char* Baseline, const TComparison& Result);

}  // namespace bench
