/*
 * Compares whole processes, a chain of EngineJob runs against an outside chain. CompareProcesses
 * first runs each side once and discards that time. It then alternates the two sides
 * ComparisonRuns times, collects the step lines EngineJob prints and reduces every list of times
 * to its median. ReportComparison prints the result, and SameSamples checks that two output WAV
 * files end in the same sample bytes.
 */
#include "bench/support/ProcessComparison.h"

#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace bench {

namespace {

// Runs Chain; false (after printing the failing command's error output) at the first failure. The
// standard output of the chain's last command goes to Output.
bool RunChain(const TChain& Chain, QString* Output)
{
    // Every command writes to Output, so only the last command's output remains.
    for (const TCommand& Command : Chain)
        if (!RunProgram(Command.Program, Command.Arguments, -1, Output))
            return false;
    return true;
}

// Adds the "step NAME SECONDS" lines of Output to Steps.
void CollectSteps(const QString& Output, std::map<std::string, std::vector<double>>& Steps)
{
    // Only lines of exactly three fields starting with "step" count. "points 12 checksum …" has
    // four fields, and the empty line after the final newline has one.
    for (const QString& Line : Output.split(QLatin1Char('\n'))) {
        const QStringList Fields = Line.split(QLatin1Char(' '));
        if (Fields.size() == 3 && Fields[0] == QLatin1String("step"))
            Steps[Fields[1].toStdString()].push_back(Fields[2].toDouble());
    }
}

}  // namespace

TCommand EngineJob(const QStringList& Arguments)
{
    // EngineJob is looked for in the folder of the running executable.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/EngineJob"), Arguments};
}

double MachineLoad()
{
    QFile File(QStringLiteral("/proc/loadavg"));
    if (!File.open(QIODevice::ReadOnly))
        return -1;
    bool Valid = false;
    // The first field of /proc/loadavg is the one-minute average, for example 0.52 from "0.52 0.40
    // 0.31 …".
    const double Load = QString::fromLatin1(File.readLine()).section(QLatin1Char(' '), 0, 0).toDouble(&Valid);
    return Valid ? Load : -1;
}

TComparison CompareProcesses(const TChain& Ours, const TChain& Baseline,
                             const std::function<void(bool Ours)>& Prepare)
{
    TComparison Result;
    const auto Run = [&](const TChain& Chain, QString* Output) {
        if (Prepare)
            Prepare(&Chain == &Ours);
        bool Succeeded = false;
        const double Seconds = Time([&] { Succeeded = RunChain(Chain, Output); });
        return Succeeded ? Seconds : -1;
    };
    Result.LoadBefore = MachineLoad();
    // The first run of each side is not part of any figure, but a failure still leaves Succeeded
    // false.
    if (Run(Ours, nullptr) < 0 || Run(Baseline, nullptr) < 0)
        return Result;
    std::vector<double> OurRuns, BaselineRuns;
    std::map<std::string, std::vector<double>> Steps;
    for (int i = 0; i < ComparisonRuns; ++i) {
        // OurOutput is overwritten on every run, so after the loop it holds the last run's output.
        OurRuns.push_back(Run(Ours, &Result.OurOutput));
        BaselineRuns.push_back(Run(Baseline, nullptr));
        if (OurRuns.back() < 0 || BaselineRuns.back() < 0)
            return Result;
        // Steps are gathered on every run, so each step printed once per run ends with
        // ComparisonRuns times.
        CollectSteps(Result.OurOutput, Steps);
    }
    Result.LoadAfter = MachineLoad();
    Result.Ours = Median(OurRuns);
    Result.Baseline = Median(BaselineRuns);
    for (const auto& [Name, Seconds] : Steps)
        Result.Steps[Name] = Median(Seconds);
    // Succeeded is set only after every run of both sides has worked.
    Result.Succeeded = true;
    return Result;
}

bool SameSamples(const QString& A, const QString& B)
{
    QFile First(A);
    QFile Second(B);
    const bool Open = First.open(QIODevice::ReadOnly) && Second.open(QIODevice::ReadOnly);
    // Only the trailing DataBytes are compared, so headers of different sizes do not matter; a
    // file shorter than that never matches.
    bool Same = Open && First.size() >= DataBytes && Second.size() >= DataBytes
        && First.seek(First.size() - DataBytes) && Second.seek(Second.size() - DataBytes);
    while (Same && !First.atEnd())
        Same = First.read(Piece) == Second.read(Piece);
    if (!Same)
        std::fprintf(stderr, "%s and %s hold different samples\n", qPrintable(A), qPrintable(B));
    return Same;
}

void ReportComparison(const char* Job, const char* Baseline, const TComparison& Result)
{
    if (!Result.Succeeded) {
        std::printf("%s: failed, no figure\n", Job);
        return;
    }
    // The ratio above 1 means ours took longer than the baseline.
    std::printf("%-30s %7.3f s   %-24s %7.3f s   ratio %5.2f   load %.2f -> %.2f\n", Job, Result.Ours, Baseline,
                Result.Baseline, Result.Ours / Result.Baseline, Result.LoadBefore, Result.LoadAfter);
    std::printf("%-30s", "  in the process:");
    for (const auto& [Name, Seconds] : Result.Steps)
        std::printf("   %s %.3f s", Name.c_str(), Seconds);
    std::printf("\n");
}

}  // namespace bench
