#include "engine/NormThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint32 NormalisePieceBytes = 32768;

}  // namespace

TNormThread::TNormThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TNormThread::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 Count = DocWindow->EditEnd - Start;
    const int Percent = std::clamp(plat::StrToInt(NormalisePercent), 1, 100);
    const TSampleSelection Pick = SelectedSamples();
    const auto ForSelected = [&](const char* Data, qint32 Bytes, const auto& Use) {
        for (qint32 i = Pick.First; i < Bytes / 2; i += Pick.Step)
            Use(i, SampleAt(Data, i));
    };

    double Offset = 0;
    if (NormaliseDCCentre) {
        qint64 Sum = 0;
        qint64 Number = 0;
        const bool Complete = ForEachPiece(*SampleStore, Start, Count, NormalisePieceBytes, false, {0, 30},
                                           [&](qint32, char* Data, qint32 Bytes) {
                                               ForSelected(Data, Bytes, [&](qint32, qint16 s) {
                                                   Sum += s;
                                                   ++Number;
                                               });
                                           });
        if (!Complete)
            return Stopped();
        if (Number == 0)
            throw plat::EInvalidOp(QStringLiteral("Division by zero"));
        Offset = double(Sum) / double(Number);
    }

    double Peak = -1000000;
    const bool Measured = ForEachPiece(*SampleStore, Start, Count, NormalisePieceBytes, false, {30, 60},
                                       [&](qint32, char* Data, qint32 Bytes) {
                                           ForSelected(Data, Bytes, [&](qint32, qint16 s) {
                                               Peak = std::max(Peak, std::abs(s - Offset));
                                           });
                                       });
    if (!Measured)
        return Stopped();
    if (Peak <= 0)
        throw plat::EInvalidOp(QStringLiteral("Nothing to normalise: every sample equals the offset"));

    // The range can be scaled: only now is the undo copy taken, so that a failed measure above leaves
    // the previous undo data as it was.
    if (BeforeUndoCopy)
        Synchronize(BeforeUndoCopy);
    if (!CopyUndoRange(Start, Count, false, 14))
        return Stopped();

    const double Factor = Percent / 100.0 * 32767.0 / Peak;
    const bool Complete = ChangeInPlace(Start, Count, NormalisePieceBytes, {60, 90}, [&](char* Data, qint32 Bytes) {
        ForSelected(Data, Bytes, [&](qint32 i, qint16 s) {
            const double Scaled = std::trunc(Factor * (s - Offset));
            SetSampleAt(Data, i, qint16(std::clamp(Scaled, -32768.0, 32767.0)));
        });
    });
    if (!Complete)
        return Stopped();
    RebuildPeakCache(90, 100);
    return TProcessOutcome::Done;
}
