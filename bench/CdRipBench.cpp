// CD extraction on a generated 10-minute CD image (five tracks of two minutes) shown as a drive:
// ripping the whole disc to one WAV file with plain reads and with verified reads, each beside
// cd-paranoia ripping the same image to WAV in the same run (without and with its verification).
// Every time is the best of a few runs, and every rip is checked to hold the image's samples.

#include "bench/support/BenchFolder.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "effects/RipThread.h"
#include "engine/HeadlessDocumentWindow.h"
#include "platform/cdrom/CdExtraction.h"
#include "tests/peers/cdimage/CdImage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

namespace {

constexpr int TrackCount = 5;
constexpr qint32 TrackFrames = 120 * 75;

QByteArray SamplesHash(const QString& WavFile)
{
    QFile File(WavFile);
    if (!File.open(QIODevice::ReadOnly) || !File.seek(HeaderBytes))
        return {};
    QCryptographicHash Hash(QCryptographicHash::Sha1);
    Hash.addData(&File);
    return Hash.result();
}

bool ParanoiaRip(const QString& Cue, const QString& Out, bool Verified)
{
    QStringList Arguments{QStringLiteral("-q"), QStringLiteral("-d"), Cue, QStringLiteral("-w")};
    if (!Verified)
        Arguments << QStringLiteral("-Z");
    Arguments << QStringLiteral("1-") << Out;
    return RunProgram(QStringLiteral("cd-paranoia"), Arguments, 600000);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    const cdimage::TCdImage Image(std::vector<qint32>(TrackCount, TrackFrames));
    const QString Cue = Image.Write(Folder.path(), QStringLiteral("disc"));
    if (Cue.isEmpty()) {
        std::fprintf(stderr, "the CD image could not be written\n");
        return 1;
    }
    std::printf("CD image: %d tracks of %d frames (%d s of stereo 44.1 kHz 16-bit sound)\n", TrackCount, TrackFrames,
                TrackCount * TrackFrames / 75);
    qputenv("QUORVEL_CD_IMAGES", Cue.toUtf8());

    THeadlessDocumentWindow Window;
    plat::TCDList List;
    plat::GetCDList(List);
    plat::TCDHandleParams Params;
    Params.HostAdapter = List.Num > 0 ? List.Cd[List.Num - 1].HostAdapter : 0;
    const plat::HCDROM Drive = plat::GetCDHandle(Params);
    if (Drive == 0) {
        std::fprintf(stderr, "the image drive did not open\n");
        return 1;
    }

    const QString Reference = Folder.filePath(QStringLiteral("reference.wav"));
    const QString Ours = Folder.filePath(QStringLiteral("disc.wav"));
    QByteArray Expected;
    // Rip extracts one span from frame 0 to the image's lead-out into Ours, so the whole disc
    // lands in one WAV file; it counts as a success only when nothing was cancelled, no plug-in
    // error was raised and the file's sample hash equals Expected.
    const auto Rip = [&](quint8 Mode) {
        const TCDTrackInfo Disc{0, Image.LeadOut(), 0, 0, Ours};
        TRipThread Thread(&Disc, 1, 2, QString(), nullptr, Mode);
        Thread.Drive = Drive;
        Thread.Start();
        Thread.WaitFor();
        return !Window.CancelRequested && !Window.PlugInError && SamplesHash(Ours) == Expected;
    };
    // Each call overwrites the same Reference file, so only the latest cd-paranoia output is
    // hashed and compared.
    const auto Paranoia = [&](bool Verified) {
        return ParanoiaRip(Cue, Reference, Verified) && SamplesHash(Reference) == Expected;
    };

    // The verified cd-paranoia rip runs first because its sample hash becomes Expected, which both
    // lambdas read by reference; every later rip, cd-paranoia's own included, is checked against
    // it.
    if (!ParanoiaRip(Cue, Reference, true)) {
        std::fprintf(stderr, "cd-paranoia failed\n");
        return 1;
    }
    Expected = SamplesHash(Reference);
    // Mode 1 gives plain reads and mode 0 verified reads; each of our figures is taken right
    // before the matching cd-paranoia one, so each pair meets the same machine state.
    const double Plain = BestSecondsUnlessFailed([&] { return Rip(1); });
    const double ParanoiaPlain = BestSecondsUnlessFailed([&] { return Paranoia(false); });
    const double Verified = BestSecondsUnlessFailed([&] { return Rip(0); });
    const double ParanoiaVerified = BestSecondsUnlessFailed([&] { return Paranoia(true); });
    // The drive is closed before the failure check, so it is released on both exit paths.
    plat::CloseCDHandle(Drive);
    // A negative time marks a run that failed or whose samples differed, so any one of the four
    // stops the report.
    if (Plain < 0 || Verified < 0 || ParanoiaPlain < 0 || ParanoiaVerified < 0) {
        std::fprintf(stderr, "a rip failed or did not hold the image's samples\n");
        return 1;
    }
    Report(34, "rip disc to WAV, plain reads", Plain, "cd-paranoia -Z", ParanoiaPlain);
    Report(34, "rip disc to WAV, verified reads", Verified, "cd-paranoia", ParanoiaVerified);
    return 0;
}
