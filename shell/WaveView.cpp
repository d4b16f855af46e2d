// The wave view's module values (zoom, pick and cursor columns) and the helpers that map between
// samples and columns of the visible range. Main thread only.

#include "shell/WaveView.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

double ZoomFactor = 1.0;
qint32 ClickSoundX = 0;
qint32 SegmentPickX = 0;
qint32 CursorTickColumns = 1;
qint32 PlayCursorX = 0;
qint32 LastMouseX = 0;
bool DragActive = false;
bool Playing = false;

// Columns far outside the view are clipped by the images anyway; this keeps them in integer range.
qint32 ColumnInRange(double Column)
{
    constexpr double ColumnLimit = 1.0e6;
    if (std::isnan(Column))
        return 0;
    return static_cast<qint32>(plat::Round64(std::clamp(Column, -ColumnLimit, ColumnLimit)));
}

qint32 ViewColumn(qint64 Position, int Width)
{
    if (ViewLength <= 0)
        return 1;
    return ColumnInRange(static_cast<double>(Position - ViewStart) / ViewLength * (Width - 2)) + 1;
}

qint32 MarkerColumn(qint64 Position, int Width)
{
    if (ViewLength <= 0)
        return 0;
    const float Scale = static_cast<float>(static_cast<double>(Width) / ViewLength);
    return ColumnInRange(static_cast<double>(Scale) * static_cast<double>(Position - ViewStart));
}

int DocumentFrameBytes()
{
    return std::max(1, ChannelCount * (BitsPerSample / 8));
}

qint32 CursorTickColumnsFor(qint64 Length, quint32 Rate, int FrameBytes)
{
    if (Length <= 0)
        return 32;
    // Views per second: the inverse of the time the view takes to play.
    const double R = Rate / (static_cast<double>(Length) / FrameBytes);
    if (R <= 0.1)
        return 1;
    if (R <= 0.4)
        return 2;
    if (R <= 0.8)
        return 4;
    if (R <= 1.4)
        return 8;
    if (R <= 2)
        return 16;
    return 32;
}

quint16 PlayCursorInterval(qint64 Length, quint32 Rate, int FrameBytes, int Width, qint32 TickColumns)
{
    if (Length <= 0 || Rate == 0 || Width <= 0 || FrameBytes <= 0)
        return 1;
    const double Ms = static_cast<double>(Length) / FrameBytes / Rate / Width * 1000.0 * TickColumns;
    return static_cast<quint16>(std::clamp<qint64>(plat::Round64(std::min(Ms, 65535.0)), 1, 65535));
}
