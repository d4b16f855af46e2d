#include "engine/NormThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "platform/rtl/SysUtils.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qint32 NormalisePieceBytes = 1 << 20;

}  // namespace

TNormThread::TNormThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TNormThread::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 Count = DocWindow->EditEnd - Start;
    // The percentage as typed: above 100 the loudest samples clip at full scale, 0 silences.
    const int Percent = plat::StrToInt(NormalisePercent);
    if (Percent < 0)
        throw plat::EConvertError(QStringLiteral("'%1' is not a percentage").arg(NormalisePercent));
    const TSampleSelection Pick = SelectedSamples();
    // Every selected sample of a piece, with its index; the samples are read in place, and a run over
    // every sample has a loop of its own that the compiler can turn into whole vectors.
    const auto ForSelected = [&](const char* Data, qint32 Bytes, const auto& Use) {
        if (Pick.Step == 1) {
            for (qint32 i = 0; i < Bytes / 2; ++i)
                Use(i, qFromLittleEndian<qint16>(Data + 2 * i));
        } else {
            for (qint32 i = Pick.First; i < Bytes / 2; i += Pick.Step)
                Use(i, qFromLittleEndian<qint16>(Data + 2 * i));
        }
    };

    double Offset = 0;
    if (NormaliseDCCentre) {
        qint64 Sum = 0;
        qint64 Number = 0;
        const bool Complete = ForEachPiece(*SampleStore, Start, Count, NormalisePieceBytes, false, {0, 30},
                                           [&](qint32, char* Data, qint32 Bytes) {
                                               // Totals of the piece in locals, which the samples
                                               // cannot alias, so the loop stays in registers.
                                               qint64 PieceSum = 0;
                                               qint64 PieceNumber = 0;
                                               ForSelected(Data, Bytes, [&](qint32, qint16 s) {
                                                   PieceSum += s;
                                                   ++PieceNumber;
                                               });
                                               Sum += PieceSum;
                                               Number += PieceNumber;
                                           });
        if (!Complete)
            return Stopped();
        if (Number == 0)
            throw plat::EInvalidOp(QStringLiteral("Division by zero"));
        Offset = double(Sum) / double(Number);
    }

    // The largest |s - Offset| lies at the smallest or the largest sample.
    int Lowest = 32768;
    int Highest = -32769;
    const bool Measured = ForEachPiece(*SampleStore, Start, Count, NormalisePieceBytes, false, {30, 60},
                                       [&](qint32, char* Data, qint32 Bytes) {
                                           int Low = Lowest;
                                           int High = Highest;
                                           ForSelected(Data, Bytes, [&](qint32, qint16 s) {
                                               Low = std::min<int>(Low, s);
                                               High = std::max<int>(High, s);
                                           });
                                           Lowest = Low;
                                           Highest = High;
                                       });
    if (!Measured)
        return Stopped();
    double Peak = -1000000;
    if (Lowest <= Highest)
        Peak = std::max({Peak, std::abs(Lowest - Offset), std::abs(Highest - Offset)});
    if (Peak <= 0)
        throw plat::EInvalidOp(QStringLiteral("Nothing to normalise: every sample equals the offset"));

    // The range can be scaled: only now is the undo copy taken, so that a failed measure above leaves
    // the previous undo data as it was.
    if (BeforeUndoCopy)
        Synchronize(BeforeUndoCopy);
    if (!CopyUndoRange(Start, Count, false, 14))
        return Stopped();

    const double Factor = Percent / 100.0 * 32767.0 / Peak;
    // Each of the 65,536 sample values has one result, worked out once.
    std::vector<qint16> Scaled(65536);
    for (int s = -32768; s <= 32767; ++s)
        Scaled[size_t(s + 32768)] = qint16(std::clamp(std::trunc(Factor * (s - Offset)), -32768.0, 32767.0));
    const bool Complete = ChangeInPlace(Start, Count, NormalisePieceBytes, {60, 90}, [&](char* Data, qint32 Bytes) {
        ForSelected(Data, Bytes, [&](qint32 i, qint16 s) { qToLittleEndian<qint16>(Scaled[size_t(s + 32768)], Data + 2 * i); });
    });
    if (!Complete)
        return Stopped();
    UpdatePeakCache(Start, Start + Count, Start + Count, 90, 100);
    return TProcessOutcome::Done;
}
