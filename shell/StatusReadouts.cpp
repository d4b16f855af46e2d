/*
 * Builds the status bar's read-out texts: a document's format and channels, and the zoom factor to
 * one decimal or as a whole number. It also builds the longest texts a read-out can show and
 * measures them, so a panel can be sized once and never cut its text short. LongestPositionTexts
 * and LongestZoomTexts feed ReadoutWidth, which adds the label's own spacing to the widest text.
 */
#include "shell/StatusReadouts.h"

#include "engine/DocumentState.h"
#include "engine/WavParser.h"
#include "platform/rtl/SysUtils.h"

#include <QLabel>

#include <algorithm>
#include <limits>

namespace {

// The largest byte count a qint32 holds is taken as the longest sound, so every read-out sized
// from it fits any real sound.
constexpr qint32 LongestSoundBytes = std::numeric_limits<qint32>::max();
// Free room either side of a read-out's text.
constexpr int PanelPadding = 2;

}  // namespace

const QString MousePositionPrefix = QStringLiteral("s: ");

QString SoundFormatText(quint32 Bits, quint32 Rate)
{
    return QString::number(Bits) + QStringLiteral(" Bit / ") + QString::number(Rate) + QStringLiteral(" hz");
}

QString ChannelsText(int Channels)
{
    return Channels == 2 ? QStringLiteral(" stereo") : QStringLiteral(" mono");
}

QString LongestSoundFormatText()
{
    return SoundFormatText(16, HighestSampleRate) + ChannelsText(2);
}

QString ZoomFactorText(double Factor)
{
    // A field width of 2 pads only shorter numbers, so 1.5 gives "x1.5".
    return QStringLiteral("x%1").arg(Factor, 2, 'f', 1);
}

QString WholeZoomFactorText(double Factor)
{
    // The rounded number is padded to two characters before ".0" is added, so 2 gives "x 2.0".
    return QStringLiteral("x%1.0").arg(plat::Round64(Factor), 2);
}

QStringList LongestPositionTexts()
{
    QStringList Texts;
    for (const int Units : {1, 2, 4, 8}) {
        QString Text;
        FormatPosition(LongestSoundBytes, Units, 8, Text, LowestSampleRate, 1);
        Texts << Text;
    }
    return Texts;
}

QStringList LongestZoomTexts()
{
    // The largest byte count over the four-frame narrowest view gives about 536870912.
    const double Largest = double(LongestSoundBytes) / MinViewFrames;
    return {ZoomFactorText(Largest), WholeZoomFactorText(Largest)};
}

int ReadoutWidth(const QLabel& Panel, const QStringList& Texts)
{
    int Widest = 0;
    for (const QString& Text : Texts)
        Widest = std::max(Widest, Panel.fontMetrics().horizontalAdvance(Text));
    const QMargins Margins = Panel.contentsMargins();
    // The padding and the label's margin count once on each side, and the contents margins are
    // added as they stand.
    return Widest + 2 * (PanelPadding + Panel.margin()) + Margins.left() + Margins.right();
}
