/*
 * Generates Words deterministic xorshift values from Seed, each the state's bits 8 to 23, then
 * overwrites the first two with -32768 and 32767.
 */
#include "tests/peers/sdssim/SimSound.h"

std::vector<qint16> SimSound(quint32 Words, quint32 Seed)
{
    std::vector<qint16> Sound(Words);
    // A zero state would make xorshift return zero forever, so it is replaced by 1.
    quint32 State = Seed * 2654435761u + 1u;
    if (State == 0)
        State = 1;
    for (quint32 i = 0; i < Words; ++i) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        Sound[i] = qint16(quint16(State >> 8));
    }
    if (Words > 0)
        Sound[0] = -32768;
    if (Words > 1)
        Sound[1] = 32767;
    return Sound;
}
