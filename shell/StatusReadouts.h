#pragma once
// The status bar's read-outs: the document's format, the zoom factor, and the room a panel needs so
// that the longest format, position, length or zoom factor it can show is never cut short. Main thread.

#include <QString>
#include <QStringList>

class QLabel;

// The narrowest view, in frames: a view of no bytes has no scale. A shorter sound is shown whole.
constexpr qint64 MinViewFrames = 4;

// What precedes the position under the mouse in the smaller edition's read-out.
extern const QString MousePositionPrefix;

// Panel 1's text for a document: its format ("16 Bit / 44100 hz"), then its channels (" mono",
// " stereo").
QString SoundFormatText(quint32 Bits, quint32 Rate);
QString ChannelsText(int Channels);
// The longest of those texts: the largest sample size at the highest rate, in stereo.
QString LongestSoundFormatText();

// "x" and the zoom factor to one decimal ("x1.5"), or rounded to a whole number ("x 2.0").
QString ZoomFactorText(double Factor);
QString WholeZoomFactorText(double Factor);

// The longest texts of a position or length read-out, one for each unit: the end of the longest sound
// a document can hold, at the lowest rate, in the smallest frames.
QStringList LongestPositionTexts();
// The longest texts of the zoom read-out: that sound over its narrowest view.
QStringList LongestZoomTexts();

// The width Panel needs to show the widest of Texts in its font.
int ReadoutWidth(const QLabel& Panel, const QStringList& Texts);
