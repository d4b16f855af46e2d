// The main window's keyboard: digits choose tools, "-" and "+" step through the segments of the loop
// region with audition, Enter plays the selected segment, Space the selection. Main thread only.
//
// The window sees every key before its controls (an application event filter). The tools and the
// transport are reached through their buttons, so a key does exactly what a click on the button does.

#include "engine/DocumentState.h"
#include "platform/threads/MainThread.h"
#include "shell/MainWindow.h"
#include "shell/WaveView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Object names of the tool buttons chosen by the digit keys ("3" and "7" are handled apart).
const char* ToolButtonName(QChar Key)
{
    switch (Key.unicode()) {
    case '0': return "bsseg";
    case '1': return "SelectToolButton";
    case '2': return "SelectRegionButton";
    case '4': return "EnablePointToolButton";
    case '5': return "spdis";
    case '6': return "bzoom";
    case '8': return "breverse";
    case '9': return "bcopy";
    default: return nullptr;
    }
}

bool IsFormKey(QChar Key)
{
    return Key.isDigit() || QStringLiteral("-_+=\r ").contains(Key);
}

QAbstractButton* Button(TMainForm& F, const char* Name)
{
    return F.findChild<QAbstractButton*>(QString::fromLatin1(Name));
}

void Click(TMainForm& F, const char* Name)
{
    if (QAbstractButton* B = Button(F, Name))
        B->click();
}

// The next entry after Index with the channel byte Channel; the end entry at the latest.
qint32 NextWithChannel(qint32 Index, quint8 Channel)
{
    const qint32 Last = SegmentListEndEntry();
    qint32 i = Index + 1;
    while (i < Last && SegmentList[size_t(i)].Channel != Channel)
        ++i;
    return std::min(i, Last);
}

// The segment from start boundary Start to the next of its channel, kept inside the loop region.
void TakeSegment(qint32 Start)
{
    const TSlicePoint& Boundary = SegmentList[size_t(Start)];
    CurrentSegmentIndex = Start + 1;
    SegmentStart = Boundary.Position;
    SegmentEnd = SegmentList[size_t(NextWithChannel(Start, Boundary.Channel))].Position;
    if (qint64(SegmentStart) < qint64(LoopStart))
        SegmentStart = StereoFrameStart(LoopStart);
    if (qint64(SegmentEnd) > qint64(LoopEnd))
        SegmentEnd = StereoFrameStart(LoopEnd);
}

// The channel byte of the segment list's first and end entries for the step keys.
void SetEndChannels(quint8 Channel)
{
    SegmentList[0].Channel = Channel;
    SegmentList[size_t(SegmentListEndEntry())].Channel = Channel;
}

class TKeyPreview : public QObject {
public:
    explicit TKeyPreview(TMainForm* Window)
        : QObject(Window)
        , FWindow(Window)
    {
    }

protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override
    {
        const QEvent::Type Type = Event->type();
        if (Type != QEvent::KeyPress && Type != QEvent::KeyRelease)
            return false;
        auto* Widget = qobject_cast<QWidget*>(Receiver);
        if (Widget == nullptr || Widget->window() != FWindow)
            return false;
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Type == QEvent::KeyRelease) {
            FWindow->FormKeyUp(Key->key(), Key->modifiers());
            return false;
        }
        FWindow->FormKeyDown(Key->key(), Key->modifiers());
        const QString Text = Key->text();
        if (Text.size() != 1 || (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !IsFormKey(Text[0])
            || !FileLoaded)
            return false;
        FWindow->FormKeyPress(Text[0]);
        return true;
    }

private:
    TMainForm* FWindow;
};

}  // namespace

void TMainForm::InstallKeyPreview()
{
    qApp->installEventFilter(new TKeyPreview(this));
}

void TMainForm::FormKeyDown(int, Qt::KeyboardModifiers Shift)
{
    if (Shift & Qt::ControlModifier)
        CtrlHeld = true;
}

void TMainForm::FormKeyUp(int, Qt::KeyboardModifiers Shift)
{
    if (!(Shift & Qt::ControlModifier))
        CtrlHeld = false;
}

