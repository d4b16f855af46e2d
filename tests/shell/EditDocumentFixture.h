#pragma once
// Fixture of the edit-command and clipboard tests: the main window made as the program makes it, with
// undo on, and a staircase document (sample i holds Base + i, so a shifted or dropped byte shows) on
// its real file-backed stores; the state the round trips compare; the clipboard and the channel
// dialog scripted.

#include "tests/shell/ShellFixture.h"

#include "engine/ui/ConvertDialog.h"
#include "shell/ClipboardImage.h"
#include "shell/HostDialogRunner.h"
#include "shell/EditMenu.h"
#include "shell/WaveView.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QtEndian>

#include <sstream>
#include <string>
#include <vector>

namespace edittest {

// Little-endian 16-bit samples; sample i holds Base + i (wrapping).
inline QByteArray Staircase(qint32 Bytes, int Base = 0)
{
    QByteArray Data(Bytes, '\0');
    for (qint32 i = 0; i + 1 < Bytes; i += 2)
        qToLittleEndian<qint16>(qint16(Base + i / 2), reinterpret_cast<uchar*>(Data.data()) + i);
    return Data;
}

inline QByteArray WaveImage(quint16 Channels, const QByteArray& Data, quint32 Rate = 44100)
{
    return WaveImageHeader(Channels, Rate, 16, quint32(Data.size())) + Data;
}

// What a round trip must bring back.
struct TDocState {
    QByteArray Sound;
    qint32 Length = 0;
    quint16 Channels = 0;
    quint32 Rate = 0;
    bool Linked = false;
    std::vector<TSlicePoint> Points;  // entries 1..SlicePointCount
    qint32 EndEntry = 0;              // the end entry's position
    std::vector<std::pair<quint32, int>> Selection;  // positions and Selected marks
    qint32 SelStart = 0;
    qint32 SelEnd = 0;
    quint32 LoopStart = 0;
    quint32 LoopEnd = 0;
    quint8 ChannelMode = 0;
};

// Empty when A and B agree, else what differs.
inline std::string Difference(const TDocState& A, const TDocState& B)
{
    std::ostringstream Out;
    if (A.Sound != B.Sound) {
        qint32 i = 0;
        while (i < A.Sound.size() && i < B.Sound.size() && A.Sound[i] == B.Sound[i])
            ++i;
        Out << "sound differs from byte " << i << " (sizes " << A.Sound.size() << ", " << B.Sound.size() << "); ";
    }
    auto Field = [&Out](const char* Name, auto X, auto Y) {
        if (X != Y)
            Out << Name << " " << X << " vs " << Y << "; ";
    };
    Field("length", A.Length, B.Length);
    Field("channels", A.Channels, B.Channels);
    Field("rate", A.Rate, B.Rate);
    Field("linked", A.Linked, B.Linked);
    Field("point count", A.Points.size(), B.Points.size());
    for (size_t i = 0; i < std::min(A.Points.size(), B.Points.size()); ++i) {
        const TSlicePoint& P = A.Points[i];
        const TSlicePoint& Q = B.Points[i];
        if (P.Position != Q.Position || P.Level != Q.Level || P.Enabled != Q.Enabled || P.Locked != Q.Locked
            || P.Channel != Q.Channel)
            Out << "point " << i + 1 << " at " << P.Position << " vs " << Q.Position << "; ";
    }
    Field("end entry", A.EndEntry, B.EndEntry);
    Field("selection size", A.Selection.size(), B.Selection.size());
    if (A.Selection != B.Selection)
        Out << "selection list differs; ";
    Field("SelStart", A.SelStart, B.SelStart);
    Field("SelEnd", A.SelEnd, B.SelEnd);
    Field("LoopStart", A.LoopStart, B.LoopStart);
    Field("LoopEnd", A.LoopEnd, B.LoopEnd);
    Field("ChannelMode", int(A.ChannelMode), int(B.ChannelMode));
    return Out.str();
}

class EditCommandTest : public ShellTest {
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        MainForm->EnableUndo = true;
        MainForm->ScanWaveOnLoad = false;
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        SetHostDialogRunner({});
        QGuiApplication::clipboard()->clear();
        ShellTest::TearDown();
    }

