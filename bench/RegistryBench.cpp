// The settings files at sizes a user's registry can reach: 10,000, 40,000 and 80,000 values under the
// main window's key, and as many subkeys (one value each) under it. For each: the first read of the
// root (a program's start), one value written, and the 86 values the main window writes when it
// closes. Each figure is printed beside a plain copy of the same bytes into a new file (read whole,
// written, flushed, renamed over the old one), which every write of a settings file does at least,
// measured in the same run; every time is the best of a few runs. Time that grows in proportion to
// the file shows as a ratio that stays the same from size to size.
//
// Arguments: the sizes to measure (default 10000 40000 80000).

#include "bench/support/BenchFolder.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace bench;

namespace {

const QString ConfigKey = QStringLiteral("SOFTWARE\\Quorvel Software\\Ostrel\\1\\Config");
// Values the main window writes when it closes.
constexpr int CloseWrites = 86;

enum class TLayout { Values, SubKeys };

// A settings file with the main window's values and Count more: values of the same key, or subkeys of
// it with one value each.
QByteArray SettingsFile(TLayout Layout, int Count)
{
    QByteArray Out = "QUORVEL-REGISTRY 1\nkey \"\"\nkey \"SOFTWARE\"\nkey \"SOFTWARE\\Quorvel Software\"\n"
                     "key \"SOFTWARE\\Quorvel Software\\Ostrel\"\nkey \"SOFTWARE\\Quorvel Software\\Ostrel\\1\"\n"
                     "key \"SOFTWARE\\Quorvel Software\\Ostrel\\1\\Config\"\n";
    for (int I = 0; I < CloseWrites; ++I)
        Out += "value \"Setting" + QByteArray::number(I) + "\" sz \"c:\\windows\\desktop\"\n";
    for (int I = 0; I < Count; ++I) {
        if (Layout == TLayout::Values) {
            Out += "value \"Extra" + QByteArray::number(I) + "\" sz \"some text of a value " + QByteArray::number(I) + "\"\n";
        } else {
            Out += "key \"SOFTWARE\\Quorvel Software\\Ostrel\\1\\Config\\Sub" + QByteArray::number(I) + "\"\n";
            Out += "value \"Extra\" sz \"" + QByteArray::number(I) + "\"\n";
        }
    }
    Out += "end\n";
    return Out;
}

// Writes Bytes to a new file beside Target, flushes it and renames it over Target.
bool ReplaceFile(const QString& Target, const QByteArray& Bytes)
{
    const QByteArray Temp = QFile::encodeName(Target + QStringLiteral(".new"));
    const int Fd = ::open(Temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    const bool Written = ::write(Fd, Bytes.constData(), size_t(Bytes.size())) == Bytes.size() && ::fsync(Fd) == 0;
    return ::close(Fd) == 0 && Written && ::rename(Temp.constData(), QFile::encodeName(Target).constData()) == 0;
}

// The plain copy: the file read whole and put back through a new file.
void PlainCopy(const QString& File)
{
    QFile In(File);
    if (!In.open(QIODevice::ReadOnly) || !ReplaceFile(File, In.readAll()))
        std::fprintf(stderr, "the plain copy of %s failed\n", qPrintable(File));
}

void Measure(TLayout Layout, int Count)
{
    const QString File = plat::TRegistry::StorageFile(plat::HKEY_LOCAL_MACHINE);
    const QByteArray Content = SettingsFile(Layout, Count);
    std::printf("\n%d %s (%lld KB)\n", Count, Layout == TLayout::Values ? "values under one key" : "subkeys under one key",
                static_cast<long long>(Content.size() / 1024));

    // A new file each run (a new inode), so that nothing read before is reused.
    TBestTime Read;
    TBestTime Write;
    TBestTime Close;
    for (int Run = 0; Run < Runs; ++Run) {
        if (!ReplaceFile(File, Content)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(File));
            std::exit(1);
        }
        plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
        Read.Add(Time([&] {
            if (!Reg.OpenKey(ConfigKey, false) || Reg.ReadString(QStringLiteral("Setting0")).isEmpty())
                std::fprintf(stderr, "the settings were not read\n");
        }));
        Write.Add(Time([&] { Reg.WriteString(QStringLiteral("Setting0"), QStringLiteral("written %1").arg(Run)); }));
        Close.Add(Time([&] {
            for (int I = 0; I < CloseWrites; ++I)
                Reg.WriteString(QStringLiteral("Setting%1").arg(I), QStringLiteral("closed %1").arg(Run));
        }));
    }
    const double Copy = BestSeconds([&] { PlainCopy(File); });
    const double CopyForEachClose = BestSeconds([&] {
        for (int I = 0; I < CloseWrites; ++I)
            PlainCopy(File);
    });
    Report(22, "  first read", Read.Seconds, "plain copy     ", Copy);
    Report(22, "  one value written", Write.Seconds, "plain copy     ", Copy);
    Report(22, "  86 values (close)", Close.Seconds, "86 plain copies", CopyForEachClose);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    qputenv("QUORVEL_CONFIG_DIR", QFile::encodeName(Folder.path()));
    std::vector<int> Sizes;
    for (int I = 1; I < argc; ++I)
        Sizes.push_back(std::atoi(argv[I]));
    if (Sizes.empty())
        Sizes = {10000, 40000, 80000};
    std::printf("settings files; machine load %.2f\n", MachineLoad());
    for (const TLayout Layout : {TLayout::Values, TLayout::SubKeys}) {
        for (const int Count : Sizes)
            Measure(Layout, Count);
    }
    std::printf("\nmachine load %.2f\n", MachineLoad());
    return 0;
}