void TMainForm::FormKeyPress(QChar Key)
{
    Q_ASSERT(plat::IsMainThread());
    if (!FileLoaded || !isEnabled() || (CoolMainFile != nullptr && !CoolMainFile->isEnabled()))
        return;
    KeySegmentIndex = std::clamp(KeySegmentIndex, 1, SegmentListEndEntry());
    SetEndChannels(SegmentList[size_t(KeySegmentIndex - 1)].Channel);

    const bool Stereo = ChannelCount == 2;
    if (const char* Tool = ToolButtonName(Key)) {
        Click(*this, Tool);
        RequestRepaint();
    } else if (Key == QLatin1Char('3')) {
        QAbstractButton* AddPoint = Button(*this, "AddPointToolButton");
        if (AddPoint != nullptr && !AddPoint->isChecked())
            AddPoint->click();
        LastMouseX = SegmentPickX;
    } else if (Key == QLatin1Char('7')) {
        ToolbarButton973Click();
    } else if (Key == QLatin1Char('-') || Key == QLatin1Char('_')) {
        // Previous segment, wrapping to the last one before R inside the loop region.
        SetEndChannels(Stereo && SegmentOneChannel ? 2 : 1);
        const quint8 Channel = SegmentList[size_t(KeySegmentIndex - 1)].Channel;
        qint32 i = 0;
        // From the first segment (as a cut or crop leaves it) the step wraps as well.
        if (StereoFrameStart(LoopStart) < StereoFrameStart(SegmentStart) && KeySegmentIndex >= 2) {
            i = KeySegmentIndex - 2;
        } else {
            i = SegmentListEndEntry() - 1;
            while (i > 0 && qint64(SegmentList[size_t(i)].Position) >= qint64(LoopEnd))
                --i;
        }
        i = std::clamp(i, 0, SegmentListEndEntry() - 1);
        while (i > 0 && SegmentList[size_t(i)].Channel != Channel)
            --i;
        TakeSegment(i);
        Click(*this, "SelectedButton");
        PaintBars();
    } else if (Key == QLatin1Char('+') || Key == QLatin1Char('=')) {
        // Next segment, wrapping to the one that starts at L.
        const quint8 Channel = Stereo && !LinkedChannels && SegmentOneChannel ? 2 : 1;
        SetEndChannels(Channel);
        if (StereoFrameStart(SegmentEnd) < StereoFrameStart(LoopEnd)) {
            const qint32 Start = KeySegmentIndex - 1;
            TakeSegment(NextWithChannel(Start, SegmentList[size_t(Start)].Channel));
        } else {
            const bool AnyChannel = !Stereo || LinkedChannels;
            qint32 k = SegmentListEndEntry() - 1;
            while (k > 0
                   && ((!AnyChannel && SegmentList[size_t(k)].Channel != Channel)
                       || StereoFrameStart(SegmentList[size_t(k)].Position) > StereoFrameStart(LoopStart)))
                --k;
            const qint32 End = AnyChannel ? std::min(k + 1, SegmentListEndEntry()) : NextWithChannel(k, Channel);
            CurrentSegmentIndex = k + 1;
            SegmentStart = StereoFrameStart(LoopStart);
            SegmentEnd = StereoFrameStart(std::min<qint64>(SegmentList[size_t(End)].Position, LoopEnd));
        }
        PaintBars();
        Click(*this, "SelectedButton");
    } else if (Key == QLatin1Char('\r')) {
        QAbstractButton* Selected = Button(*this, "SelectedButton");
        if (Selected != nullptr && Selected->isEnabled())
            Selected->click();
    } else if (Key == QLatin1Char(' ')) {
        SetEndChannels(Stereo && SegmentChannel == 2 ? 2 : 1);
        for (const char* Name : {"PlayButton", "SelectedButton", "LocatorLoopButton"})
            if (QAbstractButton* Transport = Button(*this, Name)) {
                Transport->setEnabled(true);
                Transport->setChecked(false);
            }
        if (SuperTimer1 != nullptr)
            SuperTimer1->SetInterval(5);
        Click(*this, "PlaySelectionButton");
    }
    KeySegmentIndex = CurrentSegmentIndex;
}