    // A staircase of Bytes bytes as the loaded document, the store longer than the sound as after a
    // load; nothing selected, no points, the locators and the view over the whole sound.
    static void LoadSound(int Channels, bool Linked, qint32 Bytes, int Base = 0, quint32 Rate = 44100)
    {
        const QByteArray Data = Staircase(Bytes, Base);
        SampleStore->SetSize(0);
        SampleStore->Seek(0, plat::soFromBeginning);
        SampleStore->WriteBuffer(Data.constData(), Data.size());
        SampleStore->WriteBuffer(QByteArray(80, '\0').constData(), 80);
        SampleDataLength = Bytes;
        SampleRate = Rate;
        BitsPerSample = 16;
        ChannelCount = quint16(Channels);
        BytesPerSecond = Rate * 2 * quint32(Channels);
        LinkedChannels = Channels == 2 && Linked;
        FirstChannel = 1;
        LastChannel = Channels == 2 && !Linked ? 2 : 1;
        FileLoaded = true;
        MainForm->ChannelMode = 3;
        MainForm->DocumentName = QStringLiteral("/music/song.wav");
        MainForm->setWindowTitle(QStringLiteral("song.wav - Ostrel"));
        LoopStart = 0;
        LoopEnd = quint32(Bytes);
        ViewStart = 0;
        ViewEnd = quint32(Bytes);
        ViewLength = Bytes;
        ZoomFactor = 1.0;
        SlicePointCount = 0;
        SlicePoints[0] = TSlicePoint();
        SlicePoints[1] = TSlicePoint();
        SlicePoints[1].Position = Bytes;
        SegmentListCount = 0;
        MainForm->SetupSelections(0, 0);
    }

    // Enabled points at these positions (ascending), with the channel byte Channel.
    static void SetPoints(const std::vector<qint32>& Positions, quint8 Channel = 1)
    {
        SlicePointCount = 0;
        for (qint32 Position : Positions) {
            TSlicePoint& Point = SlicePoints[size_t(++SlicePointCount)];
            Point = TSlicePoint();
            Point.Position = Position;
            Point.Level = 1000 + SlicePointCount;
            Point.Enabled = 1;
            Point.Locked = SlicePointCount % 2;
            Point.Channel = Channel;
        }
        SlicePoints[size_t(SlicePointCount + 1)] = TSlicePoint();
        SlicePoints[size_t(SlicePointCount + 1)].Position = SampleDataLength;
    }

    // The segment boundaries the painter would build from the points (all above the threshold).
    static void SegmentsFromPoints()
    {
        SegmentListCount = quint32(SlicePointCount);
        for (qint32 i = 0; i <= SlicePointCount + 1; ++i)
            SegmentList[size_t(i)] = SlicePoints[size_t(i)];
    }

    // The pointer over byte position Position of the view (the view shows the whole sound).
    static void PointAt(qint32 Position)
    {
        const int Width = MainForm->WaveView->width();
        SegmentPickX = qint32(double(Position) / SampleDataLength * Width) + 1;
    }

    static QByteArray Sound()
    {
        QByteArray Bytes(SampleDataLength, Qt::Uninitialized);
        SampleStore->Seek(0, plat::soFromBeginning);
        SampleStore->ReadBuffer(Bytes.data(), Bytes.size());
        return Bytes;
    }

    static TDocState State()
    {
        TDocState S;
        S.Sound = Sound();
        S.Length = SampleDataLength;
        S.Channels = ChannelCount;
        S.Rate = SampleRate;
        S.Linked = LinkedChannels;
        S.Points.assign(SlicePoints.begin() + 1, SlicePoints.begin() + 1 + SlicePointCount);
        S.EndEntry = SlicePoints[size_t(SlicePointCount + 1)].Position;
        for (const TSelectionBoundary& B : MainForm->SelectionList)
            S.Selection.emplace_back(B.Position, B.Selected);
        S.SelStart = MainForm->SelStart;
        S.SelEnd = MainForm->SelEnd;
        S.LoopStart = LoopStart;
        S.LoopEnd = LoopEnd;
        S.ChannelMode = MainForm->ChannelMode;
        return S;
    }

    // The running command, and a slice scan that follows it, have ended.
    static bool WaitIdle()
    {
        return WaitUntil([] {
            return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr && MainForm->FinderThread == nullptr
                && MainForm->ProgressForm == nullptr && !ScanRunning;
        });
    }

    static void Undo()
    {
        ASSERT_TRUE(MainForm->UndoItemEnabled());
        MainForm->mnuUndoClick();
        ASSERT_TRUE(WaitIdle());
    }

    // The channel dialog answers OK with list entry Choice, or Cancel when Choice is -1; Shown gets
    // its caption and items.
    static void AnswerChannelDialog(int Choice, QStringList* Shown = nullptr)
    {
        SetHostDialogRunner([Choice, Shown](QDialog& Dialog) {
            auto* Form = qobject_cast<TConvertForm*>(&Dialog);
            if (Form == nullptr)
                return false;
            if (Shown != nullptr) {
                Shown->append(Form->windowTitle());
                for (int i = 0; i < Form->ChannelBox->count(); ++i)
                    Shown->append(Form->ChannelBox->itemText(i));
                Shown->append(QString::number(Form->ChannelBox->currentIndex()));
            }
            if (Choice < 0)
                return false;
            Form->ChannelBox->setCurrentIndex(Choice);
            return true;
        });
    }

    static QAction* EditItem(QAction* TCoolEditOstrelPopup::*Item) { return CoolEditOstrelPopup->*Item; }

    // The text of status-bar panel N.
    static QString Panel(int N) { return MainForm->StatusPanel(N)->text(); }
};

}  // namespace edittest
