/*
 * Sorts SlicePoints entries 1..SlicePointCount by position, ascending: each pass moves the
 * greatest position found among 1..N into slot N, then N shrinks by one.
 */
#include "shell/WaveView.h"

#include <utility>

void SortPoints()
{
    for (qint32 N = SlicePointCount; N >= 1; --N) {
        qint32 Greatest = N;  // stays when every position among 1..N is 0
        quint32 GreatestPosition = 0;
        for (qint32 K = 1; K <= N; ++K) {
            const auto Position = static_cast<quint32>(SlicePoints[K].Position);
            // The >= test takes the last of several equal positions, and a position of zero is
            // never chosen.
            if (Position > 0 && Position >= GreatestPosition) {
                Greatest = K;
                GreatestPosition = Position;
            }
        }
        std::swap(SlicePoints[Greatest], SlicePoints[N]);
    }
}
